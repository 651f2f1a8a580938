/*
 * Turns one revolution of flux into MFM bits, picks out the sectors that decode, and works out
 * from their positions and gap counts which intervals make up the track gap. decodeFluxSectors
 * treats the bits as a ring, so a sector lying across the index is found like the others.
 * findTrackGap needs that result unchanged, because sector positions are kept as interval numbers
 * that lead back to bits through bitOfInterval.
 */
#include "imaging/TrackGap.h"

#include <algorithm>

#include "imaging/FluxDecoder.h"
#include "imaging/SectorCodec.h"

namespace Tarvelin {
namespace {

constexpr uint32_t SyncPair = 0x44894489;
constexpr size_t PreambleAndSyncBits = 64;
constexpr size_t SectorBits = MfmSectorBytes * 8;
// Less than this between the sectors is no room for a splice.
constexpr size_t ShortestGapBits = 256;

class BitRing {
public:
    BitRing(const std::vector<uint8_t>& mfm, size_t bits) : mfm_(mfm), bits_(bits) {}
    unsigned at(size_t i) const {
        i %= bits_;
        return (mfm_[i / 8] >> (7 - i % 8)) & 1u;
    }

private:
    const std::vector<uint8_t>& mfm_;
    size_t bits_;
};

size_t intervalAt(const FluxSectors& found, size_t bit) {
    const auto& ends = found.bitOfInterval;
    // The first transition at or after the bit ends the interval that covers it: with transitions
    // at 3, 7 and 10, bit 4 gives interval 1. A bit past the last transition belongs to interval
    // 0, across the index.
    const auto it = std::lower_bound(ends.begin(), ends.end(), uint32_t(bit % found.bits));
    return it == ends.end() ? 0 : size_t(it - ends.begin());
}

}  // namespace

FluxSectors decodeFluxSectors(std::span<const uint32_t> intervals, int cylinder, DiskSurface side) {
    FluxSectors found;
    std::vector<uint8_t> mfm;
    found.bits = fluxToMfm(intervals, DdCellNs, mfm);
    found.intervals = intervals.size();
    if (found.bits < SectorBits) return found;
    const BitRing ring(mfm, found.bits);
    found.bitOfInterval.reserve(intervals.size());
    for (size_t i = 0; i < found.bits; ++i)
        if (ring.at(i)) found.bitOfInterval.push_back(uint32_t(i));

    std::vector<uint8_t> raw(MfmSectorBytes);
    uint32_t window = 0;
    // Runs on past the end so that each start from 0 to bits - 1 is tried once. A sync pair seen
    // before 64 bits have gone by is skipped here and met again after the wrap, with its preamble
    // before it.
    for (size_t end = 0; end + 1 < found.bits + PreambleAndSyncBits; ++end) {
        window = window << 1 | ring.at(end);
        if (window != SyncPair || end + 1 < PreambleAndSyncBits) continue;
        const size_t start = end + 1 - PreambleAndSyncBits;
        for (size_t k = 0; k < raw.size(); ++k) {
            unsigned byte = 0;
            for (size_t j = 0; j < 8; ++j) byte = byte << 1 | ring.at(start + 8 * k + j);
            raw[k] = uint8_t(byte);
        }
        SectorStore one;
        int number = -1;
        if (!decodeSector(raw, cylinder, side, false, one, false, number) || one.good.empty()) continue;
        FluxSector sector;
        sector.number = number;
        sector.toGap = one.good.front().header[3];
        sector.firstInterval = intervalAt(found, start);
        sector.data = one.good.front().data;
        found.sectors.push_back(sector);
    }
    return found;
}

std::optional<TrackGap> findTrackGap(const FluxSectors& found) {
    if (found.sectors.empty() || found.intervals == 0) return std::nullopt;
    const size_t bits = found.bits;
    auto startBit = [&](const FluxSector& s) { return size_t(found.bitOfInterval[s.firstInterval]); };
    // A header value above the sector count would make the unsigned subtraction for missing wrap.
    auto told = [](const FluxSector& s) { return s.toGap >= 1 && s.toGap <= DdSectorsPerTrack; };

    // The sector nearest before the gap says where the gap begins, the nearest after it where
    // it ends; sectors missing between them take their whole length.
    const FluxSector* before = nullptr;
    for (const FluxSector& s : found.sectors)
        if (told(s) && (!before || s.toGap < before->toGap)) before = &s;
    if (!before) return std::nullopt;
    const size_t gapStart = (startBit(*before) + SectorBits * size_t(before->toGap)) % bits;
    const FluxSector* after = nullptr;
    size_t afterDistance = 0;
    for (const FluxSector& s : found.sectors) {
        if (!told(s)) continue;
        const size_t distance = (startBit(s) + bits - gapStart) % bits;
        if (!after || distance < afterDistance) {
            after = &s;
            afterDistance = distance;
        }
    }
    // With 11 sectors a track, a nearest sector that says 9 has two lost ones between the gap and
    // itself. If only one sector was found, it serves as both before and after.
    const size_t missing = SectorBits * size_t(DdSectorsPerTrack - after->toGap);
    if (afterDistance < missing + ShortestGapBits) return std::nullopt;
    const size_t gapEnd = gapStart + afterDistance - missing;

    TrackGap gap;
    gap.first = intervalAt(found, gapStart);
    const size_t end = intervalAt(found, gapEnd);
    // Counts across the index: first 900, end 20 and 1000 intervals give 120.
    gap.count = (end + found.intervals - gap.first) % found.intervals;
    if (gap.count == 0) return std::nullopt;
    return gap;
}

}  // namespace Tarvelin
