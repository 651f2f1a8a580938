#include "codec/FluxSplice.h"

#include <algorithm>
#include <cmath>

#include "codec/FluxWriteEncoder.h"

namespace Tarvelin {
namespace {

constexpr uint32_t GapCellNs = 4000;  // MFM zeros at 2 us cells: a transition every 4 us
// Gap intervals always kept next to the sectors, so that the splice lands on gap even when
// the drive turns a little off the speed it was measured at.
constexpr size_t KeptGap = 8;
// Room for a drive that turns a little off the speed it was measured at.
constexpr uint64_t SpeedMarginNs = 1'000'000;
constexpr uint64_t UnitNs = 125;

uint64_t targetUnits(float rpm) {
    const uint64_t revolution = fluxRevolutionUnits(rpm);
    return revolution > FluxEndFillMaxUnits ? revolution - FluxEndFillMaxUnits : 0;
}

uint64_t writtenUnits(std::span<const uint32_t> intervals) {
    uint64_t total = 0;
    for (uint32_t ns : intervals) total += fluxWrittenUnits(ns);
    return total;
}

}  // namespace

uint64_t gapNeededNs(std::span<const uint32_t> intervals, float rpm) {
    const uint64_t total = writtenUnits(intervals), target = targetUnits(rpm);
    const uint64_t excess = total > target ? (total - target) * UnitNs : 0;
    return excess + 2 * KeptGap * GapCellNs + SpeedMarginNs;
}

std::vector<uint32_t> fittedWhole(std::span<const uint32_t> intervals, float rpm) {
    std::vector<uint32_t> out(intervals.begin(), intervals.end());
    const uint64_t target = targetUnits(rpm);
    uint64_t total = writtenUnits(out);
    if (total > target && total > 0) {
        // The same share off every interval, on the board's grid of 125 ns; what rounding leaves
        // over is carried on, so the whole comes out at the target.
        const double share = double(target) / double(total);
        double carried = 0;
        for (uint32_t& ns : out) {
            const double wanted = double(ns) * share + carried;
            ns = uint32_t(std::max(0.0, std::round(wanted / double(UnitNs)))) * uint32_t(UnitNs);
            carried = wanted - double(ns);
        }
        total = writtenUnits(out);
        for (size_t i = 0; total > target && i < out.size(); ++i) {
            if (out[i] < 2 * GapCellNs) continue;
            const unsigned before = fluxWrittenUnits(out[i]);
            out[i] -= uint32_t(UnitNs);
            total -= before - fluxWrittenUnits(out[i]);
        }
    }
    const unsigned gapUnits = fluxWrittenUnits(GapCellNs);
    for (; total + gapUnits <= target; total += gapUnits) out.push_back(GapCellNs);
    return out;
}

std::vector<uint32_t> turnedToStartAt(std::span<const uint32_t> revolution, size_t first) {
    std::vector<uint32_t> out;
    out.reserve(revolution.size());
    out.insert(out.end(), revolution.begin() + long(first), revolution.end());
    out.insert(out.end(), revolution.begin(), revolution.begin() + long(first));
    return out;
}

SplicedTrack fitAtSplice(std::span<const uint32_t> intervals, size_t headGap, size_t tailGap, float rpm) {
    SplicedTrack track;
    const uint64_t revolution = fluxRevolutionUnits(rpm);
    const uint64_t target = revolution > FluxEndFillMaxUnits ? revolution - FluxEndFillMaxUnits : 0;
    uint64_t total = 0;
    for (uint32_t ns : intervals) total += fluxWrittenUnits(ns);

    size_t first = 0, end = intervals.size();
    while (total > target && tailGap > KeptGap && end > first) {
        total -= fluxWrittenUnits(intervals[--end]);
        --tailGap;
    }
    while (total > target && headGap > KeptGap && first < end) {
        track.startNs += intervals[first];
        total -= fluxWrittenUnits(intervals[first++]);
        --headGap;
    }
    track.intervals.assign(intervals.begin() + long(first), intervals.begin() + long(end));
    const unsigned gapUnits = fluxWrittenUnits(GapCellNs);
    for (; total + gapUnits <= target; total += gapUnits) track.intervals.push_back(GapCellNs);
    return track;
}

}  // namespace Tarvelin
