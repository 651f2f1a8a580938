#pragma once
// The firmware's command loop: reads one command byte at a time from the line and answers it
// the way the board does, over the drive and disk held in BoardState.
#include "sim/BoardState.h"
#include "sim/Line.h"

namespace sim {

class Firmware {
public:
    Firmware(Line& line, BoardState& state) : line_(line), state_(state) {}
    // Serves commands until the board is stopped.
    void run();

private:
    void serve(uint8_t command);
    void answerVersion();
    void answerFeatures();
    void refuse();

    Line& line_;
    BoardState& state_;
    BoardConfig config_;  // snapshot taken at each command
};

}  // namespace sim
