#pragma once
// Writing one whole track, given as MFM bytes (bit 7 first in time), and erasing it through
// the flux path. A double-density track travels with a 16-bit length: up to 65535 bytes.
#include <cstdint>
#include <span>

#include "board/ArduinoLink.h"

namespace Tarvelin {

// The exchange itself: data goes out as given; nibbles selects "}" on a double-density link.
LinkResult sendTrackData(ArduinoLink& link, std::span<const uint8_t> data, uint8_t indexAlign, bool nibbles);
// High density: as codes; double density: the MFM bytes as they are.
LinkResult writeCurrentTrack(ArduinoLink& link, std::span<const uint8_t> mfm, uint8_t indexAlign);
// High density: as codes; double density: as nibbles, marked for precompensation when asked.
LinkResult writeCurrentTrackPrecomp(ArduinoLink& link, std::span<const uint8_t> mfm, uint8_t indexAlign,
                                    bool usePrecomp);
LinkResult eraseTrackFlux(ArduinoLink& link);

}  // namespace Tarvelin
