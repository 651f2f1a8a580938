#pragma once
// One revolution of flux laid out for a write that starts and ends in the track gap.
//
//   revolution (from the index):  | a a a | S S S ... S S | g g g g | b b |
//                                                           ^ splice
//   written:                      g g | b b | a a a | S S ... S S | g g
//                                 head gap                         tail gap
//
// The board writes from the splice for one revolution of the drive, which is never exactly
// what the image holds: the difference is taken from the tail of the gap (then from its head,
// the write starting that much later) or given to it as more 4 us gap cells, so every interval
// outside the gap is written as the image has it. The time the flux write adds after the last
// transition to fill its last group is kept inside the revolution too.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Tarvelin {

struct SplicedTrack {
    std::vector<uint32_t> intervals;  // in writing order
    uint64_t startNs = 0;             // where the first one begins, in the image's own time
};

// intervals in writing order, the splice before the first; the first headGap and the last
// tailGap of them are gap. The written length aims at one revolution at rpm.
SplicedTrack fitAtSplice(std::span<const uint32_t> intervals, size_t headGap, size_t tailGap, float rpm);

// How long a gap the splice needs for these intervals at rpm: what the track holds beyond one
// revolution, and the gap always kept next to the sectors on both sides.
uint64_t gapNeededNs(std::span<const uint32_t> intervals, float rpm);

// A track without a gap to splice in, fitted to one revolution at rpm as a whole: a longer one
// squeezed, every interval by the same share (as a drive that turns faster would read it), a
// shorter one given 4 us gap cells at its end. Every transition is kept.
std::vector<uint32_t> fittedWhole(std::span<const uint32_t> intervals, float rpm);

// The intervals of a revolution from the index, turned to start at interval `first`.
std::vector<uint32_t> turnedToStartAt(std::span<const uint32_t> revolution, size_t first);

}  // namespace Tarvelin
