#pragma once
// The firmware's command loop: reads one command byte at a time from the line and answers it
// the way the board does, over the drive and disk held in BoardState.
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "sim/BoardState.h"
#include "sim/Line.h"
#include "sim/WireCodes.h"

namespace sim {

class Firmware {
public:
    Firmware(Line& line, BoardState& state);
    // Serves commands until the board is stopped.
    void run();

private:
    void serve(uint8_t command);

    // Firmware.cpp: identification and drive control.
    void answerVersion();
    void answerFeatures();
    void rewind();
    void seek(bool withStatus);
    void checkDisk();
    void checkDensity();
    void measureSpeed();
    void erase(bool fluxErase);
    void diagnostics();
    void diagnosticSub(uint8_t sub);
    void eepromRead();
    void eepromWrite();
    void refuse();

    // FirmwareTransfers.cpp: track reads, flux streams, writes.
    void readTrack();
    void stream(bool highAccuracy);
    void writeTrack(bool nibbles);
    void writeFlux();

    // Helpers.
    bool param(uint8_t& byte);
    bool readBlock(std::vector<uint8_t>& out, size_t count);
    void advance(double ns);
    uint8_t features();
    bool diskPresent();
    int trackNumber() const;
    // The flux under the head now, with the sector faults of this read (a flux stream when
    // stream is set) applied; false without a disk.
    bool trackForRead(Track& track, double& startNs, double& rpm, double& jitter, bool stream);
    void record(char command, const WrittenFlux& written, bool indexAligned, double offsetNs, char status);
    void waitForStop();
    bool stopRequested();
    void checkRemoval();
    // Takes the disk out and puts it back as the DiskSwap set up asks; before each command.
    void advanceSwap(uint8_t command);

    Line& line_;
    BoardState& state_;
    BoardConfig config_;  // snapshot taken at each command
    bool ctsAckPending_ = false;
    enum class SwapPhase { Waiting, Cued, Out };
    SwapPhase swapPhase_ = SwapPhase::Waiting;
    std::chrono::steady_clock::time_point swapDue_{};
    uint8_t previousCommand_ = 0;
    std::mt19937 rng_{12345};
};

}  // namespace sim
