#pragma once
// Bytes to and from the board over an operating-system serial port or an FTDI device.
// Reads and writes block for at most constant + n x per-byte milliseconds (no inter-byte limit).
#include <cstddef>
#include <cstdint>
#include <string>

#include "serial/SerialPort.h"
#include "serial/SerialTypes.h"

namespace Tarvelin {

using FtdiHandle = void*;

class SerialIO {
public:
    SerialIO();
    virtual ~SerialIO();
    SerialIO(const SerialIO&) = delete;
    SerialIO& operator=(const SerialIO&) = delete;

    // A name longer than five characters starting "FTDI:" names an FTDI device;
    // any other name is an operating-system serial port.
    SerialResult open(const std::wstring& portName);
    void close();
    bool isOpen() const;
    SerialResult configure(const SerialConfig& config);

    size_t write(const void* buffer, size_t count);
    size_t read(void* buffer, size_t count);

    void setReadTimeouts(uint32_t constantMs, uint32_t perByteMs);
    void setWriteTimeouts(uint32_t constantMs, uint32_t perByteMs);
    void setBufferSizes(uint32_t inputSize, uint32_t outputSize);
    void purge();
    void setDTR(bool high);
    void setRTS(bool high);
    bool bytesWaiting(uint32_t& count);
    bool isCTSHigh(bool& high);

    bool isFtdi() const { return ftdiHandle != nullptr; }

    static bool namesFtdiDevice(const std::wstring& portName);

private:
    SerialResult openFtdi(const std::wstring& portName);
    SerialResult configureFtdi(const SerialConfig& config);
    void applyFtdiTimeouts(size_t count);
    void applyPortTimeouts();

    uint32_t readTimeoutConstant = 0;
    uint32_t readTimeoutPerByte = 0;
    uint32_t writeTimeoutConstant = 0;
    uint32_t writeTimeoutPerByte = 0;
    FtdiHandle ftdiHandle = nullptr;
    platform::PortHandle portHandle = platform::InvalidPort;
};

}  // namespace Tarvelin
