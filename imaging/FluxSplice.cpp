#include "imaging/FluxSplice.h"

#include "transfer/FluxWriteEncoder.h"

namespace Tarvelin {
namespace {

constexpr uint32_t GapCellNs = 4000;  // MFM zeros at 2 us cells: a transition every 4 us
// Gap intervals always kept next to the sectors, so that the splice lands on gap even when
// the drive turns a little off the speed it was measured at.
constexpr size_t KeptGap = 8;

}  // namespace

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
