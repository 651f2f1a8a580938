#pragma once
// The operating-system seam of the COM path: a plain serial device opened by path.
// The POSIX backend lives in serial/posix/; a Windows backend can sit beside it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "serial/SerialTypes.h"

namespace Tarvelin::platform {

#if defined(_WIN32)
using PortHandle = void*;
inline const PortHandle InvalidPort = nullptr;
#else
using PortHandle = int;
inline constexpr PortHandle InvalidPort = -1;
#endif

// Maps a user's port name to the device to open (on POSIX: a name with "/" is a path,
// any other name lives under /dev/).
std::string devicePathForPort(const std::wstring& portName);

// Opens exclusively: a second holder gets SerialInUse.
SerialResult openSerialPort(const std::string& devicePath, PortHandle& handle);
void closeSerialPort(PortHandle handle);
bool configureSerialPort(PortHandle handle, const SerialConfig& config);
// Blocks until count bytes have moved or totalTimeoutMs has passed; returns the count moved.
size_t readSerialPort(PortHandle handle, void* buffer, size_t count, uint64_t totalTimeoutMs);
size_t writeSerialPort(PortHandle handle, const void* buffer, size_t count, uint64_t totalTimeoutMs);
bool purgeSerialPort(PortHandle handle);
bool setSerialDTR(PortHandle handle, bool high);
bool setSerialRTS(PortHandle handle, bool high);
bool serialBytesWaiting(PortHandle handle, uint32_t& count);
bool serialCTSHigh(PortHandle handle, bool& high);
void setSerialQueueSizes(PortHandle handle, uint32_t inputSize, uint32_t outputSize);

}  // namespace Tarvelin::platform
