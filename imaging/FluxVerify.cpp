#include "imaging/FluxVerify.h"

#include <algorithm>
#include <vector>

#include "codec/SectorCodec.h"
#include "transfer/TrackRead.h"

namespace Tarvelin {
namespace {

constexpr int ReadsPerTry = 10;
constexpr int TriesPerSeries = 5;

const DecodedSector* goodCopy(const SectorStore& store, int number) {
    const auto read = std::find_if(store.good.begin(), store.good.end(),
                                   [&](const DecodedSector& s) { return s.sectorNumber() == number; });
    return read == store.good.end() ? nullptr : &*read;
}

bool holdsAll(const SectorStore& store, std::span<const FluxSector> expected) {
    return std::all_of(expected.begin(), expected.end(),
                       [&](const FluxSector& s) { return goodCopy(store, s.number) != nullptr; });
}

int matching(const SectorStore& store, std::span<const FluxSector> expected) {
    int matched = 0;
    for (const FluxSector& s : expected) {
        const DecodedSector* read = goodCopy(store, s.number);
        matched += read && read->data == s.data;
    }
    return matched;
}

}  // namespace

FluxVerifyOutcome verifyFluxTrack(ArduinoLink& link, const TrackPlace& place, std::span<const FluxSector> expected,
                                  const WriteCallback& callback, const std::function<bool()>& rewrite) {
    FluxVerifyOutcome out;
    if (expected.empty()) return out;
    auto report = [&](CallbackOperation operation, bool verifyError = false) {
        return callback ? callback(place.cylinder, place.side, verifyError, operation) : WriteResponse::Continue;
    };
    auto ending = [&](FluxVerdict verdict) {
        out.verdict = verdict;
        return out;
    };
    std::vector<uint8_t> track(DdTrackBytes);
    // Good sectors of earlier tries still count, as in the ADF verify; a mismatch empties them,
    // so that the copy a rewrite puts there is read instead of the stale one.
    SectorStore store;
    for (int tries = 0;;) {
        if (report(CallbackOperation::VerifyingCylinder) == WriteResponse::Abort) return ending(FluxVerdict::Aborted);
        for (int read = 0; read < ReadsPerTry && !holdsAll(store, expected); ++read) {
            if (read > 0 && report(CallbackOperation::ReverifyingCylinder) == WriteResponse::Abort)
                return ending(FluxVerdict::Aborted);
            if (readCurrentTrack(link, track, 0) == LinkResult::Ok)
                findSectors(track, false, place.cylinder, place.side, store, false);
        }
        out.matched = matching(store, expected);
        if (out.matched == int(expected.size())) return ending(FluxVerdict::Verified);
        store.clear();
        if (++tries >= TriesPerSeries) {
            // Nobody to ask: the track is accepted, and the job says it did not verify.
            if (!callback) return ending(FluxVerdict::Accepted);
            switch (report(CallbackOperation::ReverifyingCylinder, true)) {
                case WriteResponse::Abort: return ending(FluxVerdict::Aborted);
                case WriteResponse::Skip: return ending(FluxVerdict::Accepted);
                default: tries = 0; break;
            }
        }
        if (report(CallbackOperation::RewritingCylinder) == WriteResponse::Abort) return ending(FluxVerdict::Aborted);
        if (!rewrite()) return ending(FluxVerdict::WriteFailed);
    }
}

}  // namespace Tarvelin
