#pragma once
// Writing one whole track, given as MFM bytes, and erasing it through the flux path.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "board/ArduinoLink.h"

namespace Tarvelin {

LinkResult sendTrackData(ArduinoLink& link, const uint8_t* data, size_t length, uint8_t indexAlign, bool nibbles);
LinkResult writeCurrentTrack(ArduinoLink& link, const uint8_t* data, size_t length, uint8_t indexAlign);
LinkResult writeCurrentTrackPrecomp(ArduinoLink& link, const uint8_t* data, size_t length, uint8_t indexAlign,
                                    bool usePrecomp);
LinkResult eraseTrackFlux(ArduinoLink& link);

// The two encodings, as plain functions over bytes. Each returns false when the output
// would overflow its length x 4 + 16 budget. The code form ends with its zero byte.
bool encodeHdCodes(const uint8_t* mfm, size_t length, std::vector<uint8_t>& codes);
bool encodeDdNibbles(const uint8_t* mfm, size_t length, bool usePrecomp, std::vector<uint8_t>& nibbles);

}  // namespace Tarvelin
