/*
 * Builds the sector map of a disk read and merges in what an earlier read saved. beginTrack seeds
 * a track's store with the earlier good sectors, noteReads rebuilds a provisional record from that
 * store between attempts, and endTrack turns the final list into the map's entry, changing sectors
 * in place where it restores or fills one. Tracks beyond the map are ignored when the map is
 * written.
 */
#include "imaging/AdfReadRecord.h"

#include <algorithm>

namespace Tarvelin {
namespace {

constexpr uint8_t AmigaFormatByte = 0xFF;  // every sector the finder files has it; a zero fill has 0

DecodedSector knownSector(const TrackPlace& place, int sector, int sectorsPerTrack, const uint8_t* data) {
    DecodedSector known;
    // The last byte counts down to the end of the track: sector 3 of 11 gets 8.
    known.header = {AmigaFormatByte, uint8_t(place.trackNumber()), uint8_t(sector), uint8_t(sectorsPerTrack - sector)};
    std::copy_n(data, SectorDataBytes, known.data.begin());
    return known;  // both checksums 0: good
}

}  // namespace

SectorState stateOf(const DecodedSector& sector) {
    // Tested before the checksums, because a zero-filled entry has two equal ones and would pass
    // as good.
    if (sector.header[0] != AmigaFormatByte) return SectorState::Missing;
    return sector.dataChecksum == sector.dataChecksumCalculated ? SectorState::Good : SectorState::BadChecksum;
}

AdfReadRecord::AdfReadRecord(bool hd, int cylinders, const EarlierRead* earlier)
    : map_(hd, cylinders), earlier_(earlier) {
    // earlierData() checks no bounds, so an earlier image shorter than its map, or of the other
    // density, is dropped here and the read goes on without it.
    if (earlier_ && (earlier_->map.hd() != hd ||
                     earlier_->image.size() < size_t(earlier_->map.trackCount()) * geometryFor(hd).adfTrackBytes))
        earlier_ = nullptr;
}

const uint8_t* AdfReadRecord::earlierData(int track, int sector) const {
    return earlier_->image.data() + (size_t(track) * size_t(map_.sectorsPerTrack()) + size_t(sector)) * SectorDataBytes;
}

void AdfReadRecord::beginTrack(const TrackPlace& place, SectorStore& store) const {
    const int t = place.trackNumber();
    if (!earlier_ || t >= earlier_->map.trackCount()) return;
    const TrackRecord& before = earlier_->map.track(t);
    // A sector holding the filler was never read, whatever the earlier report says.
    for (int n = 0; n < map_.sectorsPerTrack(); ++n)
        if (before.sectors[size_t(n)] == SectorState::Good &&
            !holdsBadSectorFiller(std::span<const uint8_t>(earlierData(t, n), SectorDataBytes)))
            store.good.push_back(knownSector(place, n, map_.sectorsPerTrack(), earlierData(t, n)));
}

void AdfReadRecord::endTrack(const TrackPlace& place, std::vector<DecodedSector>& sectors, int reads,
                             uint32_t fromFlux) {
    // Cleared even for a track the map does not cover, or the record from noteReads would outlive
    // it.
    underWay_.track = -1;
    if (!covers(place)) return;
    const int t = place.trackNumber();
    TrackRecord& record = map_.track(t);
    record.done = true;
    record.retries = std::max(0, reads - 1);
    const bool earlierHasTrack = earlier_ && t < earlier_->map.trackCount();
    for (DecodedSector& sector : sectors) {
        const int n = sector.sectorNumber();
        if (n >= map_.sectorsPerTrack()) continue;
        SectorState state = stateOf(sector);
        if (state == SectorState::Missing && earlierHasTrack &&
            earlier_->map.track(t).sectors[size_t(n)] == SectorState::BadChecksum) {
            sector = knownSector(place, n, map_.sectorsPerTrack(), earlierData(t, n));
            // knownSector left both checksums 0, which stateOf would call good; 1 against 0 makes
            // them differ.
            sector.dataChecksumCalculated = 1;  // still a bad copy
            state = SectorState::BadChecksum;
        }
        if (state == SectorState::Missing && fill_ == MissingFill::BadSectorFiller) fillBadSector(sector.data);
        record.sectors[size_t(n)] = state;
        // reads counts for the whole track, so after three reads a good sector found on the first
        // is Retried too, unless its fromFlux bit is set.
        record.origins[size_t(n)] = state != SectorState::Good ? SectorOrigin::None
                                    : (fromFlux >> n) & 1u    ? SectorOrigin::Flux
                                    : reads <= 1              ? SectorOrigin::Clean
                                                              : SectorOrigin::Retried;
    }
}

void AdfReadRecord::noteReads(const TrackPlace& place, const SectorStore& store) {
    underWay_.track = place.trackNumber();
    TrackRecord& record = underWay_.record;
    record = {};
    // The loop below overwrites this from the good list, so a sector with bad candidates left over
    // still ends as Good.
    for (int n = 0; n < map_.sectorsPerTrack(); ++n)
        record.sectors[size_t(n)] = store.candidates[size_t(n)].empty() ? SectorState::Missing : SectorState::BadChecksum;
    for (const DecodedSector& sector : store.good)
        if (sector.sectorNumber() < map_.sectorsPerTrack()) record.sectors[size_t(sector.sectorNumber())] = stateOf(sector);
}

void AdfReadRecord::recordTrack(const TrackPlace& place, const TrackRecord& record) {
    if (covers(place)) map_.track(place.trackNumber()) = record;
}

}  // namespace Tarvelin
