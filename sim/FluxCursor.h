#pragma once
// The flux under the head as the disk turns: one interval at a time, in real nanoseconds,
// wrapping round at the index for as long as the caller keeps asking.
#include <cstdint>
#include <random>
#include <vector>

#include "sim/Disk.h"

namespace sim {

class FluxCursor {
public:
    struct Step {
        double ns;        // real time since the previous step
        bool transition;  // false: a revolution without any flux reached the index
        bool index;       // the index pulse passed during this interval
    };

    // startNs: where the head is, in track time from the index. rpm: the spindle's speed now;
    // jitter: +- RPM spread, drawn anew for every revolution.
    FluxCursor(const Track& track, double startNs, double rpm, double jitter, uint32_t seed);

    Step next();
    // Real time consumed so far.
    double elapsedNs() const { return elapsed_; }

private:
    void drawScale();

    const Track& track_;
    std::vector<uint64_t> positions_;  // cumulative positions of the transitions
    size_t nextIndex_ = 0;
    double position_;  // track time
    double rpm_;
    double jitter_;
    double scale_ = 1.0;  // real ns per track ns
    double elapsed_ = 0;
    std::mt19937 rng_;
};

}  // namespace sim
