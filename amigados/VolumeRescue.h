#pragma once
// Every file of a volume that can be saved, with what of it could not be: image bytes and the
// blocks known damaged in, a tree of entries with their bytes and states out (no I/O).
//
// The directory tree is the volume reader's. Each file's bytes come from FileData (sound blocks
// in place, lost ones filled and told). Beside the tree, every block no directory reached is
// looked at for a header that holds: such entries are files and directories the tree lost (a
// root, a directory block or a hash chain gone) and go to lost+found, or, when a readable bitmap
// has their header block free, deleted ones, kept only when asked. A directory found that way
// brings what it holds, so an entry is listed once however it was reached.
//
// Nothing is trusted beyond what the disk can hold: block lists and chains are followed only
// through blocks nobody took yet, directories no deeper than the reader goes, and the bytes of
// all files together (hard links' copies too) stay within four times the disk's size.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "amigados/AmigaVolume.h"
#include "amigados/FileData.h"
#include "base/BadSectorFiller.h"

namespace Tarvelin {

enum class FoundBy : uint8_t {
    Directory,     // the volume's tree
    LostAndFound,  // a header no directory reaches
    Deleted,       // ... whose block the bitmap has free
};

enum class RescueState : uint8_t {
    Whole,
    Damaged,     // saved, with ranges lost or a size that was not believed
    Unreadable,  // nothing of it can be saved: listed only
};

struct RescuedEntry {
    EntryKind kind = EntryKind::File;
    FoundBy found = FoundBy::Directory;
    std::string name;       // UTF-8 of the disk's Latin-1; "<block N>" for a header whose name is lost
    std::string amigaPath;  // where it is (or was) on the volume, "/" between names
    int parent = -1;        // the directory entry it lies in; -1 at the top of its area
    uint32_t headerBlock = 0;
    uint32_t parentBlock = 0;  // as its header gives it
    std::string parentPath;    // lost and deleted entries: the directory their header names, when known ("" the root)
    bool parentKnown = false;
    uint32_t size = 0;  // a file's bytes, as saved
    AmigaDate date;
    uint32_t protection = 0;
    std::string comment;     // UTF-8
    std::string linkTarget;  // a soft link's text; a hard link's entry, by its path
    int linkEntry = -1;      // a hard link's entry
    RescueState state = RescueState::Whole;
    std::vector<uint8_t> data;  // a file's bytes, and a hard link's copy of its file's
    std::vector<ByteRange> lost;
    std::vector<std::string> notes;
};

struct RescuedVolume {
    bool readable = false;  // anything at all of the volume could be read
    std::string why;        // when not
    std::string volumeName;
    std::string typeText;      // "OFS, international" ...
    bool damageMapGiven = false;
    bool ffs = false;
    uint32_t deletedLeft = 0;  // deleted files found but not kept (no undelete)
    // Each directory before what it holds: the tree, then lost+found, then deleted.
    std::vector<RescuedEntry> entries;
};

struct RescueOptions {
    bool undelete = false;
    MissingFill fill = MissingFill::Zeros;
    bool damageMapGiven = false;  // the damaged blocks come from a read's map, not only the filler
};

// damagedBlocks: blocks of the image, any order; the blocks holding the bad-sector filler are
// added to them.
RescuedVolume rescueVolume(std::span<const uint8_t> image, const std::vector<uint32_t>& damagedBlocks,
                           const RescueOptions& options);

}  // namespace Tarvelin
