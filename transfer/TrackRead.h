#pragma once
// Reading the track under the head as MFM bytes (bit 7 first in time).
#include <cstddef>
#include <cstdint>

#include "base/TrackGeometry.h"
#include "board/ArduinoLink.h"

namespace Tarvelin {

// length is 13888 on a double-density link, 27776 on a high-density one.
LinkResult readCurrentTrack(ArduinoLink& link, uint8_t* buffer, size_t length, uint8_t option);
// Expands 2-bit flux codes (four to a byte, bits 7-6 first) into MFM bits.
void expandFluxCodes(const uint8_t* codes, size_t codeCount, uint8_t* out, size_t length);

}  // namespace Tarvelin
