#pragma once
// What a sector that could not be read may hold in an image instead of zeros: a text that
// other tools also write there and recognise, so anyone looking at the image sees where data
// is missing. 16 bytes, repeated 32 times over the sector's 512.
#include <cstdint>
#include <span>
#include <string_view>

#include "base/TrackGeometry.h"

namespace Tarvelin {

inline constexpr std::string_view BadSectorFillerText = "-=[BAD SECTOR]=-";

// What an image gets where a sector was never found: zeros, as always, or the filler.
enum class MissingFill { Zeros, BadSectorFiller };

inline void fillBadSector(std::span<uint8_t> sector) {
    for (size_t at = 0; at < sector.size(); ++at) sector[at] = uint8_t(BadSectorFillerText[at % BadSectorFillerText.size()]);
}

inline bool holdsBadSectorFiller(std::span<const uint8_t> sector) {
    if (sector.size() != SectorDataBytes) return false;
    for (size_t at = 0; at < sector.size(); ++at)
        if (sector[at] != uint8_t(BadSectorFillerText[at % BadSectorFillerText.size()])) return false;
    return true;
}

}  // namespace Tarvelin
