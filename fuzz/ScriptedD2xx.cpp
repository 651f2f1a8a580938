// A D2XX library with one device whose board is a script (the delivery format is drawn in
// ScriptedD2xx.h). Only the entry points the serial layer binds are here.
#include "ScriptedD2xx.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "serial/D2xx.h"

namespace d2xx = Tarvelin::d2xx;

namespace {

// Headers up to this value carry their own bytes and larger ones repeat a single byte. Header 240
// therefore gives 1 x 1024 bytes and 255 gives 16 x 1024 = 16384.
constexpr uint8_t LongestLiteral = 239;
constexpr size_t RepeatUnit = 1024;

// State of the one device for one run. The script is borrowed, not copied; next is the first
// unused script byte and never passes size; queued holds what has arrived but has not been read.
struct Board {
    const uint8_t* script = nullptr;
    size_t size = 0;
    size_t next = 0;
    std::deque<uint8_t> queued;
    uint32_t failingWrite = 0;
    ScriptedD2xxCts cts = ScriptedCtsFollowsWire;
    bool ctsHigh = true;
    uint8_t lastWritten = 0;
    uint32_t readTimeoutMs = 0;
    ScriptedD2xxStats stats{};
};

Board board;
int handleToken;  // the one handle given out is its address

// The handle's address is the same for every open, so the open count is what makes a closed handle
// fail.
bool isOurs(d2xx::Handle h) { return h == &handleToken && board.stats.openHandles > 0; }

// Moves the next delivery into the queue; false for a silence or the end of the script.
bool deliver() {
    if (board.next >= board.size) return false;
    const uint8_t header = board.script[board.next++];
    // The zero is used up here, so one silence ends one read and the next read goes on with the
    // delivery after it.
    if (header == 0) return false;
    if (header <= LongestLiteral) {
        // Cut to what is left: header 200 with 50 script bytes remaining delivers 50. With none
        // remaining it counts as a silence.
        const size_t count = std::min<size_t>(header, board.size - board.next);
        board.queued.insert(board.queued.end(), board.script + board.next, board.script + board.next + count);
        board.next += count;
        return count > 0;
    }
    if (board.next >= board.size) return false;
    board.queued.insert(board.queued.end(), (header - LongestLiteral) * RepeatUnit, board.script[board.next++]);
    return true;
}

}  // namespace

extern "C" {

// Replacing the whole board also clears the statistics and the open count, so a handle kept from
// an earlier run is refused until FT_Open is called again.
void ScriptedD2xx_Start(const ScriptedD2xxRun* run) {
    board = Board{};
    board.script = run->script;
    board.size = run->size;
    board.failingWrite = run->failingWrite;
    board.cts = run->cts;
}

void ScriptedD2xx_Pause(uint64_t ms) { board.stats.boardTimeMs += ms; }

void ScriptedD2xx_Stats(ScriptedD2xxStats* out) { *out = board.stats; }

d2xx::Status FT_CreateDeviceInfoList(uint32_t* count) {
    *count = 1;
    return d2xx::Ok;
}

d2xx::Status FT_GetDeviceInfoList(d2xx::DeviceListInfoNode* nodes, uint32_t* count) {
    if (*count < 1) return d2xx::Ok;
    std::memset(nodes, 0, sizeof *nodes);
    nodes[0].id = 0x04036001;
    // Serial number and description together form ScriptedD2xxPortName, by which the port is
    // opened, so the texts must change together.
    std::strcpy(nodes[0].serialNumber, "FUZZ");
    std::strcpy(nodes[0].description, "Scripted board");
    *count = 1;
    return d2xx::Ok;
}

d2xx::Status FT_Open(int index, d2xx::Handle* handle) {
    if (index != 0) return d2xx::DeviceNotFound;
    if (board.stats.openHandles > 0) return d2xx::DeviceNotOpened;  // one holder at a time
    ++board.stats.openHandles;
    *handle = &handleToken;
    return d2xx::Ok;
}

d2xx::Status FT_Close(d2xx::Handle h) {
    if (!isOurs(h)) return 1;
    --board.stats.openHandles;
    return d2xx::Ok;
}

// Joins as many deliveries as the count needs and stops at the first silence. Asked for 5 bytes
// with deliveries of 2 and 2 before a silence, it returns 4 and still reports Ok; only done shows
// the shortfall.
d2xx::Status FT_Read(d2xx::Handle h, void* buffer, uint32_t count, uint32_t* done) {
    *done = 0;
    if (!isOurs(h)) return 1;
    auto* out = static_cast<uint8_t*>(buffer);
    while (*done < count) {
        if (board.queued.empty() && !deliver()) break;
        const size_t take = std::min<size_t>(count - *done, board.queued.size());
        std::copy_n(board.queued.begin(), take, out + *done);
        board.queued.erase(board.queued.begin(), board.queued.begin() + long(take));
        *done += uint32_t(take);
    }
    // One time-out is charged for a short read, however many bytes did arrive. A count of zero
    // charges nothing and leaves the script alone.
    if (*done < count) board.stats.boardTimeMs += board.readTimeoutMs;
    return d2xx::Ok;
}

d2xx::Status FT_Write(d2xx::Handle h, void* buffer, uint32_t count, uint32_t* done) {
    *done = 0;
    if (!isOurs(h)) return 1;
    // The counter goes up before the comparison, so the first write is 1 and a failingWrite of 0
    // never matches. The failing write returns Ok with nothing done, and leaves CTS and
    // bytesWritten as they were.
    if (++board.stats.writes == board.failingWrite) return d2xx::Ok;
    const auto* in = static_cast<const uint8_t*>(buffer);
    // The CTS test: "&" then "1" switches CTS on, "&" then "2" off.
    for (uint32_t i = 0; i < count; ++i) {
        // The last byte is remembered between calls, so the pair is also recognised when its two
        // bytes come in separate writes.
        if (board.lastWritten == '&' && in[i] == '1') board.ctsHigh = true;
        if (board.lastWritten == '&' && in[i] == '2') board.ctsHigh = false;
        board.lastWritten = in[i];
    }
    board.stats.bytesWritten += count;
    *done = count;
    return d2xx::Ok;
}

// Counts only what has already been delivered and does not advance the script: zero does not mean
// that the next read will find nothing.
d2xx::Status FT_GetQueueStatus(d2xx::Handle h, uint32_t* bytes) {
    if (!isOurs(h)) return 1;
    *bytes = uint32_t(board.queued.size());
    return d2xx::Ok;
}

d2xx::Status FT_Purge(d2xx::Handle h, uint32_t mask) {
    if (!isOurs(h)) return 1;
    // The script position stays where it is, so deliveries not yet made survive a purge.
    if (mask & d2xx::PurgeRx) board.queued.clear();
    return d2xx::Ok;
}

// The write time-out is ignored because writes here never wait.
d2xx::Status FT_SetTimeouts(d2xx::Handle h, uint32_t readMs, uint32_t) {
    if (!isOurs(h)) return 1;
    board.readTimeoutMs = readMs;
    return d2xx::Ok;
}

d2xx::Status FT_GetModemStatus(d2xx::Handle h, uint32_t* status) {
    if (!isOurs(h) || board.cts == ScriptedCtsUnreadable) return 1;
    const bool high = board.cts == ScriptedCtsStuckHigh || (board.cts == ScriptedCtsFollowsWire && board.ctsHigh);
    *status = high ? d2xx::ModemStatusCts : 0;
    return d2xx::Ok;
}

// The line settings below have no effect on the script or the board time; they only require an
// open handle.
d2xx::Status FT_SetBaudRate(d2xx::Handle h, uint32_t) { return isOurs(h) ? d2xx::Ok : 1; }
d2xx::Status FT_SetDataCharacteristics(d2xx::Handle h, uint8_t, uint8_t, uint8_t) { return isOurs(h) ? d2xx::Ok : 1; }
d2xx::Status FT_SetFlowControl(d2xx::Handle h, uint16_t, uint8_t, uint8_t) { return isOurs(h) ? d2xx::Ok : 1; }
d2xx::Status FT_SetDtr(d2xx::Handle h) { return isOurs(h) ? d2xx::Ok : 1; }
d2xx::Status FT_ClrDtr(d2xx::Handle h) { return isOurs(h) ? d2xx::Ok : 1; }
d2xx::Status FT_SetRts(d2xx::Handle h) { return isOurs(h) ? d2xx::Ok : 1; }
d2xx::Status FT_ClrRts(d2xx::Handle h) { return isOurs(h) ? d2xx::Ok : 1; }
d2xx::Status FT_SetUSBParameters(d2xx::Handle h, uint32_t, uint32_t) { return isOurs(h) ? d2xx::Ok : 1; }
d2xx::Status FT_SetLatencyTimer(d2xx::Handle h, uint8_t) { return isOurs(h) ? d2xx::Ok : 1; }
}
