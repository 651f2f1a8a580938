#include "imaging/FluxReadOutcome.h"

namespace Tarvelin {

bool fluxTrackDamaged(const TrackRecord& track, int sectorsPerTrack) {
    if (!track.done) return false;
    bool holdsSectors = false;
    bool notAllGood = false;
    for (int n = 0; n < sectorsPerTrack; ++n) {
        const SectorState state = track.sectors[size_t(n)];
        holdsSectors |= state == SectorState::Good || state == SectorState::BadChecksum;
        notAllGood |= state != SectorState::Good;
    }
    return holdsSectors && notAllGood;
}

std::vector<int> damagedFluxTracks(const SectorMap& decoded) {
    std::vector<int> tracks;
    for (int t = 0; t < decoded.trackCount(); ++t)
        if (fluxTrackDamaged(decoded.track(t), decoded.sectorsPerTrack())) tracks.push_back(t);
    return tracks;
}

ReadDiskResult fluxReadResult(ReadDiskResult capture, const SectorMap& decoded) {
    if (capture != ReadDiskResult::Success) return capture;
    return damagedFluxTracks(decoded).empty() ? capture : ReadDiskResult::PartialSuccess;
}

}  // namespace Tarvelin
