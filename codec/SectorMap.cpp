/*
 * Tallies sector states per track and over the whole disk, and turns a track and sector into a
 * position in the image, where track order, then sector order, gives the block number.
 */
#include "codec/SectorMap.h"

#include "base/BadSectorFiller.h"

namespace Tarvelin {

// Slots from sectorsPerTrack up are left out; they stay NotRead and would inflate that count.
SectorTotals TrackRecord::totals(int sectorsPerTrack) const {
    SectorTotals t;
    for (int n = 0; n < sectorsPerTrack; ++n) {
        switch (sectors[size_t(n)]) {
            case SectorState::Good: ++t.good; break;
            case SectorState::BadChecksum: ++t.bad; break;
            case SectorState::Missing: ++t.missing; break;
            case SectorState::NotRead: ++t.notRead; break;
        }
    }
    return t;
}

// Value-initialised records start every sector as NotRead, the enum's zero.
SectorMap::SectorMap(bool hd, int cylinders) : hd_(hd), cylinders_(cylinders), tracks_(size_t(cylinders) * DiskHeads) {}

SectorTotals SectorMap::totals() const {
    SectorTotals sum;
    for (const TrackRecord& track : tracks_) {
        const SectorTotals t = track.totals(sectorsPerTrack());
        sum.good += t.good;
        sum.bad += t.bad;
        sum.missing += t.missing;
        sum.notRead += t.notRead;
    }
    return sum;
}

// The result is in ascending order: with 11 sectors per track, track 2, sector 3 gives 2 * 11 + 3
// = 25.
std::vector<uint32_t> sectorsNotGood(const SectorMap& map) {
    std::vector<uint32_t> sectors;
    for (int t = 0; t < map.trackCount(); ++t)
        for (int n = 0; n < map.sectorsPerTrack(); ++n)
            if (map.track(t).sectors[size_t(n)] != SectorState::Good) sectors.push_back(uint32_t(t * map.sectorsPerTrack() + n));
    return sectors;
}

void fillMissingSectors(std::span<uint8_t> adf, const SectorMap& map) {
    const size_t sectors = size_t(map.sectorsPerTrack());
    for (int t = 0; t < map.trackCount(); ++t)
        for (size_t n = 0; n < sectors; ++n) {
            const size_t at = (size_t(t) * sectors + n) * SectorDataBytes;
            // Bad-checksum sectors keep their decoded data; a sector not wholly inside adf is
            // skipped.
            if (map.track(t).sectors[n] == SectorState::Missing && at + SectorDataBytes <= adf.size())
                fillBadSector(adf.subspan(at, SectorDataBytes));
        }
}

}  // namespace Tarvelin
