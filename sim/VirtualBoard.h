#pragma once
// The virtual board: the firmware's end of the wire over a pseudo-terminal, with a simulated
// drive and disk. An independent implementation: it never uses the core's code.
//
// This header is the in-process API that tests use. It is a first outline; the sim's own
// owner grows it (keep the names below stable, others build on them).
#include <cstdint>
#include <memory>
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
};

// Switches for the connection's edge cases.
struct LinkFaults {
    std::string noiseBeforeVersion;  // bytes sent before "1Vx.y" in answer to "?"
    std::string versionOverride;     // replaces the 4-byte version text, e.g. "V0.9" or "V1-9"
    bool silent = false;             // never answers anything
    bool streamGarbage = false;      // answers "?" with an endless run of stray bytes
};

struct BoardConfig {
    FirmwareSpec firmware;
    LinkFaults link;
};

struct WireLogEntry {
    double timeSeconds;     // since the board started
    bool fromPc;            // direction
    std::vector<uint8_t> bytes;
};

class VirtualBoard {
public:
    explicit VirtualBoard(BoardConfig config = {});
    ~VirtualBoard();
    VirtualBoard(const VirtualBoard&) = delete;
    VirtualBoard& operator=(const VirtualBoard&) = delete;

    // Opens a pseudo-terminal and serves it on a thread of its own.
    bool start(std::string* error = nullptr);
    void stop();
    // The path the PC side opens, e.g. /dev/pts/7.
    std::string devicePath() const;

    std::vector<WireLogEntry> wireLog() const;
    // Every byte the PC sent so far, in order.
    std::vector<uint8_t> bytesFromPc() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim
