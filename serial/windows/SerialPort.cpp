// The COM path on Windows: the communications functions on "\\.\" + the port name, opened
// without sharing and without overlapped I/O. The driver keeps the total time-outs itself
// (constant + count x per-byte, no interval limit), so a blocking ReadFile or WriteFile ends
// by itself when they run out and reports how much it moved.
//
// Adapters (and Wine's pseudo-terminals) without modem lines fail EscapeCommFunction and
// GetCommModemStatus, Wine with error 50: such a line is simply not there. Setting it does
// nothing, and CTS reads as unknown (false), which the CTS test reports.
#include <windows.h>

#include <algorithm>

#include "serial/SerialPort.h"

namespace Tarvelin::platform {
namespace {

// The sizes the configuration is read and written with: COMMCONFIG and its DCB on Windows.
constexpr DWORD CommConfigSize = 52;
constexpr DWORD DcbSize = 28;
static_assert(sizeof(COMMCONFIG) == CommConfigSize && sizeof(DCB) == DcbSize, "Windows configuration layouts");

HANDLE win32(PortHandle handle) { return static_cast<HANDLE>(handle); }

SerialResult mapOpenError(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND: return SerialResult::SerialNotFound;
        case ERROR_ACCESS_DENIED: return SerialResult::SerialInUse;
        default: return SerialResult::SerialFailed;
    }
}

DWORD transferSize(size_t count) { return static_cast<DWORD>(std::min<size_t>(count, MAXDWORD)); }

}  // namespace

DevicePath devicePathForPort(const std::wstring& portName) { return L"\\\\.\\" + portName; }

SerialResult openSerialPort(const DevicePath& devicePath, PortHandle& handle) {
    HANDLE port = CreateFileW(devicePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) return mapOpenError(GetLastError());
    // "\\.\" also reaches files and disks ("\\.\C:\disk.adf"); a serial port is a character device.
    if (GetFileType(port) != FILE_TYPE_CHAR) {
        CloseHandle(port);
        return SerialResult::SerialNotFound;
    }
    handle = port;
    return SerialResult::SerialOk;
}

void closeSerialPort(PortHandle handle) { CloseHandle(win32(handle)); }

bool configureSerialPort(PortHandle handle, const SerialConfig& config) {
    COMMCONFIG settings{};
    DWORD size = CommConfigSize;
    if (!GetCommConfig(win32(handle), &settings, &size)) return false;
    settings.dwSize = CommConfigSize;
    DCB& dcb = settings.dcb;
    dcb.DCBlength = DcbSize;
    dcb.BaudRate = config.baudRate;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    // fParity and the reserved bits keep what the port had.
    dcb.fBinary = TRUE;
    dcb.fOutxCtsFlow = config.ctsFlowControl ? TRUE : FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;  // held high, not a handshake line
    dcb.fAbortOnError = FALSE;
    return SetCommConfig(win32(handle), &settings, CommConfigSize) != FALSE;
}

bool applySerialTimeouts(PortHandle handle, const SerialTimeouts& timeouts) {
    COMMTIMEOUTS values{};
    values.ReadIntervalTimeout = 0;
    values.ReadTotalTimeoutMultiplier = timeouts.readPerByteMs;
    values.ReadTotalTimeoutConstant = timeouts.readConstantMs;
    values.WriteTotalTimeoutMultiplier = timeouts.writePerByteMs;
    values.WriteTotalTimeoutConstant = timeouts.writeConstantMs;
    // All read values 0 would make ReadFile wait for every byte however long it takes; the
    // rule says a read may take 0 ms then, so it returns at once with what has arrived.
    if (timeouts.readConstantMs == 0 && timeouts.readPerByteMs == 0) values.ReadIntervalTimeout = MAXDWORD;
    return SetCommTimeouts(win32(handle), &values) != FALSE;
}

size_t readSerialPort(PortHandle handle, void* buffer, size_t count, uint64_t) {
    DWORD done = 0;
    if (!ReadFile(win32(handle), buffer, transferSize(count), &done, nullptr)) return 0;
    return done;
}

size_t writeSerialPort(PortHandle handle, const void* buffer, size_t count, uint64_t) {
    DWORD done = 0;
    if (!WriteFile(win32(handle), buffer, transferSize(count), &done, nullptr)) return 0;
    return done;
}

bool purgeSerialPort(PortHandle handle) { return PurgeComm(win32(handle), PURGE_TXCLEAR | PURGE_RXCLEAR) != FALSE; }

bool setSerialDTR(PortHandle handle, bool high) { return EscapeCommFunction(win32(handle), high ? SETDTR : CLRDTR) != FALSE; }

bool setSerialRTS(PortHandle handle, bool high) { return EscapeCommFunction(win32(handle), high ? SETRTS : CLRRTS) != FALSE; }

bool serialBytesWaiting(PortHandle handle, uint32_t& count) {
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(win32(handle), &errors, &status)) return false;
    count = status.cbInQue;
    return true;
}

bool serialCTSHigh(PortHandle handle, bool& high) {
    DWORD lines = 0;
    if (!GetCommModemStatus(win32(handle), &lines)) return false;
    high = (lines & MS_CTS_ON) != 0;
    return true;
}

void setSerialQueueSizes(PortHandle handle, uint32_t inputSize, uint32_t outputSize) {
    SetupComm(win32(handle), inputSize, outputSize);
}

}  // namespace Tarvelin::platform
