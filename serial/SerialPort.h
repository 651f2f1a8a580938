#pragma once
// The operating-system seam of the COM path: a plain serial device opened by path.
// The POSIX backend lives in serial/posix/, the Windows one in serial/windows/.
#include <cstddef>
#include <cstdint>
#include <string>

#include "serial/SerialTypes.h"

namespace Tarvelin::platform {

#if defined(_WIN32)
using PortHandle = void*;
inline const PortHandle InvalidPort = nullptr;
using DevicePath = std::wstring;  // the wide API's own names
#else
using PortHandle = int;
inline constexpr PortHandle InvalidPort = -1;
using DevicePath = std::string;
#endif

// Maps a user's port name to the device to open (on POSIX: a name with "/" is a path,
// any other name lives under /dev/; on Windows "\\.\" + the name).
DevicePath devicePathForPort(const std::wstring& portName);

// Opens exclusively: a second holder gets SerialInUse.
SerialResult openSerialPort(const DevicePath& devicePath, PortHandle& handle);
void closeSerialPort(PortHandle handle);
bool configureSerialPort(PortHandle handle, const SerialConfig& config);

struct SerialTimeouts {
    uint32_t readConstantMs = 0;
    uint32_t readPerByteMs = 0;
    uint32_t writeConstantMs = 0;
    uint32_t writePerByteMs = 0;
};
// Hands all four values to the port at once where the platform's driver keeps them (Windows);
// where it does not (POSIX), each transfer gets its total instead and this does nothing.
bool applySerialTimeouts(PortHandle handle, const SerialTimeouts& timeouts);

// Blocks until count bytes have moved or totalTimeoutMs has passed; returns the count moved.
// totalTimeoutMs is constant + count x per-byte of the values given to applySerialTimeouts.
size_t readSerialPort(PortHandle handle, void* buffer, size_t count, uint64_t totalTimeoutMs);
size_t writeSerialPort(PortHandle handle, const void* buffer, size_t count, uint64_t totalTimeoutMs);
bool purgeSerialPort(PortHandle handle);
bool setSerialDTR(PortHandle handle, bool high);
bool setSerialRTS(PortHandle handle, bool high);
bool serialBytesWaiting(PortHandle handle, uint32_t& count);
bool serialCTSHigh(PortHandle handle, bool& high);
void setSerialQueueSizes(PortHandle handle, uint32_t inputSize, uint32_t outputSize);

}  // namespace Tarvelin::platform
