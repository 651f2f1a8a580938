/*
 * Captures flux from the drive as SCP revolutions and decodes such revolutions into sectors.
 * FluxTrackCapture fills its revolutions from the board's stream; CapturedFluxDecoder turns their
 * tick values into nanosecond intervals, hands them to the track decoder and keeps the outcome,
 * which record then copies for the map.
 */
#include "imaging/CapturedFlux.h"

#include <algorithm>
#include <climits>

#include "imaging/RevolutionToScp.h"
#include "transfer/FluxCapture.h"

namespace Tarvelin {
namespace {

constexpr int StreamCalls = 2;  // one stream and one more when it fails

}  // namespace

CapturedFluxDecoder::CapturedFluxDecoder(bool hd) : sectorsPerTrack_(geometryFor(hd).sectorsPerTrack), flux_(hd) {}

const TrackFluxOutcome& CapturedFluxDecoder::decode(const TrackPlace& place,
                                                    std::span<const ScpRevolution> revolutions) {
    intervals_.clear();
    // Spans are made only after all intervals are stored, because a growing vector may move its
    // data.
    std::vector<size_t> ends;
    for (const ScpRevolution& r : revolutions) {
        uint64_t carry = 0;
        for (uint16_t value : r.values) {
            if (value == 0) {
                carry += ScpValueCarry;
                continue;
            }
            // A value of 0 adds a carry of 65536 ticks to the next one: 0, 100 gives 65636 ticks
            // of 25 ns, or 1640900 ns. Longer times stop at UINT32_MAX.
            intervals_.push_back(uint32_t(std::min<uint64_t>((carry + value) * ScpBaseTickNs, UINT32_MAX)));
            carry = 0;
        }
        ends.push_back(intervals_.size());
    }
    spans_.clear();
    size_t from = 0;
    for (size_t end : ends) {
        // A capture keeps no time after a revolution's last transition: no duration.
        spans_.push_back({std::span<const uint32_t>(intervals_).subspan(from, end - from), 0});
        from = end;
    }
    flux_.decode(spans_, place.cylinder, place.side, outcome_);
    return outcome_;
}

TrackRecord CapturedFluxDecoder::record() const {
    TrackRecord track;
    track.done = true;
    for (int n = 0; n < sectorsPerTrack_; ++n) {
        track.sectors[size_t(n)] = outcome_.states[size_t(n)];
        track.origins[size_t(n)] = outcome_.origins[size_t(n)];
    }
    return track;
}

bool FluxTrackCapture::capture(size_t revolutions) {
    if (!extractor_) {
        extractor_.emplace();
        revolution_.resize(RotationExtractor::RevolutionRecords);
    }
    // Only grows, to reuse the buffers; stored_ says how many entries are valid.
    revolutions_.resize(std::max(revolutions_.size(), revolutions));
    stored_ = 0;
    const RevolutionCallback onRevolution = [&](std::span<const RotationExtractor::MFMSample> r, size_t bits) {
        if (stored_ >= revolutions) return false;
        revolutionToScp(r, bits, hd_, revolutions_[stored_++]);
        return stored_ < revolutions;
    };
    signature_.set = false;
    // A second stream keeps what the first stored: with 3 wanted and 2 stored, it adds one. The
    // count alone decides success.
    for (int call = 0; call < StreamCalls && stored_ < revolutions; ++call)
        readFluxStream(link_, *extractor_, revolution_, signature_, onRevolution);
    return stored_ == revolutions;
}

}  // namespace Tarvelin
