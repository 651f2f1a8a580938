#pragma once
// One IPF track, as the CAPS library decodes it, turned into the flux intervals that the
// board's flux write takes. Pure functions over plain data: the library calls stay in the job.
//
// The library gives the track as bit cells from the index (MSB of byte 0 first, a 1 is a flux
// transition), one timing entry per byte (1000 = the nominal 2 us cell), the write splice
// ("overlap") in bits and a list of weak areas (start and size in bits from the index).
// The cells are written from the splice once round the track, so the write can start there.
#include <cstdint>
#include <span>
#include <vector>

#include "base/DiskSurface.h"
#include "imagefile/CapsRecords.h"

namespace Tarvelin {

// Longer tracks are taken as a damaged record: a double-density revolution is about 100,000
// cells, and the flux write takes one track at a time.
inline constexpr uint32_t MaxIpfTrackBits = 1u << 18;
// A track has a handful of weak areas; the cap keeps a damaged count from costing minutes of
// marking on a long track.
inline constexpr uint32_t MaxIpfWeakAreas = 256;

struct IpfWeakArea {
    uint32_t start;  // bits from the index
    uint32_t size;   // bits
};

// A locked track as plain views of the library's buffers.
struct IpfTrackBits {
    std::span<const uint8_t> bits;      // empty: the track holds no data
    uint32_t lengthBits = 0;            // only bits inside the buffer are read
    int32_t overlap = 0;                // negative: no splice known, written from the index
    std::span<const uint32_t> timing;   // missing entries count as 1000
    uint32_t weakAreaCount = 0;
};

// The views of a track record, clipped to what the record itself says fits: no buffer, no
// length or a length beyond MaxIpfTrackBits is a track without data; no more timing entries
// are read than the track has bytes, no more than MaxIpfWeakAreas weak areas.
IpfTrackBits ipfTrackBits(const caps::CapsTrackInfoT2& record);

enum class IpfCellState : uint8_t { Empty = 0, Transition = 1, Weak = 2 };

struct IpfCell {
    uint16_t timing;  // 1000 = nominal width
    IpfCellState state;
};

// The cells from the splice once round the track, with the weak areas marked.
std::vector<IpfCell> ipfTrackCells(const IpfTrackBits& track, std::span<const IpfWeakArea> weakAreas);

enum class IpfTrackWrite {
    NoData,  // the library has no data for the track: erase its flux
    Erase,   // the track has data but no flux transitions to write: erase its flux
    Write,   // write intervals
};

struct IpfTrackFlux {
    IpfTrackWrite kind = IpfTrackWrite::NoData;
    std::vector<uint32_t> intervals;  // ns between transitions, in writing order
    uint32_t indexOffset = 0;         // ns from the index to the start of the write
    bool indexAligned = false;
};

// Cells to intervals. start is the splice position (cell 0 is the splice).
IpfTrackFlux ipfCellsToFlux(std::span<const IpfCell> cells, uint32_t start);
// The whole conversion of one track.
IpfTrackFlux ipfTrackFlux(const IpfTrackBits& track, std::span<const IpfWeakArea> weakAreas);

// The tracks of an image that are written: cylinders up to 81 at most, heads 0 and 1.
struct IpfTrackRange {
    uint32_t firstCylinder = 0;
    uint32_t lastCylinder = 0;
    uint32_t firstHead = 0;
    uint32_t lastHead = 0;
    bool empty() const { return firstCylinder > lastCylinder || firstHead > lastHead; }
};

IpfTrackRange ipfTrackRange(const caps::CapsImageInfo& info);
inline DiskSurface ipfSurface(uint32_t head) { return head == 0 ? DiskSurface::Lower : DiskSurface::Upper; }

}  // namespace Tarvelin
