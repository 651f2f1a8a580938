#pragma once
// Flux captured from the drive, turned into the AmigaDOS sectors it holds on the PC: after an
// SCP read, so that the user learns whether the capture is good, and for an ADF read whose
// track will not read cleanly through the board's own decoder.
#include <optional>
#include <span>
#include <vector>

#include "board/ArduinoLink.h"
#include "codec/SectorMap.h"
#include "codec/TrackFluxDecoder.h"
#include "imagefile/ScpWriter.h"
#include "imaging/TrackWalk.h"
#include "transfer/RotationExtractor.h"

namespace Tarvelin {

// Decodes the revolutions of one captured side as the flux converter decodes a file's track.
class CapturedFluxDecoder {
public:
    explicit CapturedFluxDecoder(bool hd);

    const TrackFluxOutcome& decode(const TrackPlace& place, std::span<const ScpRevolution> revolutions);
    // The map's record of the side last decoded.
    TrackRecord record() const;

private:
    const int sectorsPerTrack_;
    TrackFluxDecoder flux_;
    TrackFluxOutcome outcome_;
    std::vector<uint32_t> intervals_;
    std::vector<FluxRevolution> spans_;
};

// Streams the flux of the track under the head for a number of revolutions. The extractor's
// arrays are made at the first capture and serve every later one.
class FluxTrackCapture {
public:
    FluxTrackCapture(ArduinoLink& link, bool hd) : link_(link), hd_(hd) {}

    // False when the board could not give that many revolutions.
    bool capture(size_t revolutions);
    std::span<const ScpRevolution> revolutions() const { return {revolutions_.data(), stored_}; }

private:
    ArduinoLink& link_;
    const bool hd_;
    std::optional<RotationExtractor> extractor_;
    std::vector<RotationExtractor::MFMSample> revolution_;
    RotationSignature signature_;
    std::vector<ScpRevolution> revolutions_;
    size_t stored_ = 0;
};

}  // namespace Tarvelin
