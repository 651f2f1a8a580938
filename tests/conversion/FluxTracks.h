#pragma once
// Flux made from MFM bytes, as a drive of a given speed and precision would give it back: for
// the flux decoder's tests and the conversion benchmark.
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "codec/AdfTrackImage.h"
#include "codec/SectorCodec.h"

namespace Tarvelin::testing {

struct DriveModel {
    double speed = 1.0;          // cell length as a share of the nominal one
    double wobble = 0.0;         // +- share, as a sine ...
    double wobbleCells = 50000;  // ... over this many cells
    double jitterNs = 0.0;       // each transition moved by up to +- this much, uniformly
    uint32_t seed = 1;
};

// The flux intervals (ns) of the bits of mfm at nominal cell length cellNs.
inline std::vector<uint32_t> fluxOf(const std::vector<uint8_t>& mfm, double cellNs, const DriveModel& drive) {
    std::mt19937 random(drive.seed);
    std::uniform_real_distribution<double> jitter(-drive.jitterNs, drive.jitterNs);
    std::vector<uint32_t> intervals;
    double clock = 0, last = 0;
    const double pi = std::acos(-1.0);
    for (size_t i = 0; i < mfm.size() * 8; ++i) {
        const double share = drive.speed * (1.0 + drive.wobble * std::sin(2 * pi * double(i) / drive.wobbleCells));
        clock += cellNs * share;
        if (((mfm[i / 8] >> (7 - i % 8)) & 1) == 0) continue;
        const double at = clock + (drive.jitterNs > 0 ? jitter(random) : 0.0);
        intervals.push_back(uint32_t(std::lround(at - last)));
        last = at;
    }
    return intervals;
}

// A track of every sector in order with pseudo-random data, as the ADF writer lays it out.
inline std::vector<uint8_t> writtenTrack(int cylinder, DiskSurface side, bool hd, uint32_t seed = 7) {
    const size_t sectors = hd ? HdSectorsPerTrack : DdSectorsPerTrack;
    std::vector<uint8_t> data(sectors * SectorDataBytes);
    std::mt19937 random(seed);
    for (auto& b : data) b = uint8_t(random());
    AdfTrackImage image(hd);
    image.build(cylinder, side, data);
    return {image.bytes().begin(), image.bytes().end()};
}

// Revolutions of a disk that turns `revolutions` times under the head, holding the first
// `bits` bits of mfm, the index at bit `startBit`: tick values, each interval in the revolution
// it ends in, the first measured from the index.
inline std::vector<std::vector<uint16_t>> turningDisk(const std::vector<uint8_t>& mfm, size_t bits, size_t startBit,
                                                      int revolutions, uint32_t cellTicks) {
    std::vector<std::vector<uint16_t>> out(static_cast<size_t>(revolutions));
    uint32_t cells = 0;
    for (size_t r = 0; r < out.size(); ++r) {
        for (size_t k = 0; k < bits; ++k) {
            const size_t bit = (startBit + k) % bits;
            ++cells;
            if (((mfm[bit / 8] >> (7 - bit % 8)) & 1) == 0) continue;
            out[r].push_back(uint16_t(cells * cellTicks));
            cells = 0;
        }
    }
    return out;
}

}  // namespace Tarvelin::testing
