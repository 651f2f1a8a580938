// The AmigaDOS reader on images of our own making: what it lists, how the damaged blocks map
// onto files, and how it meets structures that do not hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "amigados/AmigaVolume.h"
#include "amigados/VolumeDamage.h"
#include "base/BadSectorFiller.h"
#include "tests/support/AmigaImageWriter.h"

namespace Tarvelin::testing {
namespace {

using Bytes = AmigaImageWriter::Bytes;

// The step of 7 is odd, so the bytes run through all 256 values before they repeat: seed 1 gives
// 1, 8, 15 and so on. A whole block of this content is therefore never all zeros and cannot be
// taken for a block that was never read.
Bytes contentOf(size_t size, uint8_t seed = 1) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 7 + seed);
    return bytes;
}

// Gives null when no path matches. The pointer goes into the volume's own list, so the volume has
// to outlive it and a temporary must not be passed.
const VolumeEntry* entryAt(const AmigaVolume& volume, const std::string& path) {
    for (const VolumeEntry& e : volume.entries)
        if (e.path == path) return &e;
    return nullptr;
}

// An empty result means that neither the volume nor an entry reported a problem, which is what the
// tests of sound disks compare with. Problems of an entry get its path in front, so a test can
// search for the pair, as in "Dir: Its directory cache".
std::string allProblems(const AmigaVolume& volume) {
    std::string text;
    for (const VolumeProblem& p : volume.problems) text += p.text + "\n";
    for (const VolumeEntry& e : volume.entries)
        for (const std::string& p : e.problems) text += e.path + ": " + p + "\n";
    return text;
}

// Reads one big-endian longword; a block has 128 of them, so index 127 is its last four bytes, 508
// to 511. Each high byte is widened before the shift, since a byte of 0x80 or more shifted by 24
// would not fit a signed int.
uint32_t wordAt(const Bytes& image, uint32_t block, int index) {
    const uint8_t* p = image.data() + size_t(block) * 512 + size_t(index) * 4;
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Leaves the block as a sector that was never read. Zeros add up to zero, so a plain checksum test
// alone does not tell such a block from a sound one.
void zeroBlock(Bytes& image, uint32_t block) {
    std::fill_n(image.begin() + long(block) * 512, 512, uint8_t(0));
}

// A disk with a bit of everything: files around the block sizes of both flavours, one long
// enough for extension blocks, nested directories and both kinds of link.
struct SampleDisk {
    // The options go by position: FFS, high density, international names, bootable and the volume
    // name. The writer is built first because the body fills it.
    explicit SampleDisk(bool ffs, bool hd = false) : writer({ffs, hd, false, true, "Rescued"}) {
        // A parent has to be added before what it holds, because each call takes the header block
        // number that the parent's call returned. The additions come to 11 entries, a count that
        // other tests rely on.
        work = writer.addDirectory(writer.root(), "Work");
        docs = writer.addDirectory(work, "docs");
        deep = writer.addDirectory(docs, "deep");
        empty = writer.addFile(writer.root(), "empty", {});
        small = writer.addFile(work, "small", contentOf(1));
        ofsFull = writer.addFile(work, "block488", contentOf(488));
        // One byte more than the 488 an OFS data block carries beside its header: two blocks on
        // OFS, still one on FFS.
        ofsOver = writer.addFile(docs, "block489", contentOf(489));
        // One byte past a full FFS block of 512, so two data blocks under either flavour.
        ffsOver = writer.addFile(docs, "block513", contentOf(513));
        // Takes 205 data blocks on OFS and 196 on FFS. A header lists 72 of them, so the rest must
        // go through extension blocks under both flavours.
        longFile = writer.addFile(deep, "long", contentOf(100000, 3));
        writer.addSoftLink(writer.root(), "ToDocs", "Work/docs");
        writer.addHardLink(work, "again", small);
        // Taken after the last addition so that it holds the whole tree. Tests that damage the
        // disk work on a copy and leave this one sound.
        image = writer.image();
    }
    AmigaImageWriter writer;
    // Header block numbers, not indexes into the entries; they serve directly as block arguments
    // for zeroBlock and damagedParts.
    uint32_t work, docs, deep, empty, small, ofsFull, ofsOver, ffsOver, longFile;
    Bytes image;
};

// The parameter is true for FFS and false for OFS.
class Flavours : public ::testing::TestWithParam<bool> {};

TEST_P(Flavours, ListsTheTreeWithSizesAndAgreesWithTheBitmap) {
    const bool ffs = GetParam();
    SampleDisk disk(ffs);
    const AmigaVolume v = readAmigaVolume(disk.image);

    ASSERT_TRUE(v.dos) << v.notDos;
    EXPECT_TRUE(v.rootReadable);
    EXPECT_EQ(v.volumeName, "Rescued");
    EXPECT_EQ(v.typeText(), ffs ? "FFS" : "OFS");
    EXPECT_TRUE(v.bootable);
    EXPECT_EQ(dateText(v.created), "1994-06-06 14:05:09");
    EXPECT_EQ(allProblems(v), "");
    EXPECT_TRUE(v.bitmapAgrees());
    // 1760 blocks are 80 cylinders of 2 sides with 11 sectors each, and every one of them has to
    // be counted either as used or as free.
    EXPECT_EQ(v.usedBlocks + v.freeBlocks, 1760u);
    // Sets the bitmap's count of used blocks against the blocks for which the walk through the
    // structures found a role.
    EXPECT_EQ(v.usedBlocks, size_t(std::count_if(v.owners.begin(), v.owners.end(),
                                                 [](const BlockOwner& o) { return o.role != BlockRole::None; })));

    struct Expected {
        const char* path;
        EntryKind kind;
        uint32_t size;
        int depth;
    };
    const Expected expected[] = {
        {"empty", EntryKind::File, 0, 0},
        {"ToDocs", EntryKind::SoftLink, 0, 0},       {"Work", EntryKind::Directory, 0, 0},
        {"Work/again", EntryKind::FileLink, 0, 1},   {"Work/block488", EntryKind::File, 488, 1},
        {"Work/docs", EntryKind::Directory, 0, 1},   {"Work/docs/block489", EntryKind::File, 489, 2},
        {"Work/docs/block513", EntryKind::File, 513, 2}, {"Work/docs/deep", EntryKind::Directory, 0, 2},
        {"Work/docs/deep/long", EntryKind::File, 100000, 3}, {"Work/small", EntryKind::File, 1, 1},
    };
    // Has to stop the test on a mismatch, because the loop below indexes both lists by the same
    // number.
    ASSERT_EQ(v.entries.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].path);
        EXPECT_EQ(v.entries[i].path, expected[i].path);
        EXPECT_EQ(v.entries[i].kind, expected[i].kind);
        EXPECT_EQ(v.entries[i].size, expected[i].size);
        EXPECT_EQ(v.entries[i].depth, expected[i].depth);
    }
    // A soft link stores its target as text. The hard link below was made from a block number,
    // which the reader has to turn back into a path.
    EXPECT_EQ(entryAt(v, "ToDocs")->linkTarget, "Work/docs");
    EXPECT_EQ(entryAt(v, "Work/again")->linkTarget, "Work/small");
    // Rounds up to whole blocks: (100000 + 487) / 488 is 205 for OFS, and (100000 + 511) / 512 is
    // 196 for FFS.
    const uint32_t per = ffs ? 512 : 488;
    EXPECT_EQ(entryAt(v, "Work/docs/deep/long")->blocksFound, (100000 + per - 1) / per);
    // Without this check the loop below would pass on an empty list and prove nothing.
    EXPECT_FALSE(disk.writer.extensionBlocks(disk.longFile).empty());
    for (uint32_t ext : disk.writer.extensionBlocks(disk.longFile)) EXPECT_EQ(v.owners[ext].role, BlockRole::FileExtension);
}

// Runs each test of the suite once per flavour and puts "OFS" or "FFS" in its name instead of a
// bare index.
INSTANTIATE_TEST_SUITE_P(OfsAndFfs, Flavours, ::testing::Bool(), [](const auto& info) { return info.param ? "FFS" : "OFS"; });

TEST(AmigaVolume, HighDensityAndInternationalNames) {
    AmigaImageWriter writer({true, true, true, false, "HD Disk"});
    const std::string name = "D\xFC" "sseldorf \xE9t\xE9";  // Latin-1 on the disk
    writer.addFile(writer.root(), name, contentOf(2000));
    const AmigaVolume v = readAmigaVolume(writer.image());
    EXPECT_EQ(v.typeText(), "FFS, international");
    // High density doubles the sectors of a track to 22, so 80 * 2 * 22 gives 3520 blocks, and the
    // root block moves with the size to the middle, 1760.
    EXPECT_EQ(v.blocks, 3520u);
    EXPECT_EQ(v.rootBlock, 1760u);
    EXPECT_FALSE(v.bootable);
    ASSERT_EQ(v.entries.size(), 1u);
    // The name comes back converted: the single byte 0xFC from the disk has to match the literal's
    // encoding of U+00FC, not the raw byte.
    EXPECT_EQ(v.entries[0].name, "D\u00FCsseldorf \u00E9t\u00E9");
    EXPECT_EQ(allProblems(v), "");
}

// The slot of a name: length, then each character (a-z, and Latin-1's letters 0xE0-0xFE but
// 0xF7 on international disks, folded to upper case) times 13, kept to 11 bits, modulo 72.
// The figures are worked out by hand from that rule, apart from both writer and reader.
TEST(AmigaVolume, NameHashFoldsLatin1LettersOnInternationalDisksOnly) {
    struct Case {
        const char* name;
        uint32_t plain, international;
    };
    // For "x\xE0" the sum starts at the length 2; 'X' makes it 2 * 13 + 88 = 114. Unfolded, 114 *
    // 13 + 224 = 1706, which leaves 50 modulo 72; folded to 0xC0 it is 1674, which leaves 18. The
    // second row tries the edges of the folded range: 0xF7, 0xFF and 0xDF must give the same slot
    // on both kinds of disk.
    const Case cases[] = {
        {"\xE4pfel", 32, 24}, {"x\xE0", 50, 18}, {"x\xFE", 8, 48},
        {"x\xF7", 1, 1},     {"x\xFF", 9, 9},   {"x\xDF", 49, 49},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(amigaNameHash(c.name, false), c.plain);
        EXPECT_EQ(amigaNameHash(c.name, true), c.international);
    }
}

// What each flavour of the boot block is: a directory cache and long file names hash names as
// international ones; long file names keep their headers in a layout this reader does not read.
TEST(AmigaVolume, FlavoursOfTheBootBlock) {
    struct Case {
        uint8_t flavour;
        const char* type;
        bool international, cache, longNames;
    };
    const Case cases[] = {
        {0, "OFS", false, false, false},
        {1, "FFS", false, false, false},
        {2, "OFS, international", true, false, false},
        {3, "FFS, international", true, false, false},
        {4, "OFS, international, directory cache", true, true, false},
        {5, "FFS, international, directory cache", true, true, false},
        {6, "OFS, long file names", true, false, true},
        {7, "FFS, long file names", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.flavour));
        AmigaImageWriter::Options options;
        // Bit 0 picks FFS, and the two bits above it pick one of four name schemes. Flavour 5
        // gives 5 & 1 = 1 and 5 & 6 = 4, so FFS with a directory cache. The international option
        // is set for flavours 2 and 3 alone, though the reader has to report 4 to 7 as
        // international too.
        options.ffs = c.flavour & 1;
        options.international = (c.flavour & 6) == 2;
        options.directoryCache = (c.flavour & 6) == 4;
        options.longNames = (c.flavour & 6) == 6;
        AmigaImageWriter writer(options);
        const uint32_t header = writer.addFile(writer.root(), "\xE4pfel", contentOf(100));
        const Bytes image = writer.image();
        // Makes sure the options really produced the flavour under test; the fourth byte of the
        // boot block holds it.
        ASSERT_EQ(image[3], c.flavour);
        // The writer files the name where AmigaDOS does.
        EXPECT_EQ(wordAt(image, writer.root(), 6 + (c.international ? 24 : 32)), header);
        const AmigaVolume v = readAmigaVolume(image);
        EXPECT_TRUE(v.dos);
        EXPECT_EQ(v.typeText(), c.type);
        EXPECT_EQ(v.international(), c.international);
        EXPECT_EQ(v.directoryCache(), c.cache);
        EXPECT_EQ(v.longNames(), c.longNames);
        // Such a disk still counts as AmigaDOS, so dos stays true; notRead gives the reason why
        // there are no entries.
        if (c.longNames) {
            EXPECT_EQ(v.notRead, std::string("an AmigaDOS disk with long file names (DOS\\") + char('0' + c.flavour) +
                                     "), a file system this reader does not read");
            EXPECT_TRUE(v.entries.empty());
        } else {
            EXPECT_EQ(allProblems(v), "");
            ASSERT_EQ(v.entries.size(), 1u);
            EXPECT_EQ(v.entries[0].name, "\u00E4pfel");
        }
    }
}

// The cache blocks belong to their directories; a cache that does not hold is reported, and the
// directory is read all the same.
TEST(AmigaVolume, DirectoryCacheBlocks) {
    // The sixth option turns on the directory cache, which gives the root and each directory a
    // cache block of its own.
    AmigaImageWriter writer({true, false, true, true, "Cached", true});
    const uint32_t dir = writer.addDirectory(writer.root(), "Dir");
    writer.addFile(dir, "f", contentOf(600));
    Bytes image = writer.image();
    const AmigaVolume v = readAmigaVolume(image);
    EXPECT_EQ(v.typeText(), "FFS, international, directory cache");
    EXPECT_EQ(allProblems(v), "");
    EXPECT_TRUE(v.bitmapAgrees());
    EXPECT_EQ(v.owners[writer.cacheOf(writer.root())].role, BlockRole::DirectoryCache);
    // The root is not among the entries, so its cache carries -1 for the entry. Code that indexes
    // entries by an owner has to check for that.
    EXPECT_EQ(v.owners[writer.cacheOf(writer.root())].entry, -1);
    const std::vector<DamagedPart> parts = damagedParts(v, {writer.cacheOf(dir), writer.cacheOf(writer.root())});
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].what, "Dir/");
    EXPECT_EQ(parts[0].detail, "directory cache");
    EXPECT_EQ(parts[1].what, "the root directory's cache");

    // Flips one bit and leaves the checksum as it was, so the block no longer adds up.
    image[size_t(writer.cacheOf(dir)) * 512 + 100] ^= 1;
    const AmigaVolume damaged = readAmigaVolume(image);
    EXPECT_NE(allProblems(damaged).find("Dir: Its directory cache (block " + std::to_string(writer.cacheOf(dir)) +
                                        ") does not hold; the directory itself is read."),
              std::string::npos)
        << allProblems(damaged);
    // Both "Dir" and "Dir/f" are still listed, because the tree is read from the headers and not
    // from the cache.
    EXPECT_EQ(damaged.entries.size(), 2u);
    EXPECT_EQ(damagedParts(damaged, {writer.cacheOf(dir)})[0].what, "Dir/");
}

TEST(AmigaVolume, EightyTwoCylinderImageHoldsAnEightyCylinderVolume) {
    SampleDisk disk(false);
    Bytes image = disk.image;
    // 82 cylinders of 22 blocks make 1804, 44 more than the volume has. The root stays at block
    // 880, although the middle of this longer image would be 902.
    image.resize(1804 * 512, 0);
    const AmigaVolume v = readAmigaVolume(image);
    EXPECT_EQ(v.blocks, 1760u);
    EXPECT_EQ(v.imageBlocks, 1804u);
    EXPECT_EQ(v.entries.size(), 11u);
    // Block 1800 lies in the image but past the volume's 1760 blocks, so it is neither free space
    // nor of unknown use.
    const std::vector<DamagedPart> parts = damagedParts(v, {1800});
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].kind, DamageKind::OutsideVolume);
}

TEST(AmigaVolume, DisksThatAreNotDos) {
    // 901120 bytes are 1760 blocks of 512, the right size for a double density disk, so the
    // contents decide here and not the length.
    Bytes ndos(901120, 0);
    ndos[0] = 'N', ndos[1] = 'D', ndos[2] = 'O', ndos[3] = 'S';
    EXPECT_EQ(readAmigaVolume(ndos).notDos, "not an AmigaDOS disk (NDOS: a disk of its own format)");
    Bytes custom = contentOf(901120);
    EXPECT_EQ(readAmigaVolume(custom).notDos, "not an AmigaDOS disk (no DOS boot block: a custom format)");
    // 1000 bytes are not a whole number of blocks. This, the empty image and the oversized one
    // below must be turned away without a read past their end.
    EXPECT_FALSE(readAmigaVolume(Bytes(1000, 0)).dos);
    // Zeros get a wording of their own, since an empty boot block may just as well be one that
    // could not be read.
    EXPECT_EQ(readAmigaVolume(Bytes(901120, 0)).notDos,
              "not an AmigaDOS disk as far as can be read (its boot and root blocks are empty or unreadable)");
    EXPECT_FALSE(readAmigaVolume(Bytes()).dos);
    EXPECT_FALSE(readAmigaVolume(Bytes(8193 * 512, 0)).dos) << "of no floppy's size";
}

// Damage to one block, by where it lies: the parts hit are named exactly.
TEST_P(Flavours, DamagedBlocksNameWhatTheyHit) {
    SampleDisk disk(GetParam());
    const std::vector<uint32_t>& longData = disk.writer.dataBlocks(disk.longFile);
    struct Case {
        const char* name;
        std::vector<uint32_t> blocks;
        DamageKind kind;
        std::string what;
        std::string detail;
    };
    // Positions in the text count from 1, so longData[4] and longData[100] are named 5 and 101.
    // The second lies past the 72 pointers of the header and is known only through an extension
    // block. The total comes from the writer because it differs by flavour.
    const Case cases[] = {
        {"data", {longData[4], longData[100]}, DamageKind::Entry, "Work/docs/deep/long",
         "data blocks 5, 101 of " + std::to_string(longData.size())},
        {"header", {disk.ofsOver}, DamageKind::Entry, "Work/docs/block489", "header"},
        {"extension", {disk.writer.extensionBlocks(disk.longFile)[0]}, DamageKind::Entry, "Work/docs/deep/long",
         "block list extension"},
        {"directory", {disk.deep}, DamageKind::Entry, "Work/docs/deep/", "directory header"},
        {"root", {disk.writer.root()}, DamageKind::VolumeBlock,
         "the root block (volume name, root directory, bitmap list)", ""},
        {"bitmap", {disk.writer.bitmapBlock()}, DamageKind::VolumeBlock, "the bitmap (which blocks are free)", ""},
        {"free", {1500, 1501}, DamageKind::FreeSpace, "free space (nothing lost)", ""},
    };
    // The image itself is sound; the damage exists only in the list given to damagedParts, so one
    // read serves all cases.
    const AmigaVolume v = readAmigaVolume(disk.image);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<DamagedPart> parts = damagedParts(v, c.blocks);
        // Blocks that hit the same thing are gathered into one part, which is why the cases with
        // two blocks also expect a single one.
        ASSERT_EQ(parts.size(), 1u);
        EXPECT_EQ(parts[0].kind, c.kind);
        EXPECT_EQ(parts[0].what, c.what);
        EXPECT_EQ(parts[0].detail, c.detail);
        EXPECT_EQ(parts[0].blocks.size(), c.blocks.size());
    }
}

// A damaged block that nothing found uses is free space only by a bitmap that can be believed:
// one read whole and marked up to date, or marked out of date beside a tree read whole. Else it
// is of unknown use, and the damage may have hit files that are not named.
TEST(AmigaVolume, FreeSpaceOnlyWhereABitmapToBeBelievedSaysSo) {
    SampleDisk disk(false);
    const uint32_t root = disk.writer.root(), bitmap = disk.writer.bitmapBlock();
    // A block that nothing on the sample disk occupies.
    const uint32_t unused = 1500;
    enum Change { None, OutOfDate, OutOfDateAndDirectoryLost, BitmapDamaged, BitmapNeverRead, RootLost };
    struct Case {
        const char* name;
        Change change;
        DamageKind unusedIs;
        bool filesMayBeLost;
    };
    const Case cases[] = {
        {"bitmap up to date", None, DamageKind::FreeSpace, false},
        {"out of date, every directory read", OutOfDate, DamageKind::FreeSpace, false},
        {"out of date, a directory lost", OutOfDateAndDirectoryLost, DamageKind::Unknown, true},
        {"bitmap kept with a bad checksum", BitmapDamaged, DamageKind::Unknown, true},
        {"bitmap never read (zeros pass its checksum)", BitmapNeverRead, DamageKind::Unknown, true},
        {"root never read", RootLost, DamageKind::Unknown, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes image = disk.image;
        std::vector<uint32_t> damaged = {unused};
        // Longword 78 of the root says whether the bitmap is up to date, and 0 means it is not.
        // The checksum is set anew so that the root itself still reads as sound.
        if (c.change == OutOfDate || c.change == OutOfDateAndDirectoryLost) AmigaImageWriter::setWordSummed(image, root, 78, 0);
        // With this directory gone the tree is no longer read whole, so it cannot stand in for the
        // outdated bitmap.
        if (c.change == OutOfDateAndDirectoryLost) zeroBlock(image, disk.deep);
        // The bitmap's bytes stay as they were; the damage list alone marks the block as bad.
        if (c.change == BitmapDamaged) damaged.push_back(bitmap);
        if (c.change == BitmapNeverRead) {
            zeroBlock(image, bitmap);
            damaged.push_back(bitmap);
        }
        // The root holds the list of bitmap blocks, so losing it takes away the way to the bitmap
        // as well as the tree.
        if (c.change == RootLost) {
            zeroBlock(image, root);
            damaged.push_back(root);
        }
        // The same list goes to both calls: the reader needs it to judge the bitmap, and
        // damagedParts to name what was hit.
        const AmigaVolume v = readAmigaVolume(image, damaged);
        const std::vector<DamagedPart> parts = damagedParts(v, damaged);
        // The number and order of parts vary with the case, so the part is looked up by the block
        // it contains.
        const auto unusedPart = std::find_if(parts.begin(), parts.end(), [&](const DamagedPart& p) {
            return std::find(p.blocks.begin(), p.blocks.end(), unused) != p.blocks.end();
        });
        ASSERT_NE(unusedPart, parts.end());
        EXPECT_EQ(unusedPart->kind, c.unusedIs);
        EXPECT_EQ(unusedPart->what, c.unusedIs == DamageKind::FreeSpace
                                        ? "free space (nothing lost)"
                                        : "unknown (no readable bitmap says they are free)");
        EXPECT_EQ(whyFilesMayBeLost(v, parts).empty(), !c.filesMayBeLost) << whyFilesMayBeLost(v, parts);
        // The structures are named for what they are, readable or not.
        for (const DamagedPart& p : parts) {
            if (std::find(p.blocks.begin(), p.blocks.end(), bitmap) != p.blocks.end()) {
                EXPECT_EQ(p.what, "the bitmap (which blocks are free)");
            }
            if (std::find(p.blocks.begin(), p.blocks.end(), root) != p.blocks.end()) {
                EXPECT_EQ(p.what, "the root block (volume name, root directory, bitmap list)");
            }
        }
    }
    // Only the damage tells the reader not to believe a bitmap whose checksum holds.
    EXPECT_TRUE(readAmigaVolume(disk.image).bitmapReadable);
    EXPECT_FALSE(readAmigaVolume(disk.image, std::vector<uint32_t>{bitmap}).bitmapReadable);
}

// As a read leaves them: a header with a bad checksum keeps its name, one never read loses it,
// and what a lost directory held is no longer reached.
TEST(AmigaVolume, DamagedHeadersInTheImage) {
    SampleDisk disk(false);
    Bytes image = disk.image;
    // Has no effect on the listing here, since the directory above is lost as well; the second
    // half of the test makes the same change alone.
    image[size_t(disk.ofsOver) * 512 + 400] ^= 0x10;  // one bit of the comment
    zeroBlock(image, disk.small);
    zeroBlock(image, disk.docs);
    const AmigaVolume v = readAmigaVolume(image);

    const VolumeEntry* salvaged = entryAt(v, "Work/docs/block489");
    EXPECT_EQ(salvaged, nullptr) << "inside a lost directory";
    // Work still points to the block, so the entry stays, but its name was in the lost header and
    // the block number takes its place.
    const VolumeEntry* docs = entryAt(v, "Work/<block " + std::to_string(disk.docs) + ">");
    ASSERT_NE(docs, nullptr) << allProblems(v);
    EXPECT_EQ(docs->kind, EntryKind::Unreadable);
    EXPECT_EQ(entryAt(v, "Work/again")->problems.size(), 1u) << "its target is gone";
    // The bitmap still marks the blocks of what lay under docs as used, while no readable
    // structure leads to them any more.
    EXPECT_GT(v.usedButUnowned, 0u);
    EXPECT_FALSE(v.bitmapAgrees());

    const std::vector<DamagedPart> parts = damagedParts(v, {disk.docs, disk.small, disk.writer.dataBlocks(disk.ofsOver)[0]});
    ASSERT_EQ(parts.size(), 3u);
    // The first two parts are sorted before the comparison so that the test does not depend on
    // which of them is reported first.
    std::vector<std::string> hit = {parts[0].what, parts[1].what};
    std::sort(hit.begin(), hit.end());
    EXPECT_EQ(hit, (std::vector<std::string>{"Work/<block " + std::to_string(disk.docs) + ">",
                                             "Work/<block " + std::to_string(disk.small) + ">"}));
    EXPECT_EQ(parts[2].kind, DamageKind::UsedUnowned);

    // Now the header's checksum is the one fault, so the path down to it is whole and the name can
    // still be taken from it.
    Bytes badSum = disk.image;
    badSum[size_t(disk.ofsOver) * 512 + 400] ^= 0x10;
    const AmigaVolume named = readAmigaVolume(badSum);
    const VolumeEntry* e = entryAt(named, "Work/docs/block489");
    ASSERT_NE(e, nullptr) << allProblems(named);
    EXPECT_EQ(e->kind, EntryKind::Unreadable);
    EXPECT_EQ(damagedParts(named, {disk.ofsOver})[0].what, "Work/docs/block489");
}

TEST(AmigaVolume, FillerSectorsAreFoundAndALostBootBlockIsGuessedRound) {
    SampleDisk disk(false);
    Bytes image = disk.image;
    const uint32_t data = disk.writer.dataBlocks(disk.longFile)[7];
    fillBadSector(std::span<uint8_t>(image).subspan(size_t(data) * 512, 512));
    fillBadSector(std::span<uint8_t>(image).subspan(0, 512));
    // The blocks come back in ascending order, although the data block was filled first.
    EXPECT_EQ(fillerBlocks(image), (std::vector<uint32_t>{0, data}));
    const AmigaVolume v = readAmigaVolume(image);
    ASSERT_TRUE(v.dos);
    // With the boot block gone the flavour has to be inferred from the rest of the disk, and the
    // text says so.
    EXPECT_EQ(v.typeText(), "OFS (guessed)");
    EXPECT_EQ(v.entries.size(), 11u);
    // Index 7 of the writer's list is data block 8 in the message, which counts from 1. One
    // missing data block does not remove the file from the listing.
    EXPECT_NE(allProblems(v).find("Data block 8 of 205 (block " + std::to_string(data) + ") is empty or was never read."),
              std::string::npos)
        << allProblems(v);
}

// Structures that do not hold, as a damaged or hostile image brings them: each is reported
// and the reader ends.
TEST(AmigaVolume, StructuresThatDoNotHold) {
    SampleDisk base(false);
    const uint32_t root = base.writer.root();
    // Slot 0 of the hash table is longword 6 of the block, so the slot found for a name is added
    // to 6.
    const uint32_t slotOfWork = 6 + base.writer.hashOf("Work");
    const uint32_t longHeader = base.longFile;
    const uint32_t ext = base.writer.extensionBlocks(longHeader)[0];
    struct Case {
        const char* name;
        uint32_t block;
        int index;
        uint32_t value;
        std::string problem;
    };
    // The indexes are longwords of a header block: 124 links to the next entry of the same hash
    // slot, 125 names the parent, 126 the extension block and 127 the kind. Data pointers are
    // stored backwards, so 6 + 71 is the file's first one. The row with an empty problem asks for
    // no message, just that the reader ends with its owner map intact.
    const Case cases[] = {
        {"hash chain loops", base.small, 124, base.small, "already in use (a loop or a cross-link)"},
        {"directory holds itself", base.work, 6 + int(base.writer.hashOf("Work")), base.work, "already in use"},
        {"pointer past the disk", root, int(slotOfWork), 5000, "points outside the disk (block 5000)"},
        {"pointer to the boot block", root, int(slotOfWork), 1, "points outside the disk (block 1)"},
        {"data block is the root", longHeader, 6 + 71, root, "is also in use elsewhere"},
        {"extension loops", ext, 126, ext, "Its extension block (block " + std::to_string(ext) + ") does not hold"},
        {"list count too large", longHeader, 2, 0xFFFFFFFF, ""},
        {"size beyond the disk", longHeader, 81, 0xFFFFFFFF, "is more than the disk holds"},
        {"unknown kind", base.small, 127, 77, "is of an unknown kind (77)"},
        {"bitmap past the disk", root, 79, 99999, "Bitmap block 1 of 1 (block 99999) cannot be read."},
        {"wrong parent", base.small, 125, root, "names another directory as its parent"},
        {"name of no length", base.small, 108, 0, "holds a name of 0 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that one fault does not hide or cause another.
        Bytes image = base.image;
        // The checksum is made to fit the changed block. Otherwise the reader could turn the block
        // away for its sum and never reach the value under test.
        AmigaImageWriter::setWordSummed(image, c.block, c.index, c.value);
        const AmigaVolume v = readAmigaVolume(image);
        EXPECT_TRUE(v.dos);
        // One owner per block of the volume, whatever a pointer claims: neither 5000 nor 99999 may
        // stretch the map.
        EXPECT_EQ(v.owners.size(), 1760u);
        if (!c.problem.empty()) {
            EXPECT_NE(allProblems(v).find(c.problem), std::string::npos) << allProblems(v);
        }
    }

    Bytes badRoot = base.image;
    // Here the checksum is left wrong on purpose, so the root block itself is refused. Everything
    // is reached from it, hence no entries at all.
    badRoot[size_t(root) * 512 + 440] ^= 1;
    const AmigaVolume v = readAmigaVolume(badRoot);
    EXPECT_FALSE(v.rootReadable);
    EXPECT_TRUE(v.entries.empty());
    EXPECT_NE(allProblems(v).find("The root block (block 880) cannot be read"), std::string::npos);
}

}  // namespace
}  // namespace Tarvelin::testing
