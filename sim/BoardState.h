#pragma once
// Everything the board knows, shared between its serving thread and the test's thread.
// Every field is guarded by `mutex`; the serving thread takes it for short moments only.
#include <array>
#include <cstdint>
#include <mutex>

#include "sim/BoardConfig.h"
#include "sim/Disk.h"
#include "sim/Eeprom.h"

namespace sim {

struct DriveState {
    int cylinder = 0;
    int head = 0;          // 0 lower ("]"), 1 upper ("[")
    bool motorOn = false;
    bool highDensity = false;  // the density chosen with "D"/"H"
    bool writeEnabled = false;
    bool diskInserted = true;
    double clockNs = 0;    // the drive's own time: advances with every transfer, seek and command
};

// What the last track or flux write brought.
struct WriteRecord {
    char command = 0;        // '>', '}', 'W'
    int track = -1;
    bool indexAligned = false;
    size_t transitions = 0;
    uint64_t durationNs = 0;
    int earlyMarks = 0;      // precompensation marks in a nibble write
    int lateMarks = 0;
    char status = 0;
};

struct BoardState {
    mutable std::mutex mutex;
    BoardConfig config;
    EepromBytes eeprom{};
    bool ctsHigh = false;
    uint64_t commandsServed = 0;
    Disk disk = blankDisk(false);
    DriveState drive;
    std::array<uint64_t, TrackCount> readsOfTrack{};
    std::array<uint64_t, TrackCount> writesOfTrack{};  // track and flux writes recorded
    WriteRecord lastWrite;
    // Of every flux write so far: the group of eight values that stood for the least time.
    unsigned shortestFluxGroupUnits = ~0u;

    BoardConfig snapshot() const {
        std::lock_guard lock(mutex);
        return config;
    }
    // Callers hold the mutex.
    bool diskPresentLocked() const { return drive.diskInserted && !config.drive.noDisk; }
    bool writeProtectedLocked() const { return !diskPresentLocked() || config.drive.writeProtected; }
    double revolutionNsLocked() const { return 60e9 / (config.drive.rpm > 1 ? config.drive.rpm : 300.0); }
};

}  // namespace sim
