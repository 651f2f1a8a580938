#include "imaging/FluxVerify.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/SectorCodec.h"
#include "transfer/TrackRead.h"

namespace Tarvelin {
namespace {

constexpr int ReadsPerTry = 10;
constexpr int TriesPerSeries = 5;

bool holdsAll(const SectorStore& store, const FluxSectors& image) {
    return std::all_of(image.sectors.begin(), image.sectors.end(),
                       [&](const FluxSector& s) { return store.holds(s.number); });
}

bool sameData(const SectorStore& store, const FluxSectors& image) {
    for (const FluxSector& expected : image.sectors) {
        const auto read = std::find_if(store.good.begin(), store.good.end(),
                                       [&](const DecodedSector& s) { return s.sectorNumber() == expected.number; });
        if (read == store.good.end() || read->data != expected.data) return false;
    }
    return true;
}

}  // namespace

FluxVerdict verifyFluxTrack(ArduinoLink& link, const TrackPlace& place, const FluxSectors& image,
                            const WriteCallback& callback, const std::function<bool()>& rewrite) {
    if (image.sectors.empty()) return FluxVerdict::NotVerified;
    auto report = [&](CallbackOperation operation, bool verifyError = false) {
        return callback ? callback(place.cylinder, place.side, verifyError, operation) : WriteResponse::Continue;
    };
    std::vector<uint8_t> track(DdTrackBytes);
    // Good sectors of earlier tries still count, as in the ADF verify; a mismatch empties them.
    SectorStore store;
    for (int tries = 0;;) {
        if (report(CallbackOperation::VerifyingCylinder) == WriteResponse::Abort) return FluxVerdict::Aborted;
        for (int read = 0; read < ReadsPerTry && !holdsAll(store, image); ++read) {
            if (read > 0 && report(CallbackOperation::ReverifyingCylinder) == WriteResponse::Abort)
                return FluxVerdict::Aborted;
            if (readCurrentTrack(link, track, 0) == LinkResult::Ok)
                findSectors(track, false, place.cylinder, place.side, store, false);
        }
        if (holdsAll(store, image)) {
            if (sameData(store, image)) return FluxVerdict::Verified;
            store.good.clear();
        }
        if (++tries >= TriesPerSeries) {
            // Nobody to ask: the track is accepted, and the job says it did not verify.
            if (!callback) return FluxVerdict::Accepted;
            switch (report(CallbackOperation::ReverifyingCylinder, true)) {
                case WriteResponse::Abort: return FluxVerdict::Aborted;
                case WriteResponse::Skip: return FluxVerdict::Accepted;
                default: tries = 0; break;
            }
        }
        if (report(CallbackOperation::RewritingCylinder) == WriteResponse::Abort) return FluxVerdict::Aborted;
        if (!rewrite()) return FluxVerdict::WriteFailed;
    }
}

}  // namespace Tarvelin
