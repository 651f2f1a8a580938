/*
 * Runs one serial connection over either an FTDI adapter through D2XX or a port of the operating
 * system, behind the same calls. open picks the path from the name and sets ftdiHandle or
 * portHandle; the other calls test ftdiHandle first and then the port. Since open closes what was
 * open before, at most one of the two is set. Each object holds a reference to the D2XX binding
 * for its whole life, which keeps the entry points valid, but a slot may be empty and is tested
 * before it is called. Timeouts are stored in the object and outlive a close, while the other
 * settings go straight to the open device.
 */
#include "serial/SerialIO.h"

#include "serial/FtdiLibrary.h"
#include "serial/SerialEnumeration.h"

namespace Tarvelin {
namespace {

// Widened to 64 bits before multiplying, so a large count cannot wrap. 100 ms plus 2 ms for each
// of 512 bytes gives 1124 ms.
uint64_t totalTimeout(uint32_t constantMs, uint32_t perByteMs, size_t count) {
    return uint64_t{constantMs} + uint64_t{perByteMs} * count;
}

}  // namespace

// A missing D2XX library only leaves the slots empty, so the object can still open ports of the
// operating system.
SerialIO::SerialIO() { FtdiLibrary::acquire(); }

// The device must be closed before the reference is dropped, as the last release unloads the
// library that holds FT_Close. The null handle tells release that there is nothing left to close.
SerialIO::~SerialIO() {
    close();
    d2xx::Handle none = nullptr;
    FtdiLibrary::release(none);
}

// The bare prefix "FTDI:" does not count and is treated as an ordinary port name. The comparison
// is case-sensitive.
bool SerialIO::namesFtdiDevice(const std::wstring& portName) {
    return portName.size() > 5 && portName.compare(0, 5, L"FTDI:") == 0;
}

// The old connection is closed before the new one is tried, so a failed open leaves the object
// closed.
SerialResult SerialIO::open(const std::wstring& portName) {
    close();
    if (namesFtdiDevice(portName)) return openFtdi(portName);
    platform::PortHandle handle = platform::InvalidPort;
    SerialResult result = platform::openSerialPort(platform::devicePathForPort(portName), handle);
    if (result != SerialResult::SerialOk) return result;
    portHandle = handle;
    // Timeouts set while no port was open take effect here.
    applyPortTimeouts();
    return SerialResult::SerialOk;
}

SerialResult SerialIO::openFtdi(const std::wstring& portName) {
    int index = -1;
    // Listed anew for each open, because the index given to FT_Open has to match the adapters
    // present now.
    const std::vector<SerialPortInfo> devices = enumerateSerialDevices();
    for (const SerialPortInfo& info : devices) {
        if (info.portName == portName) {
            index = info.ftdiIndex;
            break;
        }
    }
    // "FTDI:SERIAL" alone, as a user types it from the adapter's label, picks the one adapter
    // with that serial number; two with the same serial (listed as "FTDI:SERIAL (..)" and
    // "FTDI:1-SERIAL (..)") need their listed names.
    if (index < 0) {
        const std::wstring serial = portName.substr(5);
        int matches = 0;
        for (const SerialPortInfo& info : devices) {
            if (info.ftdiIndex < 0) continue;
            // What follows the prefix in a listed name: for "FTDI:A1" and a product called USB
            // this is "A1 (USB)".
            const std::wstring tail = serial + L" (" + info.productName + L")";
            const std::wstring& name = info.portName;
            const size_t dash = name.find(L'-');
            // True for names such as "FTDI:1-A1 (USB)": only digits between the prefix and the
            // first dash, then the same tail. In "FTDI:AB-1 (USB)" the letters before the dash
            // rule it out, so a serial number with a dash is not mistaken for a numbered name.
            const bool numbered = dash != std::wstring::npos && dash > 5 &&
                                  name.find_first_not_of(L"0123456789", 5) == dash && name.substr(dash + 1) == tail;
            // Only the unnumbered name supplies the index, but both forms count as matches, so a
            // serial number shared by two adapters is refused below instead of opening one of
            // them.
            if (name == L"FTDI:" + tail) index = info.ftdiIndex;
            if (name == L"FTDI:" + tail || numbered) ++matches;
        }
        if (matches != 1) index = -1;
    }
    if (index < 0) return SerialResult::SerialNotFound;
    const FtdiSlots& ft = FtdiLibrary::slots();
    if (!ft.FT_Open) return SerialResult::SerialFailed;
    d2xx::Handle handle = nullptr;
    d2xx::Status status = ft.FT_Open(index, &handle);
    // A null handle is not accepted even with an Ok status, because null in ftdiHandle means
    // closed.
    if (status == d2xx::Ok && handle) {
        ftdiHandle = handle;
        return SerialResult::SerialOk;
    }
    if (status == d2xx::DeviceNotFound) return SerialResult::SerialNotFound;
    if (status == d2xx::DeviceNotOpened) return SerialResult::SerialInUse;
    return SerialResult::SerialFailed;
}

// Each handle is reset once closed, so calling this again, or on an object that was never opened,
// does nothing.
void SerialIO::close() {
    if (ftdiHandle) {
        if (FtdiLibrary::slots().FT_Close) FtdiLibrary::slots().FT_Close(ftdiHandle);
        ftdiHandle = nullptr;
    }
    if (portHandle != platform::InvalidPort) {
        platform::closeSerialPort(portHandle);
        portHandle = platform::InvalidPort;
    }
}

bool SerialIO::isOpen() const { return ftdiHandle != nullptr || portHandle != platform::InvalidPort; }

SerialResult SerialIO::configure(const SerialConfig& config) {
    if (ftdiHandle) return configureFtdi(config);
    if (portHandle == platform::InvalidPort) return SerialResult::SerialFailed;
    return platform::configureSerialPort(portHandle, config) ? SerialResult::SerialOk : SerialResult::SerialFailed;
}

// Flow control, data format and baud rate are required: a missing entry point or a refused call
// stops here with a failure, and settings already made stay in place. The latency timer and the
// two lines are optional and their results are ignored.
SerialResult SerialIO::configureFtdi(const SerialConfig& config) {
    const FtdiSlots& ft = FtdiLibrary::slots();
    if (!ft.FT_SetFlowControl ||
        ft.FT_SetFlowControl(ftdiHandle, config.ctsFlowControl ? d2xx::FlowRtsCts : d2xx::FlowNone, 0, 0) != d2xx::Ok)
        return SerialResult::SerialFailed;
    if (!ft.FT_SetDataCharacteristics ||
        ft.FT_SetDataCharacteristics(ftdiHandle, d2xx::Bits8, d2xx::StopBits1, d2xx::ParityNone) != d2xx::Ok)
        return SerialResult::SerialFailed;
    if (!ft.FT_SetBaudRate || ft.FT_SetBaudRate(ftdiHandle, config.baudRate) != d2xx::Ok)
        return SerialResult::SerialFailed;
    // The adapter holds back a partly filled packet until this timer runs out, so a short value in
    // milliseconds brings small replies sooner.
    if (ft.FT_SetLatencyTimer) ft.FT_SetLatencyTimer(ftdiHandle, 2);
    // DTR and RTS both start out cleared, so levels set before configure are lost on an FTDI
    // device.
    if (ft.FT_ClrDtr) ft.FT_ClrDtr(ftdiHandle);
    if (ft.FT_ClrRts) ft.FT_ClrRts(ftdiHandle);
    return SerialResult::SerialOk;
}

// D2XX takes fixed timeouts for the handle and not per byte, so they are worked out again from the
// count before each transfer. Totals above 32 bits are capped, not wrapped.
void SerialIO::applyFtdiTimeouts(size_t count) {
    const FtdiSlots& ft = FtdiLibrary::slots();
    if (!ft.FT_SetTimeouts) return;
    auto clamp = [](uint64_t ms) { return static_cast<uint32_t>(ms > UINT32_MAX ? UINT32_MAX : ms); };
    ft.FT_SetTimeouts(ftdiHandle, clamp(totalTimeout(readTimeoutConstant, readTimeoutPerByte, count)),
                      clamp(totalTimeout(writeTimeoutConstant, writeTimeoutPerByte, count)));
}

// Returns the number of bytes accepted, which may be less than count. Null, empty or closed input
// and a failed call all give 0.
size_t SerialIO::write(const void* buffer, size_t count) {
    if (!buffer || count == 0 || !isOpen()) return 0;
    if (ftdiHandle) {
        const FtdiSlots& ft = FtdiLibrary::slots();
        if (!ft.FT_Write) return 0;
        applyFtdiTimeouts(count);
        uint32_t done = 0;
        // The D2XX signature takes a non-const buffer for writing, hence the cast.
        if (ft.FT_Write(ftdiHandle, const_cast<void*>(buffer), static_cast<uint32_t>(count), &done) != d2xx::Ok)
            return 0;
        return done;
    }
    return platform::writeSerialPort(portHandle, buffer, count,
                                     totalTimeout(writeTimeoutConstant, writeTimeoutPerByte, count));
}

// A result of 0 does not tell a timeout from an error or a closed port; a short count means fewer
// bytes arrived in time.
size_t SerialIO::read(void* buffer, size_t count) {
    if (!buffer || count == 0 || !isOpen()) return 0;
    if (ftdiHandle) {
        const FtdiSlots& ft = FtdiLibrary::slots();
        if (!ft.FT_Read) return 0;
        applyFtdiTimeouts(count);
        uint32_t done = 0;
        if (ft.FT_Read(ftdiHandle, buffer, static_cast<uint32_t>(count), &done) != d2xx::Ok) return 0;
        return done;
    }
    return platform::readSerialPort(portHandle, buffer, count,
                                    totalTimeout(readTimeoutConstant, readTimeoutPerByte, count));
}

// An open COM port gets all four stored values at once; the POSIX backend applies the same
// totals per transfer instead.
void SerialIO::applyPortTimeouts() {
    // The setters may be called before open; the values are then only stored, and open applies
    // them.
    if (portHandle == platform::InvalidPort) return;
    platform::applySerialTimeouts(portHandle, {readTimeoutConstant, readTimeoutPerByte, writeTimeoutConstant,
                                               writeTimeoutPerByte});
}

// An open FTDI device picks up the new values at its next read or write.
void SerialIO::setReadTimeouts(uint32_t constantMs, uint32_t perByteMs) {
    readTimeoutConstant = constantMs;
    readTimeoutPerByte = perByteMs;
    applyPortTimeouts();
}

void SerialIO::setWriteTimeouts(uint32_t constantMs, uint32_t perByteMs) {
    writeTimeoutConstant = constantMs;
    writeTimeoutPerByte = perByteMs;
    applyPortTimeouts();
}

// The sizes are not stored: without an open device the call has no effect, and they must be given
// again after a new open.
void SerialIO::setBufferSizes(uint32_t inputSize, uint32_t outputSize) {
    if (ftdiHandle) {
        if (FtdiLibrary::slots().FT_SetUSBParameters)
            FtdiLibrary::slots().FT_SetUSBParameters(ftdiHandle, inputSize, outputSize);
    } else if (portHandle != platform::InvalidPort) {
        platform::setSerialQueueSizes(portHandle, inputSize, outputSize);
    }
}

// Discards what is waiting in both directions, so unsent output is lost as well as unread input.
void SerialIO::purge() {
    if (ftdiHandle) {
        if (FtdiLibrary::slots().FT_Purge) FtdiLibrary::slots().FT_Purge(ftdiHandle, d2xx::PurgeRx | d2xx::PurgeTx);
    } else if (portHandle != platform::InvalidPort) {
        platform::purgeSerialPort(portHandle);
    }
}

void SerialIO::setDTR(bool high) {
    if (ftdiHandle) {
        const FtdiSlots& ft = FtdiLibrary::slots();
        // Both slots have the same type, so one reference serves either level, and only the chosen
        // slot has to be bound.
        const auto& line = high ? ft.FT_SetDtr : ft.FT_ClrDtr;
        if (line) line(ftdiHandle);
    } else if (portHandle != platform::InvalidPort) {
        platform::setSerialDTR(portHandle, high);
    }
}

void SerialIO::setRTS(bool high) {
    if (ftdiHandle) {
        const FtdiSlots& ft = FtdiLibrary::slots();
        const auto& line = high ? ft.FT_SetRts : ft.FT_ClrRts;
        if (line) line(ftdiHandle);
    } else if (portHandle != platform::InvalidPort) {
        platform::setSerialRTS(portHandle, high);
    }
}

// count is meaningful only when this returns true; false covers a closed port, an unbound entry
// point and a failed query.
bool SerialIO::bytesWaiting(uint32_t& count) {
    if (ftdiHandle) {
        const FtdiSlots& ft = FtdiLibrary::slots();
        return ft.FT_GetQueueStatus && ft.FT_GetQueueStatus(ftdiHandle, &count) == d2xx::Ok;
    }
    if (portHandle == platform::InvalidPort) return false;
    return platform::serialBytesWaiting(portHandle, count);
}

bool SerialIO::isCTSHigh(bool& high) {
    if (ftdiHandle) {
        const FtdiSlots& ft = FtdiLibrary::slots();
        uint32_t status = 0;
        if (!ft.FT_GetModemStatus || ft.FT_GetModemStatus(ftdiHandle, &status) != d2xx::Ok) return false;
        // Only the CTS bit counts: a status of 0x30 reads as high, 0x20 as low. On the failure
        // above, high is left untouched.
        high = (status & d2xx::ModemStatusCts) != 0;
        return true;
    }
    if (portHandle == platform::InvalidPort) return false;
    return platform::serialCTSHigh(portHandle, high);
}

}  // namespace Tarvelin
