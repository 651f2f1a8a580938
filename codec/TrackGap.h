#pragma once
// Where the AmigaDOS sectors of one revolution of flux lie, and so where its track gap is: the
// stretch between the end of one sector and the start of the next that no sector fills. A
// drive that writes the track in one go starts and ends there, so that is where a flux write
// puts its splice.
//
//   index                                                                   index
//   | ..S9|S10| gap | S0 | S1 | ... | S8 |..   (the gap anywhere, a sector across the index)
//
// Which sectors the revolution holds, and their data, is what the converter's decoder
// (codec/TrackFluxDecoder.h) finds in it. Their places are then taken with the same clocks in
// the same order, the quick one first, until every sector is placed: a sector the decoder
// settled as good by a copy with its data, any other by a copy whose checksums pass. The gap is found from those places alone: the
// sectors-to-gap counts of the headers are not trusted (some disks say 11 in every header).
// Between two sectors that do not follow each other lie whole sectors the flux does not give
// (8704 cells each) and maybe the gap; where both are there, the gap is the stretch that holds
// a transition every 4 us.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/DiskSurface.h"
#include "base/TrackGeometry.h"

namespace Tarvelin {

struct FluxSector {
    int number = 0;
    size_t firstInterval = 0;  // the interval that ends in the preamble's first bit
    uint64_t startNs = 0;      // where the sector starts, from the start of the revolution
    std::array<uint8_t, SectorDataBytes> data{};
};

struct FluxSectors {
    std::vector<FluxSector> good;     // every sector the decoder found good, by number (not placed)
    std::vector<FluxSector> sectors;  // the sectors placed, in track order from the start
    std::vector<uint32_t> intervals;  // of the revolution, the first joined across the index
    uint64_t revolutionNs = 0;
    uint64_t joinedNs = 0;  // added to the first interval: the time before the index it began at
    double cellNs = 2000;  // as the flux gives it
    bool anySector = false;  // some copy of a sector of this track side was seen, good or bad
};

// Decodes one double-density revolution of flux (ns, the first from the index or the splice)
// of the given track side. durationNs is the revolution's length when it is known (the time
// from the last transition round to the first is then joined onto the first), else 0.
FluxSectors decodeFluxSectors(std::span<const uint32_t> intervals, uint64_t durationNs, int cylinder,
                              DiskSurface side);

// The gap in intervals: first is the first interval after the last sector, count how many
// follow before the next sector's preamble, wrapping round the end.
struct TrackGap {
    size_t first = 0;
    size_t count = 0;
};

// Empty when the revolution shows no AmigaDOS gap of at least leastNs: no sector placed, or
// sectors packed too close to leave room for the splice.
std::optional<TrackGap> findTrackGap(const FluxSectors& found, uint64_t leastNs = 0);

}  // namespace Tarvelin
