#pragma once
// A read-only look at the AmigaDOS file system of a disk image: the volume, its bitmap, its
// directory tree and which block belongs to what. The image comes from a disk that may be
// damaged or from anyone at all, so every structure is checked (checksums, types, block
// numbers, chains that loop or meet) and what does not hold is reported, never followed.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Tarvelin {

inline constexpr size_t AmigaBlockBytes = 512;

// Days since 1 January 1978, minutes since midnight, ticks of 1/50 s.
struct AmigaDate {
    int32_t days = 0;
    int32_t minutes = 0;
    int32_t ticks = 0;
};
// "1994-03-12 14:05:09"; a date out of any sensible range is "-".
std::string dateText(const AmigaDate& date);

// The calendar day of a date, proleptic Gregorian; false for a date no disk holds (dateText's "-").
struct CivilDay {
    int year = 0, month = 0, day = 0;  // month 1-12, day 1-31
};
bool civilDayOf(const AmigaDate& date, CivilDay& day);

enum class EntryKind : uint8_t {
    File,
    Directory,
    SoftLink,
    FileLink,       // a hard link to a file
    DirectoryLink,  // a hard link to a directory
    Unreadable,     // a header the directory points to that does not hold
};

struct VolumeEntry {
    std::string name;  // UTF-8; the disk's names are Latin-1
    std::string path;  // from the root, "/" between names
    EntryKind kind = EntryKind::File;
    int depth = 0;     // 0 in the root directory
    uint32_t headerBlock = 0;
    uint32_t size = 0;         // a file's length in bytes
    uint32_t blocksFound = 0;  // data blocks that the header and its extensions list
    AmigaDate date;
    std::string linkTarget;  // a soft link's text, or the path a hard link leads to
    std::vector<std::string> problems;
};

// What a block of the disk is to the file system.
enum class BlockRole : uint8_t {
    None,  // no structure found uses it
    BootBlock,
    Root,
    Bitmap,
    BitmapExtension,
    Header,          // of the entry
    FileExtension,   // a further list of the entry's data blocks
    FileData,        // the entry's data
    DirectoryCache,  // the entry's (or, without entry, the root's) directory cache
};

struct BlockOwner {
    BlockRole role = BlockRole::None;
    int entry = -1;     // index into entries, -1 for the volume's own structures
    uint32_t index = 0;  // FileData: the data block's number in its file, from 0
};

struct VolumeProblem {
    uint32_t block = 0;
    std::string text;
};

struct AmigaVolume {
    // The boot block's first four bytes, "DOS" and a flavour byte for a DOS disk.
    bool dos = false;
    std::string notDos;   // for a disk that is not read: why ("not an AmigaDOS disk (NDOS)", ...)
    uint8_t flavour = 0;  // bit 0 fast file system; bits 1-2 international, directory cache, long names
    std::string notRead;  // a DOS disk whose file system this reader does not read: what it is
    bool flavourGuessed = false;  // the boot block did not say: taken from the data blocks
    bool bootable = false;        // the boot block's checksum holds
    uint32_t blocks = 0;          // of the file system; an 82-cylinder image may hold more
    uint32_t imageBlocks = 0;
    uint32_t rootBlock = 0;
    bool rootReadable = false;
    std::string volumeName;
    AmigaDate created, altered;

    bool bitmapFlagValid = false;  // the root says the bitmap is up to date
    bool bitmapReadable = false;   // every bitmap block found, with good checksums
    uint32_t freeBlocks = 0;       // by the bitmap
    uint32_t usedBlocks = 0;
    uint32_t freeButUsed = 0;      // the bitmap has them free, yet a structure uses them
    uint32_t usedButUnowned = 0;   // the bitmap has them used, and nothing found uses them

    // The root and every directory and hash chain were read: no entry can be missing from the tree.
    bool treeComplete = false;

    std::vector<VolumeEntry> entries;  // depth first, each directory before what it holds
    std::vector<BlockOwner> owners;    // one per block of the image
    std::vector<bool> bitmapFree;      // one per block of the image; blocks 0 and 1 never free
    std::vector<VolumeProblem> problems;

    bool ffs() const { return (flavour & 1) != 0; }
    // Names hashed with Latin-1's letters folded too: every flavour but the plain OFS and FFS.
    bool international() const { return (flavour & 6) != 0; }
    bool directoryCache() const { return (flavour & 6) == 4; }
    bool longNames() const { return (flavour & 6) == 6; }
    // "OFS", "FFS, international, directory cache", "FFS, long file names" ...
    std::string typeText() const;
    bool bitmapAgrees() const { return bitmapFlagValid && bitmapReadable && freeButUsed == 0 && usedButUnowned == 0; }
};

// image: the whole ADF, any length; anything that is no whole number of blocks or too short
// comes back as not DOS. damagedBlocks: blocks known not to hold what the disk holds (bad or
// missing sectors); the bitmap is not believed there, as an empty block passes its checksum
// and its extension blocks have none.
AmigaVolume readAmigaVolume(std::span<const uint8_t> image, std::span<const uint32_t> damagedBlocks = {});

// The name's hash slot in a directory's table of 72.
uint32_t amigaNameHash(std::string_view latin1Name, bool international);

}  // namespace Tarvelin
