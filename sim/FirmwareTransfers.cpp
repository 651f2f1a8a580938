// Track reads, flux streams and writes: the board's side of the transfers. The byte layouts
// are drawn in WireCodes.h.
#include <algorithm>
#include <cmath>

#include "sim/Firmware.h"
#include "sim/FluxCursor.h"
#include "sim/SectorFaults.h"

namespace sim {

namespace {

// "<" covers more than one double-density track of 13888 MFM bytes.
constexpr int ReadCells = 13888 * 8;
// Output gathers to at least this many bytes before it is sent. Stop requests and disk removal are
// looked at only between chunks, so a larger value makes both react later.
constexpr size_t StreamChunk = 1024;
const char EndMarker[] = "XYZx1";

}  // namespace

// Fills the caller's own copy of the track under the lock, so encoding can go on without it. The
// outputs are set only when it returns true. FluxCursor refers to that copy, which must outlive
// it.
bool Firmware::trackForRead(Track& track, double& startNs, double& rpm, double& jitter, bool stream) {
    std::vector<SectorFault> faults;
    uint64_t reads;
    {
        std::lock_guard lock(state_.mutex);
        if (!state_.diskPresentLocked()) return false;
        int t = trackNumber();
        track = state_.disk.tracks[size_t(t)];
        // Counts this read but keeps the number before it: a flaky sector with reads = 2 is
        // spoiled on reads 0 and 1 and comes out whole from the third.
        reads = state_.readsOfTrack[size_t(t)]++;
        for (const SectorFault& f : state_.config.drive.sectors)
            if (f.cylinder * 2 + f.head == t) faults.push_back(f);
        double rev = state_.revolutionNsLocked();
        // Real time into the turn becomes track time: 250 ms on the clock with a 200 ms turn
        // leaves 50 ms, a quarter of track.lengthNs.
        startNs = std::fmod(state_.drive.clockNs, rev) / rev * track.lengthNs;
        rpm = state_.config.drive.rpm;
        jitter = state_.config.drive.rpmJitter;
        uint32_t cell = state_.disk.highDensity ? 1000 : 2000;
        // Only the copy is edited, so the track held in the state keeps its flux.
        if (!faults.empty()) track = applySectorFaults(track, cell, faults, reads, stream, rng_);
    }
    return true;
}

void Firmware::readTrack() {
    line_.sendByte('1');
    uint8_t option;
    if (!param(option)) return;
    // The option byte changes nothing here: both reads start where the disk has turned to.
    Track track;
    double start, rpm, jitter;
    // Without a disk no flux arrives and the board never finishes the block.
    if (!trackForRead(track, start, rpm, jitter, false)) return;
    // The seed comes from the firmware's own generator, so successive reads differ in jitter.
    FluxCursor cursor(track, start, rpm, jitter, uint32_t(rng_()));
    std::vector<uint8_t> out;
    out.reserve(ReadCells / 8 + 64);
    TrackReadEncoder enc(out);
    int cells = 0;
    double pending = 0;
    // Runs past ReadCells until the last byte is full. The guard ends the loop after 444416 steps
    // if the encoder never reaches a byte boundary.
    for (int guard = 0; (cells <= ReadCells || !enc.atByteStart()) && guard < 4 * ReadCells; ++guard) {
        FluxCursor::Step s = cursor.next();
        pending += s.ns;
        // Turns without flux add up to one long gap, handed over once it reaches a second, about
        // five turns at 300 rpm. Without that limit a blank track would loop here for good.
        if (!s.transition && pending < 1e9) continue;
        cells += enc.add(pending);
        pending = 0;
        // An erased track: no transition will come to finish the byte.
        if (!s.transition && cells > ReadCells) {
            enc.padToByte();
            break;
        }
    }
    out.push_back(0);
    line_.send(out.data(), out.size());
    advance(cursor.elapsedNs());
}

// Eats the waiting input up to and including the 'x'. Other bytes before it are dropped, and what
// follows it stays for the next command.
bool Firmware::stopRequested() {
    uint8_t b;
    while (line_.inputWaiting()) {
        if (line_.readByte(b, 0) != Line::Read::Byte) return false;
        if (b == 'x') return true;
    }
    return false;
}

// With no time limit a read ends in a byte or in the board stopping, so b is set whenever it is
// compared. A stopping board sends no end marker.
void Firmware::waitForStop() {
    uint8_t b;
    for (;;) {
        Line::Read r = line_.readByte(b, -1);
        if (r == Line::Read::Stopped) return;
        if (b == 'x') break;
    }
    line_.send(EndMarker);
}

void Firmware::stream(bool highAccuracy) {
    line_.sendByte('1');
    Track track;
    double start, rpm, jitter;
    bool hd;
    {
        std::lock_guard lock(state_.mutex);
        // High accuracy overrides the density setting, so hd must be tested first and be false in
        // that mode.
        hd = state_.drive.highDensity && !highAccuracy;
    }
    if (!trackForRead(track, start, rpm, jitter, true)) return waitForStop();

    std::vector<uint8_t> out;
    out.reserve(StreamChunk + 64);
    HdStreamEncoder hdEnc(out);
    DdStreamEncoder ddEnc(out);
    HighAccuracyStreamEncoder haEnc(out);
    if (highAccuracy) out.push_back(HighAccuracyStreamEncoder::FirstByte);
    FluxCursor cursor(track, start, rpm, jitter, uint32_t(rng_()));
    double pending = 0;
    bool pendingIndex = false;
    double sentUpTo = 0;
    const bool indexMissing = config_.drive.indexMissing;
    for (;;) {
        while (out.size() < StreamChunk) {
            FluxCursor::Step s = cursor.next();
            pending += s.ns;
            // The index flag sticks until an interval is handed over; otherwise a pulse during a
            // flux-free turn would be lost.
            pendingIndex |= s.index && !indexMissing;
            if (!s.transition && pending < 1e9) continue;
            if (hd)
                hdEnc.add(pending, pendingIndex);
            else if (highAccuracy)
                haEnc.add(pending, pendingIndex);
            else
                ddEnc.add(pending, pendingIndex);
            pending = 0;
            pendingIndex = false;
        }
        if (!line_.send(out.data(), out.size())) return;
        out.clear();
        // elapsedNs is a running total, while advance takes an increment, so only the time since
        // the last chunk is passed on.
        advance(cursor.elapsedNs() - sentUpTo);
        sentUpTo = cursor.elapsedNs();
        if (stopRequested()) {
            line_.send(EndMarker);
            return;
        }
        checkRemoval();
        // The disk pulled out mid-stream: the flux stops, the board waits for the stop.
        if (!diskPresent()) return waitForStop();
    }
}

// ---- writes ----

void Firmware::record(char command, const WrittenFlux& written, bool indexAligned, double offsetNs, char status) {
    std::lock_guard lock(state_.mutex);
    int t = trackNumber();
    Track& track = state_.disk.tracks[size_t(t)];
    double rev = state_.revolutionNsLocked();
    // A reference into the shared state: both the wait for the index and the write itself move the
    // drive's clock.
    double& clock = state_.drive.clockNs;
    // A write waits for the index when asked to (or when the board is set to always do so).
    bool align = indexAligned || (config_.firmware.featuresFollowEeprom &&
                                  eepromSettingOn(state_.eeprom, EepromSetting::Index));
    if (config_.drive.indexMissing) align = false;
    // Rounds up to the next index: 450 ms with a 200 ms turn becomes 600 ms, plus the offset. A
    // clock exactly on the index does not wait, and an unaligned write ignores the offset.
    if (align) clock = std::ceil(clock / rev) * rev + offsetNs;
    // With a 200 ms track and a turn of 190 ms the factor is about 1.053, so a 4000 ns interval is
    // stored as 4211 ns.
    double toTrack = double(track.lengthNs) / rev;  // written real time to track time
    double startTrack = std::fmod(clock, rev) * toTrack;
    std::vector<uint32_t> flux;
    flux.reserve(written.flux.size());
    for (uint32_t v : written.flux) flux.push_back(uint32_t(std::lround(v * toTrack)));
    WriteRecord& w = state_.lastWrite;
    // Kept for failed writes too, with the alignment really used rather than the one asked for.
    w = WriteRecord{command, t, align, written.flux.size(), written.durationNs, written.earlyMarks, written.lateMarks,
                    status};
    // Any other status leaves the track and its write count alone, though the clock still moves on
    // below.
    if (status == '1') {
        const std::vector<StoredFault>& faults = state_.config.drive.stored;
        const uint64_t writes = state_.writesOfTrack[size_t(t)]++;
        // A track fault keeps the old flux while the PC still gets the '1'.
        if (!storedFaultKeepsTrack(faults, t, writes)) {
            recordOnTrack(track, uint64_t(startTrack), flux, uint64_t(double(written.durationNs) * toTrack));
            std::vector<StoredFault> here;
            for (const StoredFault& f : faults)
                if (f.cylinder * 2 + f.head == t) here.push_back(f);
            // Unlike read faults, these go into the stored track and show up in later reads.
            track = applyStoredFaults(track, state_.disk.highDensity ? 1000 : 2000, here, writes);
        }
    }
    clock += double(written.durationNs);
}

void Firmware::writeTrack(bool nibbles) {
    line_.sendByte('1');
    bool hd, wp;
    {
        std::lock_guard lock(state_.mutex);
        hd = state_.drive.highDensity && !nibbles;
        wp = state_.writeProtectedLocked();
    }
    // The refusal comes before any parameter is read, so the PC has to wait for this answer before
    // sending more.
    if (wp) {
        line_.sendByte('N');
        return;
    }
    line_.sendByte('Y');
    std::vector<uint8_t> data;
    uint8_t align;
    WrittenFlux written;
    if (hd) {
        if (!param(align)) return;
        line_.sendByte('!');
        uint8_t b;
        // High-density data carries no length: a zero byte ends it and is passed to the decoder as
        // well. Each byte may take up to two seconds.
        do {
            if (line_.readByte(b, 2000) != Line::Read::Byte) return line_.sendByte('X'), void();
            data.push_back(b);
        } while (b != 0);
        written = decodeHdCodeWrite(data.data(), data.size());
    } else {
        uint8_t hi, lo;
        // The length comes high byte first: 0x36 and 0x40 give 13888. The order of these calls is
        // the order on the wire.
        if (!param(hi) || !param(lo) || !param(align)) return;
        line_.sendByte('!');
        // Data that stops coming is a write the board could not keep fed.
        if (!readBlock(data, size_t(hi) << 8 | lo)) return line_.sendByte('X'), void();
        written = nibbles ? decodeNibbleWrite(data.data(), data.size()) : decodeMfmWrite(data.data(), data.size(), 2000);
    }
    char status = config_.link.writeStatus ? config_.link.writeStatus : '1';
    record(nibbles ? '}' : '>', written, align != 0, 0, status);
    line_.sendByte(uint8_t(status));
}

void Firmware::writeFlux() {
    line_.sendByte('1');
    // The lambda limits the lock to the check, so it is not held while sending.
    if ([&] {
            std::lock_guard lock(state_.mutex);
            return state_.writeProtectedLocked();
        }()) {
        line_.sendByte('N');
        return;
    }
    line_.sendByte('Y');
    std::vector<uint8_t> header;
    if (!readBlock(header, 4)) return;
    // Three bytes, low first: 0x10 0x27 0x00 is 10000 ticks, which at 62.5 ns each puts the start
    // 625000 ns after the index. The fourth header byte asks for index alignment.
    uint32_t ticks = uint32_t(header[0]) | uint32_t(header[1]) << 8 | uint32_t(header[2]) << 16;
    FluxWriteDecoder dec;
    uint8_t first;
    if (!param(first)) return line_.sendByte('X'), void();
    dec.add(first);
    std::vector<uint8_t> group;
    // Starts at the largest value, so a write without any group leaves the recorded minimum as it
    // was.
    unsigned shortest = ~0u;
    for (;;) {
        if (!readBlock(group, 5)) return line_.sendByte('X'), void();
        uint8_t values[8];
        unpackFluxGroup(group.data(), values);
        // Only a group of eight 31s ends the data; a 31 among other values still goes to the
        // decoder.
        if (std::all_of(values, values + 8, [](uint8_t v) { return v == 31; })) break;
        unsigned units = 0;
        for (uint8_t v : values) {
            dec.add(v);
            // Eight values of 4 make 8 * 25 = 200 units; a 31 adds none and a 30 adds 26.
            units += v == 31 ? 0 : v == 30 ? 26 : v + 21u;
        }
        shortest = std::min(shortest, units);
    }
    {
        std::lock_guard lock(state_.mutex);
        state_.shortestFluxGroupUnits = std::min(state_.shortestFluxGroupUnits, shortest);
    }
    char status = config_.link.writeStatus ? config_.link.writeStatus : '1';
    record('W', dec.result(), header[3] != 0, ticks * 62.5, status);
    line_.sendByte(uint8_t(status));
}

}  // namespace sim
