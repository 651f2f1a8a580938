#include "codec/CleanFluxTrack.h"

#include <algorithm>
#include <span>

#include "codec/SectorCodec.h"

namespace Tarvelin {
namespace {

constexpr uint32_t CellNs = 2000;
// Half the gap of a track of 100000 cells (200 ms at 300 rpm) on each side: the fit to the
// drive's revolution takes or gives the difference there.
constexpr size_t TrackCells = 100000;
constexpr size_t GapBytesEachSide = (TrackCells - DdSectorsPerTrack * MfmSectorBytes * 8) / 2 / 8;
constexpr uint8_t Filler = 0xAA;
constexpr double EarlyCells = 100;

}  // namespace

std::optional<CleanFluxTrack> cleanFluxTrack(const FluxSectors& image, const TrackGap& gap, int cylinder,
                                             DiskSurface side) {
    // Every sector settled good by the decoder, and every one placed.
    if (image.good.size() != size_t(DdSectorsPerTrack) || image.sectors.size() != size_t(DdSectorsPerTrack) ||
        image.intervals.empty())
        return std::nullopt;
    // The image's order, from the first sector after its gap.
    uint64_t gapEndNs = 0;
    for (size_t i = 0; i < gap.first + gap.count; ++i) gapEndNs += image.intervals[i % image.intervals.size()];
    const uint64_t rev = image.revolutionNs;
    std::vector<const FluxSector*> order;
    for (const FluxSector& s : image.sectors) order.push_back(&s);
    // The gap's end is taken a little early: the first sector starts right at it.
    const uint64_t from = (gapEndNs + rev - uint64_t(EarlyCells * image.cellNs) % rev) % rev;
    std::sort(order.begin(), order.end(), [&](const FluxSector* a, const FluxSector* b) {
        return (a->startNs + rev - from) % rev < (b->startNs + rev - from) % rev;
    });

    std::vector<uint8_t> mfm(GapBytesEachSide, Filler);
    mfm.resize(GapBytesEachSide + size_t(DdSectorsPerTrack) * MfmSectorBytes);
    uint8_t previous = Filler;
    for (size_t k = 0; k < order.size(); ++k)
        encodeSector(cylinder, side, false, order[k]->number, order[k]->data,
                     std::span<uint8_t>(mfm).subspan(GapBytesEachSide + k * MfmSectorBytes, MfmSectorBytes), previous);
    // A 0 cell after a last 1 bit, as the encoder does before a preamble.
    mfm.push_back(previous & 1 ? 0x2A : Filler);
    mfm.resize(mfm.size() + GapBytesEachSide - 1, Filler);

    CleanFluxTrack out;
    const size_t bits = mfm.size() * 8;
    auto bit = [&](size_t i) { return (mfm[i / 8] >> (7 - i % 8)) & 1u; };
    size_t last = bits;  // the ring's last 1, before the first
    while (last > 0 && !bit(last - 1)) --last;
    uint32_t cells = uint32_t(bits - last);
    const size_t sectorsFrom = GapBytesEachSide * 8, sectorsTo = sectorsFrom + size_t(DdSectorsPerTrack) * MfmSectorBytes * 8;
    for (size_t i = 0; i < bits; ++i) {
        ++cells;
        if (!bit(i)) continue;
        out.intervals.push_back(cells * CellNs);
        cells = 0;
        if (i < sectorsFrom) ++out.headGap;
        if (i >= sectorsTo) ++out.tailGap;
    }
    // The head gap ends where the first sector starts in the image.
    const uint64_t headNs = uint64_t(double(sectorsFrom) * image.cellNs);
    out.startNs = (order.front()->startNs + rev * (headNs / rev + 1) - headNs) % rev;
    return out;
}

}  // namespace Tarvelin
