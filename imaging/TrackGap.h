#pragma once
// Where the AmigaDOS sectors of one revolution of flux lie, and so where its track gap is: the
// stretch from the end of the last sector before the gap (the one whose header says 1 sector
// to the gap) to the preamble of the first one after it. A drive that writes the track in one
// go starts and ends there, so that is where a flux write puts its splice.
//
//   index                                                                   index
//   | ..S9|S10| gap | S0 | S1 | ... | S8 |..   (the gap anywhere, a sector across the index)
//
// The flux goes through the converter's decoder into MFM bits, one 1 per interval, so a bit
// position gives the interval that ends at or after it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/TrackGeometry.h"
#include "board/DiskSurface.h"

namespace Tarvelin {

struct FluxSector {
    int number = 0;
    int toGap = 0;             // sectors to the gap, from the header
    size_t firstInterval = 0;  // the interval that ends in the preamble's first bit
    std::array<uint8_t, SectorDataBytes> data{};
};

struct FluxSectors {
    std::vector<FluxSector> sectors;  // those with good checksums, in track order from the index
    size_t intervals = 0;             // of the revolution
    size_t bits = 0;
    std::vector<uint32_t> bitOfInterval;  // the bit where each interval's transition falls
};

// Decodes one double-density revolution of flux (ns, the first from the index) of the given
// track side.
FluxSectors decodeFluxSectors(std::span<const uint32_t> intervals, int cylinder, DiskSurface side);

// The gap in intervals: first is the first interval after the last sector, count how many
// follow before the next sector's preamble, wrapping round the index.
struct TrackGap {
    size_t first = 0;
    size_t count = 0;
};

// Empty when the revolution shows no AmigaDOS gap: no sector that tells where the gap is, or
// sectors packed too close to leave one.
std::optional<TrackGap> findTrackGap(const FluxSectors& found);

}  // namespace Tarvelin
