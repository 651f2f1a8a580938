// A fake D2XX library: the published FT_* entry points over pseudo-terminals of virtual boards.
// Declared here from the published interface on its own, not from the system's headers, so
// that a wrong declaration on either side shows up in the tests.
//
// FT_DEVICE_LIST_INFO_NODE, natural alignment (104 bytes on 64-bit):
//    0  Flags         u32   bit 0: opened
//    4  Type          u32
//    8  ID            u32   VID << 16 | PID
//   12  LocId         u32
//   16  SerialNumber  char[16], NUL-terminated
//   32  Description   char[64], NUL-terminated
//   96  ftHandle      pointer
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FakeD2xxControl.h"

extern "C" {
// Fixed widths keep these at 32 bits; unsigned long would be 64 bits on 64-bit Linux and would
// shift the structure below.
typedef uint32_t FT_STATUS;
typedef void* FT_HANDLE;
typedef uint32_t DWORD;
typedef uint32_t ULONG;
typedef uint16_t USHORT;
typedef uint8_t UCHAR;

struct FT_DEVICE_LIST_INFO_NODE {
    ULONG Flags;
    ULONG Type;
    ULONG ID;
    DWORD LocId;
    char SerialNumber[16];
    char Description[64];
    FT_HANDLE ftHandle;
};
}

// The four leading 32-bit fields fill 16 bytes, and the texts add 16 and 64, so the pointer falls
// at 96 without padding. That last offset is checked only where pointers have 8 bytes.
static_assert(offsetof(FT_DEVICE_LIST_INFO_NODE, ID) == 8);
static_assert(offsetof(FT_DEVICE_LIST_INFO_NODE, SerialNumber) == 16);
static_assert(offsetof(FT_DEVICE_LIST_INFO_NODE, Description) == 32);
static_assert(sizeof(void*) != 8 || offsetof(FT_DEVICE_LIST_INFO_NODE, ftHandle) == 96);

namespace {

constexpr FT_STATUS FT_OK = 0;
constexpr FT_STATUS FT_INVALID_HANDLE = 1;
constexpr FT_STATUS FT_DEVICE_NOT_FOUND = 2;
constexpr FT_STATUS FT_DEVICE_NOT_OPENED = 3;
constexpr FT_STATUS FT_IO_ERROR = 4;
constexpr FT_STATUS FT_INVALID_PARAMETER = 6;
// Applies to both directions of a newly opened device until FT_SetTimeouts replaces it.
constexpr ULONG DefaultTimeoutMs = 300;

// One line of the device file. An openStatus other than FT_OK makes FT_Open answer that code
// without touching the path.
struct Device {
    ULONG id = 0;
    DWORD locId = 0;
    std::string serial;
    std::string description;
    std::string path;
    FT_STATUS openStatus = FT_OK;
    ULONG flags = 0;
};

// The FT_HANDLE given to callers is the address of one of these. FT_Open allocates it, State::open
// holds it while it is valid, and FT_Close deletes it. Its fields are changed under the state's
// lock; blocking I/O works on a copy.
struct OpenDevice {
    int index = -1;
    int fd = -1;
    ULONG readTimeoutMs = DefaultTimeoutMs;
    ULONG writeTimeoutMs = DefaultTimeoutMs;
    // CTS as the forwarded exchanges set it (MORVANE_FAKE_D2XX_CTS=wire): "&1" raises it,
    // "&2" lowers it. The "&" may end one write and the digit start the next.
    bool wireCts = true;
    uint8_t lastWritten = 0;
};

// The environment is read at each use, so a test can change the mode while a device is open.
bool ctsFromWire() {
    const char* mode = std::getenv(FAKE_D2XX_CTS_VARIABLE);
    return mode && std::strcmp(mode, "wire") == 0;
}

// Call this with the bytes the device really took, in order. After a write of "x&" lastWritten is
// '&', so a following write of "2" lowers wireCts; a digit after any other byte changes nothing.
void followCtsRequests(OpenDevice& device, const uint8_t* bytes, DWORD count) {
    for (DWORD i = 0; i < count; ++i) {
        // The test must come before lastWritten is updated, because it compares the current byte
        // with the one before it.
        if (device.lastWritten == '&' && (bytes[i] == '1' || bytes[i] == '2')) device.wireCts = bytes[i] == '1';
        device.lastWritten = bytes[i];
    }
}

// Everything the entry points and control functions share; lock guards each member.
struct State {
    std::mutex lock;
    std::vector<Device> listed;  // the list made by the last FT_CreateDeviceInfoList
    std::set<OpenDevice*> open;
    std::map<std::string, unsigned> counts;
    std::string log;
    unsigned invalidHandleCalls = 0;
    FakeD2xx_CtsProbe ctsProbe = nullptr;
    void* ctsContext = nullptr;
};

State& state() {
    // Built on first use, which C++ makes thread-safe, so no entry point depends on an
    // initialisation call.
    static State instance;
    return instance;
}

// Empty fields are kept because fields are known by position: "a", two tabs and "b" give three
// fields, the middle one empty.
std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

// Reads the device file afresh. Fields are id (hexadecimal), locId (decimal), serial, description
// and path, then optionally openStatus and flags (both decimal). With the variable unset or the
// file unreadable, no devices are attached.
std::vector<Device> attachedDevices() {
    std::vector<Device> devices;
    const char* file = std::getenv(FAKE_D2XX_DEVICES_VARIABLE);
    if (!file) return devices;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f = splitTabs(line);
        // A skipped line takes no device number: the next accepted line gets the index it would
        // have had.
        if (f.size() < 5) continue;
        Device d;
        d.id = static_cast<ULONG>(std::strtoul(f[0].c_str(), nullptr, 16));
        d.locId = static_cast<DWORD>(std::strtoul(f[1].c_str(), nullptr, 10));
        d.serial = f[2];
        d.description = f[3];
        d.path = f[4];
        // An empty field keeps FT_OK, so a line can give flags without forcing an open status.
        if (f.size() > 5 && !f[5].empty()) d.openStatus = static_cast<FT_STATUS>(std::strtoul(f[5].c_str(), nullptr, 10));
        if (f.size() > 6 && !f[6].empty()) d.flags = static_cast<ULONG>(std::strtoul(f[6].c_str(), nullptr, 10));
        devices.push_back(d);
    }
    return devices;
}

// Records one call; the caller holds the lock.
void note(State& s, const char* name, const std::string& arguments = {}) {
    // Callers note the call before they check its arguments or handle, so failed calls are counted
    // and logged too.
    ++s.counts[name];
    s.log += name;
    if (!arguments.empty()) s.log += " " + arguments;
    s.log += "\n";
}

// The cast makes a UCHAR print as a number and not as a character: args(8, 0, 0) on bytes gives "8
// 0 0".
template <typename... Values>
std::string args(Values... values) {
    std::ostringstream out;
    bool first = true;
    ((out << (first ? "" : " ") << static_cast<unsigned long>(values), first = false), ...);
    return out.str();
}

// Looks up a handle under the lock and copies what an I/O call needs.
bool lookUp(State& s, FT_HANDLE handle, OpenDevice& copy) {
    // The pointer is only compared with the open set before it is used, so a null or unknown
    // handle is counted and refused without being dereferenced.
    auto* device = static_cast<OpenDevice*>(handle);
    if (!s.open.count(device)) {
        ++s.invalidHandleCalls;
        return false;
    }
    copy = *device;
    return true;
}

// For settings that have no effect on the pseudo-terminal: the call is logged and its handle
// checked, and nothing else happens.
FT_STATUS simpleCall(const char* name, FT_HANDLE handle, const std::string& arguments = {}) {
    State& s = state();
    std::lock_guard guard(s.lock);
    note(s, name, arguments);
    OpenDevice copy;
    return lookUp(s, handle, copy) ? FT_OK : FT_INVALID_HANDLE;
}

// Stops at 0 because poll takes a negative time-out as waiting without end.
int remainingMs(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Moves bytes until count or the total time-out; false on a device error with nothing moved.
bool transfer(int fd, uint8_t* buffer, DWORD count, ULONG timeoutMs, bool reading, DWORD& done) {
    // One deadline covers the whole transfer and does not restart with each chunk. With 300 ms, a
    // chunk that arrives after 200 ms leaves 100 ms for the rest. With 0 ms, bytes that are
    // already waiting are still moved.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    done = 0;
    while (done < count) {
        pollfd p{fd, static_cast<short>(reading ? POLLIN : POLLOUT), 0};
        int ready = ::poll(&p, 1, remainingMs(deadline));
        if (ready < 0 && errno == EINTR) continue;
        // A time-out is no error: the function returns true with done below count, and the caller
        // sees FT_OK with a short count.
        if (ready <= 0) break;
        ssize_t n = reading ? ::read(fd, buffer + done, count - done) : ::write(fd, buffer + done, count - done);
        if (n > 0) {
            done += static_cast<DWORD>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        // Reached on end of file or a hard error. Bytes moved before it are still reported as a
        // success; only a transfer that moved nothing fails.
        return done > 0;
    }
    return true;
}

}  // namespace

extern "C" {

FT_STATUS FT_CreateDeviceInfoList(DWORD* numDevs) {
    State& s = state();
    std::lock_guard guard(s.lock);
    note(s, "FT_CreateDeviceInfoList");
    if (!numDevs) return FT_INVALID_PARAMETER;
    // This snapshot serves FT_GetDeviceInfoList until the next call here, even if the device file
    // changes in between.
    s.listed = attachedDevices();
    *numDevs = static_cast<DWORD>(s.listed.size());
    return FT_OK;
}

// Fills one node per listed device, so dest needs room for the count that FT_CreateDeviceInfoList
// returned. The value passed in numDevs is not read; it is only overwritten.
FT_STATUS FT_GetDeviceInfoList(FT_DEVICE_LIST_INFO_NODE* dest, DWORD* numDevs) {
    State& s = state();
    std::lock_guard guard(s.lock);
    note(s, "FT_GetDeviceInfoList");
    if (!dest || !numDevs) return FT_INVALID_PARAMETER;
    for (size_t i = 0; i < s.listed.size(); ++i) {
        const Device& d = s.listed[i];
        FT_DEVICE_LIST_INFO_NODE& node = dest[i];
        // The zeroing supplies the final NUL, as the copies below stop one byte short of each
        // array: a serial of 20 characters is cut to 15.
        std::memset(&node, 0, sizeof node);
        node.Flags = d.flags;
        node.Type = 5;
        node.ID = d.id;
        node.LocId = d.locId;
        std::strncpy(node.SerialNumber, d.serial.c_str(), sizeof node.SerialNumber - 1);
        std::strncpy(node.Description, d.description.c_str(), sizeof node.Description - 1);
        // Adds the opened bit for devices held open through this library; a bit 0 already set by
        // the device file stays set.
        for (OpenDevice* open : s.open)
            if (open->index == static_cast<int>(i)) node.Flags |= 1;
    }
    *numDevs = static_cast<DWORD>(s.listed.size());
    return FT_OK;
}

// Checks run in a fixed order: number out of range, forced openStatus, already open, then the path
// itself. On each of these failures *handle is left null.
FT_STATUS FT_Open(int deviceNumber, FT_HANDLE* handle) {
    State& s = state();
    std::lock_guard guard(s.lock);
    note(s, "FT_Open", std::to_string(deviceNumber));
    if (!handle) return FT_INVALID_PARAMETER;
    *handle = nullptr;
    // Uses the file as it is now and not the last list, so opening works without listing first and
    // the number counts the file's current devices.
    std::vector<Device> devices = attachedDevices();
    if (deviceNumber < 0 || static_cast<size_t>(deviceNumber) >= devices.size()) return FT_DEVICE_NOT_FOUND;
    const Device& d = devices[deviceNumber];
    if (d.openStatus != FT_OK) return d.openStatus;
    // A device can have one handle at a time; a second open fails until the first is closed.
    for (OpenDevice* open : s.open)
        if (open->index == deviceNumber) return FT_DEVICE_NOT_OPENED;
    // O_NONBLOCK leaves the waiting to poll in transfer, so time-outs hold. O_NOCTTY keeps the
    // terminal from becoming the process's controlling terminal.
    int fd = ::open(d.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? FT_DEVICE_NOT_FOUND : FT_DEVICE_NOT_OPENED;
    // Raw mode stops the terminal layer from echoing, translating line ends or holding input back
    // until a newline, any of which would alter binary traffic. A path that is not a terminal
    // skips this step.
    termios t{};
    if (::tcgetattr(fd, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(fd, TCSANOW, &t);
    }
    auto* device = new OpenDevice;
    device->index = deviceNumber;
    device->fd = fd;
    s.open.insert(device);
    *handle = device;
    return FT_OK;
}

FT_STATUS FT_Close(FT_HANDLE handle) {
    State& s = state();
    std::lock_guard guard(s.lock);
    note(s, "FT_Close");
    auto* device = static_cast<OpenDevice*>(handle);
    // erase both checks and removes the handle, so a second close finds nothing and returns before
    // the close and delete below.
    if (!s.open.erase(device)) {
        ++s.invalidHandleCalls;
        return FT_INVALID_HANDLE;
    }
    ::close(device->fd);
    delete device;
    return FT_OK;
}

FT_STATUS FT_SetTimeouts(FT_HANDLE handle, ULONG readMs, ULONG writeMs) {
    State& s = state();
    std::lock_guard guard(s.lock);
    note(s, "FT_SetTimeouts", args(readMs, writeMs));
    auto* device = static_cast<OpenDevice*>(handle);
    if (!s.open.count(device)) {
        ++s.invalidHandleCalls;
        return FT_INVALID_HANDLE;
    }
    // Changes the device itself and not a copy. A transfer already running keeps the time-out it
    // copied; the next one uses the new values.
    device->readTimeoutMs = readMs;
    device->writeTimeoutMs = writeMs;
    return FT_OK;
}

FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, DWORD count, DWORD* done) {
    OpenDevice copy;
    {
        // The lock is held only for the log and the copy. A read that waits for data thus does not
        // block writes from another thread or the control functions.
        State& s = state();
        std::lock_guard guard(s.lock);
        note(s, "FT_Read", args(count));
        if (!lookUp(s, handle, copy)) return FT_INVALID_HANDLE;
    }
    // A null buffer is accepted for a count of 0. The handle was checked first, so a bad handle
    // answers FT_INVALID_HANDLE whatever the other arguments are.
    if (!done || (!buffer && count)) return FT_INVALID_PARAMETER;
    return transfer(copy.fd, static_cast<uint8_t*>(buffer), count, copy.readTimeoutMs, true, *done) ? FT_OK
                                                                                                   : FT_IO_ERROR;
}

FT_STATUS FT_Write(FT_HANDLE handle, void* buffer, DWORD count, DWORD* done) {
    OpenDevice copy;
    {
        State& s = state();
        std::lock_guard guard(s.lock);
        note(s, "FT_Write", args(count));
        if (!lookUp(s, handle, copy)) return FT_INVALID_HANDLE;
    }
    if (!done || (!buffer && count)) return FT_INVALID_PARAMETER;
    const bool ok = transfer(copy.fd, static_cast<uint8_t*>(buffer), count, copy.writeTimeoutMs, false, *done);
    {
        State& s = state();
        std::lock_guard guard(s.lock);
        // The lock was free during the transfer, so the handle may have been closed meanwhile and
        // is checked again. Passing *done leaves out bytes that a short write never sent.
        auto* device = static_cast<OpenDevice*>(handle);
        if (s.open.count(device)) followCtsRequests(*device, static_cast<const uint8_t*>(buffer), *done);
    }
    return ok ? FT_OK : FT_IO_ERROR;
}

FT_STATUS FT_GetQueueStatus(FT_HANDLE handle, DWORD* rxBytes) {
    OpenDevice copy;
    {
        State& s = state();
        std::lock_guard guard(s.lock);
        note(s, "FT_GetQueueStatus");
        if (!lookUp(s, handle, copy)) return FT_INVALID_HANDLE;
    }
    if (!rxBytes) return FT_INVALID_PARAMETER;
    // FIONREAD stores an int, hence the separate variable; the bytes are only counted and stay
    // queued for FT_Read.
    int waiting = 0;
    if (::ioctl(copy.fd, FIONREAD, &waiting) != 0) return FT_IO_ERROR;
    *rxBytes = static_cast<DWORD>(waiting);
    return FT_OK;
}

FT_STATUS FT_Purge(FT_HANDLE handle, ULONG mask) {
    OpenDevice copy;
    {
        State& s = state();
        std::lock_guard guard(s.lock);
        note(s, "FT_Purge", args(mask));
        if (!lookUp(s, handle, copy)) return FT_INVALID_HANDLE;
    }
    // Bit 0 drops received bytes not yet read, bit 1 drops written bytes not yet sent, and 3 drops
    // both. A mask with neither bit does nothing and still answers FT_OK.
    if ((mask & 3) == 3) ::tcflush(copy.fd, TCIOFLUSH);
    else if (mask & 1) ::tcflush(copy.fd, TCIFLUSH);
    else if (mask & 2) ::tcflush(copy.fd, TCOFLUSH);
    return FT_OK;
}

FT_STATUS FT_GetModemStatus(FT_HANDLE handle, ULONG* status) {
    OpenDevice copy;
    FakeD2xx_CtsProbe probe = nullptr;
    void* context = nullptr;
    {
        State& s = state();
        std::lock_guard guard(s.lock);
        note(s, "FT_GetModemStatus");
        if (!lookUp(s, handle, copy)) return FT_INVALID_HANDLE;
        // The probe is copied here and called after the lock is released. It may therefore call
        // back into the library, which would deadlock on this non-recursive mutex if the lock were
        // still held.
        probe = s.ctsProbe;
        context = s.ctsContext;
    }
    if (!status) return FT_INVALID_PARAMETER;
    // A probe set by the test wins, then the wire mode, and without either CTS is always raised.
    // Raised is reported as bit 0x10; no other modem bit is ever set.
    bool cts = probe ? probe(copy.index, context) != 0 : ctsFromWire() ? copy.wireCts : true;
    *status = cts ? 0x10 : 0;
    return FT_OK;
}

#ifndef FAKE_D2XX_WITHOUT_SET_BAUD_RATE
// Defining FAKE_D2XX_WITHOUT_SET_BAUD_RATE builds a library that lacks this symbol, so that a
// lookup of it by name fails.
FT_STATUS FT_SetBaudRate(FT_HANDLE handle, ULONG baud) { return simpleCall("FT_SetBaudRate", handle, args(baud)); }
#endif

// The log shows the arguments in this order, for example "FT_SetDataCharacteristics 8 0 0".
FT_STATUS FT_SetDataCharacteristics(FT_HANDLE handle, UCHAR wordLength, UCHAR stopBits, UCHAR parity) {
    return simpleCall("FT_SetDataCharacteristics", handle, args(wordLength, stopBits, parity));
}

FT_STATUS FT_SetFlowControl(FT_HANDLE handle, USHORT flow, UCHAR xon, UCHAR xoff) {
    return simpleCall("FT_SetFlowControl", handle, args(flow, xon, xoff));
}

// The four line-control calls are only recorded; they do not change the CTS state that
// FT_GetModemStatus reports.
FT_STATUS FT_SetDtr(FT_HANDLE handle) { return simpleCall("FT_SetDtr", handle); }
FT_STATUS FT_ClrDtr(FT_HANDLE handle) { return simpleCall("FT_ClrDtr", handle); }
FT_STATUS FT_SetRts(FT_HANDLE handle) { return simpleCall("FT_SetRts", handle); }
FT_STATUS FT_ClrRts(FT_HANDLE handle) { return simpleCall("FT_ClrRts", handle); }

FT_STATUS FT_SetUSBParameters(FT_HANDLE handle, ULONG inSize, ULONG outSize) {
    return simpleCall("FT_SetUSBParameters", handle, args(inSize, outSize));
}

FT_STATUS FT_SetLatencyTimer(FT_HANDLE handle, UCHAR ms) { return simpleCall("FT_SetLatencyTimer", handle, args(ms)); }

// The test-facing control functions (FakeD2xxControl.h).

void FakeD2xx_Reset() {
    State& s = state();
    std::lock_guard guard(s.lock);
    // Only the records are cleared. Open handles, the device list and the CTS probe survive a
    // reset.
    s.counts.clear();
    s.log.clear();
    s.invalidHandleCalls = 0;
}

unsigned FakeD2xx_CallCount(const char* entryPoint) {
    State& s = state();
    std::lock_guard guard(s.lock);
    // find does not add an entry, so asking about a name that was never called leaves the counts
    // alone. A null name is looked up as an empty one and gives 0.
    auto found = s.counts.find(entryPoint ? entryPoint : "");
    return found == s.counts.end() ? 0 : found->second;
}

size_t FakeD2xx_CallLog(char* out, size_t capacity) {
    State& s = state();
    std::lock_guard guard(s.lock);
    if (out && capacity > 0) {
        // One byte is kept for the NUL: with a log of 50 characters and a capacity of 11, 10 are
        // copied and 50 is returned. A call with a null out just asks for the length.
        size_t n = std::min(capacity - 1, s.log.size());
        std::memcpy(out, s.log.data(), n);
        out[n] = '\0';
    }
    return s.log.size();
}

int FakeD2xx_OpenHandles() {
    State& s = state();
    std::lock_guard guard(s.lock);
    // Each successful FT_Open adds one and each successful FT_Close removes one, so a value above
    // 0 at the end of a test means a handle was left open.
    return static_cast<int>(s.open.size());
}

unsigned FakeD2xx_InvalidHandleCalls() {
    State& s = state();
    std::lock_guard guard(s.lock);
    // Counts calls with a null, unknown or already removed handle since the last reset, including
    // a second FT_Close.
    return s.invalidHandleCalls;
}

void FakeD2xx_SetCtsProbe(FakeD2xx_CtsProbe probe, void* context) {
    State& s = state();
    std::lock_guard guard(s.lock);
    // Both are set under one lock so that FT_GetModemStatus picks up a matching pair. The context
    // must outlive its use: a status call already under way may still run the old probe after this
    // returns. A null probe goes back to the wire mode or the constant.
    s.ctsProbe = probe;
    s.ctsContext = context;
}

}  // extern "C"
