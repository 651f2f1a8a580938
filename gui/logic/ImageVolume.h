#pragma once
// What a disk just read holds as AmigaDOS files: its volume's name and which files and
// directories its bad, missing or never read sectors hit. An SCP image is decoded for it as a
// conversion would decode it.
#include <string>
#include <vector>

#include "codec/SectorMap.h"

namespace Tarvelin {

struct ImageLook {
    std::string volume;            // empty when the image holds no readable AmigaDOS volume
    bool dos = false;              // an AmigaDOS disk, its volume read or not
    std::vector<std::string> hit;  // paths (a directory's ending in "/"), then what else was hit (partsHit)
};

// map: the ADF read's sector map (an SCP image brings its own). False when the image cannot be
// read or decoded.
bool lookAtReadImage(const std::wstring& name, bool scp, const SectorMap& map, ImageLook& look);

}  // namespace Tarvelin
