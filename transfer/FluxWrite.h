#pragma once
// Writing one double-density track from flux intervals with "W" (the SCP and IPF writers).
#include "board/ArduinoLink.h"
#include "codec/FluxWriteEncoder.h"

namespace Tarvelin {

// Sets lastCommand WriteFlux and lastResult. An empty list, or one that is only noise, erases
// the track through the flux path instead (that result is returned).
LinkResult writeTrackFlux(ArduinoLink& link, const FluxWriteRequest& request);

}  // namespace Tarvelin
