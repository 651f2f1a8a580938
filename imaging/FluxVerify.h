#pragma once
// Reading a track back after a flux write and comparing its AmigaDOS sectors with those the
// image's own flux holds, in the manner of the ADF writer's verify: up to ten reads a try, five
// tries a series, then the callback decides. A track whose image flux holds no AmigaDOS
// sectors (copy protection, another format) cannot be checked this way: it is not verified.
#include <functional>

#include "imaging/DiskImager.h"
#include "imaging/TrackGap.h"
#include "imaging/TrackWalk.h"

namespace Tarvelin {

enum class FluxVerdict {
    Verified,
    NotVerified,  // nothing in the image to compare with
    Accepted,     // the callback skipped a track that would not verify
    Aborted,
    WriteFailed,  // a rewrite failed; the link's lastResult says why
};

// rewrite erases and writes the track once more, false when the board fails. The first write
// has been made by the caller.
FluxVerdict verifyFluxTrack(ArduinoLink& link, const TrackPlace& place, const FluxSectors& image,
                            const WriteCallback& callback, const std::function<bool()>& rewrite);

}  // namespace Tarvelin
