#pragma once
// Reading the track under the head as MFM bytes (bit 7 first in time).
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/TrackGeometry.h"
#include "board/ArduinoLink.h"

namespace Tarvelin {

// track is 13888 bytes on a double-density link, 27776 on a high-density one; other lengths
// up to 27776 are read as far as they go. option goes to the board with the block form only.
LinkResult readCurrentTrack(ArduinoLink& link, std::span<uint8_t> track, uint8_t option);
// Expands 2-bit flux codes (four to a byte, bits 7-6 first) into MFM bits; fills all of out.
void expandFluxCodes(std::span<const uint8_t> codes, std::span<uint8_t> out);

}  // namespace Tarvelin
