#pragma once
// What a virtual board is set up with: the firmware it pretends to run, the drive, and the
// faults to inject. Plain data; VirtualBoard takes copies of it under its lock.
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct FirmwareSpec {
    int major = 1;
    int minor = 9;
    int build = 22;
    bool commaSeparator = false;  // "V1,9": modded for disk-change support
    uint8_t features = 0x08;      // feature bits sent after "@"
    uint8_t spare = 0;
    int featureReplyBytes = 3;    // fewer models a short feature reply
    // The board reads its EEPROM when it starts (and an Arduino restarts when its port is
    // opened): markers stored there add feature bits (and "ALLDD" clears density detection).
    bool featuresFollowEeprom = true;

    // Feature bits.
    static constexpr uint8_t HighAccuracyScp = 1;
    static constexpr uint8_t DiskChangePin = 2;
    static constexpr uint8_t PlusBoard = 4;
    static constexpr uint8_t DensityDetect = 8;
    static constexpr uint8_t SlowSeeking = 16;
    static constexpr uint8_t IndexAlignWrites = 32;
    static constexpr uint8_t BetaFirmware = 128;

    // (major, minor, build) at least the given version.
    bool atLeast(int ma, int mi, int bu = 0) const {
        if (major != ma) return major > ma;
        if (minor != mi) return minor > mi;
        return build >= bu;
    }
};

// Switches for the connection's edge cases.
struct LinkFaults {
    std::string noiseBeforeVersion;  // bytes sent before "1Vx.y" in answer to "?"
    std::string versionOverride;     // replaces the 4-byte version text, e.g. "V0.9" or "V1-9"
    bool silent = false;             // never answers anything
    bool streamGarbage = false;      // answers "?" with an endless run of stray bytes
    int64_t silenceAfterBytes = -1;  // adapter unplugged: nothing more reaches the PC after N bytes
    int64_t silenceAfterCommands = -1;  // the board hangs: no command is answered once N were served
    int corruptEveryNth = 0;         // garbage on the line: every Nth byte to the PC has a bit flipped
    bool adapterTooSlow = false;     // the transfer-speed test ("&5") delivers a wrong block
    bool ctsFault = false;           // the CTS line stays low whatever "&1"/"&2" ask for
    char writeStatus = '1';          // status after every track or flux write: '1', 'X', 'Y' or 'Z'
};

// One AmigaDOS sector singled out for trouble when it is read.
struct SectorFault {
    enum class Kind {
        Bad,      // data corrupted on every read
        Flaky,    // data corrupted on the first `reads` reads of its track, good afterwards
        Weak,     // a few random cells move on every read: mostly bad, now and then good
        Missing,  // sync marks destroyed: the sector is never found
        FluxOnly,  // corrupt in every track read the board decodes itself; its flux stream is clean
    };
    int cylinder = 0;
    int head = 0;  // 0 lower, 1 upper (the track number is cylinder * 2 + head)
    int sector = 0;
    Kind kind = Kind::Bad;
    int reads = 1;  // Flaky only
};

// What a write leaves on the disk, changed after the board has recorded it: the write did not
// take as the PC sent it. The sector is found by its sync and header in the recorded track,
// the same way the read faults find theirs; its data checksum still holds afterwards.
struct StoredFault {
    enum class Kind {
        Byte,    // one byte of the sector's data changed: two of its bits flipped
        Sector,  // every byte of the sector's data changed
        Track,   // the track keeps the flux it had: erases and writes do not reach it
    };
    int cylinder = 0;
    int head = 0;
    int sector = 0;  // Byte and Sector
    Kind kind = Kind::Byte;
    int writes = -1;  // the first this many writes of the track are changed; -1 every one
};

// A user who takes the disk out and puts it back (or another one in) when the PC waits for
// that: the cue is the PC polling for the disk, two disk checks ("^") in a row. One-shot.
// Timed on the wall clock, since a PC that polls sends few commands and the drive's clock
// hardly moves meanwhile.
struct DiskSwap {
    double afterSeconds = -1;  // out this long after the cue, back in this long after that; <0: off
    bool backWritable = false;  // the disk that goes back in is write enabled
};

struct DriveFaults {
    bool noDisk = false;
    bool writeProtected = false;
    int64_t removeDiskAfterCommands = -1;  // the disk is pulled once this many commands were served
    double removeDiskAtSeconds = -1;       // ... or once the drive's clock has reached this time
    DiskSwap swap;
    bool trackZeroNotFound = false;        // "." answers "#"
    int seekFailCylinder = -2;             // seeks to this cylinder fail (-1: every seek fails)
    int unerasableCylinder = -2;           // "X" and "w" leave the flux of this cylinder (-1: of every one)
    bool indexMissing = false;             // the drive gives no index pulses
    double rpm = 300.0;                    // spindle speed, e.g. 290 or 330 for a drive that is off
    double rpmJitter = 0.0;                // +- spread of each revolution, RPM
    std::vector<SectorFault> sectors;
    std::vector<StoredFault> stored;
};

// What "&6" detects: the board's wiring. A PLUS board has pins 4 and 8 swapped; which type
// the firmware is set to work as is the PLUS setting in the EEPROM (and feature bit 4).
enum class BoardWiring {
    AsConfigured,  // the wiring matches the configured type (feature bit 4)
    Classic,
    Plus,
};

struct BoardConfig {
    FirmwareSpec firmware;
    BoardWiring wiring = BoardWiring::AsConfigured;
    LinkFaults link;
    DriveFaults drive;
    bool seekReportsUnknownDisk = false;  // "=" answers "x" for the disk-present byte
    bool realtime = false;                // pace at the disk's rate and 2,000,000 bit/s
    std::string eepromFile;               // 12 bytes kept here across runs when set
};

}  // namespace sim
