#pragma once
// Reading a track back after a flux write and comparing its AmigaDOS sectors with those the
// image holds for it (as the converter's decoder finds them), in the manner of the ADF writer's
// verify: up to ten reads a try, five tries a series, then the callback decides. A sector
// counts only when it reads good with the image's very data: a good checksum over other data
// (an old disk under a write that did not take) is a mismatch. A track whose image holds no
// good AmigaDOS sector (copy protection, another format) cannot be checked: it is not verified.
#include <functional>
#include <span>

#include "codec/TrackGap.h"
#include "imaging/DiskImager.h"
#include "imaging/TrackWalk.h"

namespace Tarvelin {

enum class FluxVerdict {
    Verified,
    NotVerified,  // nothing in the image to compare with
    Accepted,     // a track that would not verify, skipped by the callback or with nobody to ask
    Aborted,
    WriteFailed,  // a rewrite failed; the link's lastResult says why
};

struct FluxVerifyOutcome {
    FluxVerdict verdict = FluxVerdict::NotVerified;
    int matched = 0;  // of the image's sectors, those the last try read back with their data
};

// expected: the image's good sectors of the track. rewrite erases and writes the track once
// more, false when the board fails. The first write has been made by the caller.
FluxVerifyOutcome verifyFluxTrack(ArduinoLink& link, const TrackPlace& place, std::span<const FluxSector> expected,
                                  const WriteCallback& callback, const std::function<bool()>& rewrite);

}  // namespace Tarvelin
