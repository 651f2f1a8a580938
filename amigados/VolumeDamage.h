#pragma once
// Which parts of a volume the damaged blocks of an image hit: files and directories by their
// paths, the volume's own structures, and free space, where damage costs nothing. A block is
// free space only when a readable bitmap says so (one marked up to date, or one of a volume
// whose every directory was read) and nothing found uses it; a block nothing found uses that no
// such bitmap calls free is of unknown use, and may have been a file's.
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
    Unknown,        // nothing found uses it, and no readable bitmap says it is free
};

struct DamagedPart {
    DamageKind kind = DamageKind::Entry;
    std::string what;    // the entry's path ("Work/readme", "Work/" for a directory) or the structure
    int entry = -1;
    std::string detail;  // "header, data blocks 3, 4 of 12"
    std::vector<uint32_t> blocks;
};

// badBlocks: block numbers of the image, in any order, repeats allowed. Entries come first in
// the tree's order, then the volume's structures, blocks of unknown use, and free space last.
std::vector<DamagedPart> damagedParts(const AmigaVolume& volume, std::vector<uint32_t> badBlocks);

// Why the damage may have hit files or directories that parts does not name ("the root block
// cannot be read, ..."), or "" when every one it hit is among them.
std::string whyFilesMayBeLost(const AmigaVolume& volume, const std::vector<DamagedPart>& parts);

// A short name of a part for lists: the entry's path, "the root block", "blocks of unknown use".
std::string shortName(const DamagedPart& part);

// The blocks of an image that hold the bad-sector filler: never read, whatever a map says.
std::vector<uint32_t> fillerBlocks(std::span<const uint8_t> image);

}  // namespace Tarvelin
