#pragma once
// Which parts of a volume the damaged blocks of an image hit: files and directories by their
// paths, the volume's own structures, and free space, where damage costs nothing.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "amigados/AmigaVolume.h"

namespace Tarvelin {

enum class DamageKind : uint8_t {
    Entry,          // a file, directory or link of the tree
    VolumeBlock,    // boot block, root block, bitmap, the root's directory cache
    UsedUnowned,    // the bitmap has it in use, but nothing found uses it
    OutsideVolume,  // beyond the file system (cylinders 80 and 81)
    FreeSpace,
};

struct DamagedPart {
    DamageKind kind = DamageKind::Entry;
    std::string what;    // the entry's path ("Work/readme", "Work/" for a directory) or the structure
    int entry = -1;
    std::string detail;  // "header, data blocks 3, 4 of 12"
    std::vector<uint32_t> blocks;
};

// badBlocks: block numbers of the image, in any order, repeats allowed. Entries come first in
// the tree's order, free space last.
std::vector<DamagedPart> damagedParts(const AmigaVolume& volume, std::vector<uint32_t> badBlocks);

// The blocks of an image that hold the bad-sector filler: never read, whatever a map says.
std::vector<uint32_t> fillerBlocks(std::span<const uint8_t> image);

}  // namespace Tarvelin
