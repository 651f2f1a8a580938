#pragma once
// The sector map as a picture: a grid of cylinders across and sectors down, one square of 8
// pixels per sector in its kind's colour and mark (codec/SectorMapLegend.h), 2 pixels apart,
// with its title, the cylinder numbers and a legend that counts each kind.
// A name ending in .svg gets SVG, any other name PNG.
#include <string>

#include "codec/SectorMap.h"

namespace Tarvelin {

// False when the file cannot be written; an existing file is replaced only by a whole picture.
bool writeMapPicture(const std::wstring& fileName, const SectorMap& map, const std::string& title,
                     std::string* reason = nullptr);

}  // namespace Tarvelin
