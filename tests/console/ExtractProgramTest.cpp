// --extract: an image's files saved into a folder, through the Morvane program. Sound disks give
// what an independent AmigaDOS reader extracts (unadf, when installed); a read on the virtual
// board with damage gives damaged files with their sound bytes, and lost ones in lost+found;
// names that no host takes are changed and nothing lands outside the folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>

#include "base/BadSectorFiller.h"
#include "base/WideText.h"
#include "console/CommandLine.h"
#include "report/JsonText.h"
#include "tests/console/ProgramOnBoard.h"
#include "tests/support/AmigaImageWriter.h"

namespace Tarvelin {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// The reader is looked for at this one path, so a copy installed elsewhere counts as missing and
// the comparison is skipped.
constexpr const char* Unadf = "/usr/bin/unadf";

// The bytes follow from size and seed alone, so a test can rebuild what it expects instead of
// keeping it. The i / 487 term matters: i * 29 repeats after 256 bytes, so without it bytes 0 and
// 512 would be equal and two swapped FFS blocks would pass as right. With seed 1, byte 0 is 1 and
// byte 512 is 2.
Bytes contentOf(size_t size, uint8_t seed = 1) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 29 + seed + i / 487);
    return bytes;
}

// Every file and directory under a folder: its path from there, and a file's bytes.
std::map<std::string, std::string> treeOf(const fs::path& top, bool withManifest = false) {
    // Directories are keyed with a trailing slash and no content, so an empty directory still
    // counts in a comparison and a file can't pass for a directory of the same name.
    std::map<std::string, std::string> tree;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(top)) {
        const std::string path = fs::relative(e.path(), top).string();
        // The path is relative to the top, so only the manifest there is left out; a manifest.json
        // deeper down stays in the tree. Leaving it out lets a saved folder be compared with one
        // from a tool that writes no manifest.
        if (!withManifest && path == "manifest.json") continue;
        if (e.is_directory()) {
            tree[path + "/"] = "";
        } else {
            const Bytes bytes = bytesOf(e.path());
            tree[path] = std::string(bytes.begin(), bytes.end());
        }
    }
    return tree;
}

nlohmann::json manifestOf(const fs::path& folder) {
    const Bytes bytes = bytesOf(folder / "manifest.json");
    nlohmann::json json;
    // An EXPECT, as gtest's ASSERT macros return without a value and so don't compile in a
    // function that returns one. After a failed parse the caller goes on with whatever json holds.
    EXPECT_TRUE(parseJson(std::string(bytes.begin(), bytes.end()), json));
    return json;
}

// Looks an entry up by its Amiga path, not by the name it got on the host. The pointer leads into
// the manifest passed in, so callers keep that in a variable of their own for as long as they use
// the entry. Of two entries with the same path the first is returned; with none, the result is
// null.
const nlohmann::json* entryNamed(const nlohmann::json& manifest, const std::string& amigaPath) {
    for (const nlohmann::json& e : manifest.at("files"))
        if (e.at("amigaPath") == amigaPath) return &e;
    return nullptr;
}

// One kind of disk to build. The three flags go to AmigaImageWriter in this order, and ffs also
// decides how many data bytes a block holds.
struct Flavour {
    const char* name;
    bool ffs, hd, international;
};
constexpr Flavour Flavours[] = {
    {"OFS DD", false, false, false},
    {"FFS DD", true, false, false},
    {"OFS international HD", false, true, true},
    {"FFS international HD", true, true, true},
};

// A disk of files at the edges of the block lists: empty, one block, 72 blocks (all in the
// header), 73 (one in an extension block), a name of 30 characters, nested directories.
Bytes edgeDisk(const Flavour& f) {
    AmigaImageWriter w({f.ffs, f.hd, f.international, true, "Edges"});
    // An FFS data block is all file content; an OFS one spends 24 of its 512 bytes on its own
    // header, which leaves 488. Sizes given as multiples of this number meet the same block edges
    // on both file systems.
    const uint32_t per = f.ffs ? 512 : 488;
    const uint32_t work = w.addDirectory(w.root(), "Work");
    const uint32_t deeper = w.addDirectory(work, "Deeper");
    w.addFile(w.root(), "empty", {});
    w.addFile(w.root(), "one block", contentOf(per, 2));
    w.addFile(work, "seventy-two", contentOf(72 * per, 3));
    // The 17 bytes over leave the last block partly filled, so the right length can't come from
    // counting blocks. On FFS the file is 73 * 512 + 17 = 37393 bytes, on OFS 73 * 488 + 17 =
    // 35641.
    w.addFile(work, "seventy-three", contentOf(73 * per + 17, 4));
    w.addFile(deeper, "Name of exactly thirty letters", contentOf(5000, 5));
    w.addDirectory(deeper, "empty dir");
    return w.image();
}

TEST(ExtractProgram, SoundDisksGiveWhatAnIndependentReaderExtracts) {
    // Without the other reader there is nothing to compare with, so the test is reported as
    // skipped, not as passed.
    if (access(Unadf, X_OK) != 0) GTEST_SKIP() << "unadf is not installed (scripts/packages installs it): nothing to compare with";
    for (const Flavour& f : Flavours) {
        SCOPED_TRACE(f.name);
        TempDir dir;
        writeBytes(dir / "disk.adf", edgeDisk(f));
        // The folder "ours" isn't made beforehand: the program has to create it. The one for unadf
        // is made by the test below.
        const ProgramRun ours = runProgram(Program, {"--extract", (dir / "disk.adf").string(), (dir / "ours").string()});
        EXPECT_EQ(ours.exitCode, 0) << ours.output << ours.errors;
        fs::create_directory(dir / "theirs");
        const ProgramRun theirs = runProgram(Unadf, {(dir / "disk.adf").string(), "-d", (dir / "theirs").string()});
        ASSERT_EQ(theirs.exitCode, 0) << theirs.output;
        const std::map<std::string, std::string> mine = treeOf(dir / "ours");
        EXPECT_EQ(mine, treeOf(dir / "theirs"));
        // Equal trees alone would also come from two readers that went wrong in the same way, so
        // one size is checked against a number worked out here.
        EXPECT_EQ(mine.at("Work/seventy-three").size(), (f.ffs ? 512u : 488u) * 73 + 17);
        // The counts match edgeDisk: five files, the empty one included, and the directories Work,
        // Deeper and "empty dir".
        EXPECT_NE(ours.output.find("Files saved in " + (dir / "ours").string() + ": 5 whole, 0 damaged, 0 recovered, "
                                   "0 not written; 3 directories, 0 links."),
                  std::string::npos)
            << ours.output;
    }
}

// What a host's files cannot hold goes to the manifest; the AmigaDOS date is the modification time.
TEST(ExtractProgram, DatesProtectionCommentsAndLinks) {
    TempDir dir;
    AmigaImageWriter w({true, false, false, true, "Kept"});
    const uint32_t file = w.addFile(w.root(), "Script", contentOf(300));
    w.addSoftLink(w.root(), "Soft", "Work:Script");
    w.addHardLink(w.root(), "Hard", file);
    Bytes image = w.image();
    // Word 80 of the file header, at byte 320, holds the protection bits. The lowest four work the
    // other way round from the rest: a set bit takes a right away. So 0x04 forbids writing, while
    // 0x40 marks a script.
    AmigaImageWriter::setWordSummed(image, file, 80, 0x40 | 0x04);  // script, not writable
    const std::string comment = "run me";
    // The comment is stored as a length byte at 328 and its characters from 329. These bytes are
    // written straight into the image without touching the block's checksum; the summed writes of
    // the date come after them.
    image[size_t(file) * 512 + 328] = uint8_t(comment.size());
    std::copy(comment.begin(), comment.end(), image.begin() + long(file) * 512 + 329);
    // Words 105 to 107 hold the date as days since 1 January 1978, minutes of the day and ticks of
    // 1/50 second. 1 January 1994 is day 5844, and 256 days on is 14 September. 13 * 60 + 7 is
    // 13:07, and 25 * 50 + 10 = 1260 ticks is 25.2 seconds.
    AmigaImageWriter::setWordSummed(image, file, 105, 6100);  // 1994-09-14
    AmigaImageWriter::setWordSummed(image, file, 106, 13 * 60 + 7);
    AmigaImageWriter::setWordSummed(image, file, 107, 25 * 50 + 10);
    writeBytes(dir / "disk.adf", image);

    const ProgramRun run = runProgram(Program, {"--extract", (dir / "disk.adf").string(), (dir / "out").string()});
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    // "Soft" is absent on purpose: a soft link makes no file and appears in the manifest only.
    EXPECT_EQ(TempDir::entriesOf(dir / "out"), (std::vector<std::string>{"Hard", "Script", "manifest.json"}));
    EXPECT_EQ(bytesOf(dir / "out" / "Hard"), contentOf(300)) << "a hard link is a copy of its file";

    struct stat facts {};
    ASSERT_EQ(stat((dir / "out" / "Script").c_str(), &facts), 0);
    std::tm local{};
    // tm counts years from 1900 and months from 0, so 94 and 8 stand for September 1994.
    local.tm_year = 94, local.tm_mon = 8, local.tm_mday = 14, local.tm_hour = 13, local.tm_min = 7, local.tm_sec = 25;
    // With -1, mktime itself finds out whether summer time held on that day. A fixed 0 would put
    // the expected time an hour off wherever it did.
    local.tm_isdst = -1;
    EXPECT_EQ(facts.st_mtim.tv_sec, std::mktime(&local)) << "the Amiga's clock time, as local time";
    // The 10 ticks left over after 25 whole seconds are 10/50 s, or 200 million nanoseconds, so
    // the fraction must survive too. The manifest's date below stops at whole seconds.
    EXPECT_EQ(facts.st_mtim.tv_nsec, 200000000);

    const nlohmann::json manifest = manifestOf(dir / "out");
    EXPECT_EQ(manifest.at("volume"), "Kept");
    const nlohmann::json* script = entryNamed(manifest, "Script");
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->at("path"), "Script");
    EXPECT_EQ(script->at("size"), 300);
    EXPECT_EQ(script->at("date"), "1994-09-14 13:07:25");
    // The letters stand for hsparwed, with a dash where one doesn't apply: s for the script bit,
    // and a dash in place of w because 0x04 takes writing away. The raw value is checked as well.
    EXPECT_EQ(script->at("protection"), "-s--r-ed");
    EXPECT_EQ(script->at("protectionBits"), 0x44);
    EXPECT_EQ(script->at("comment"), comment);
    EXPECT_EQ(script->at("state"), "whole");
    EXPECT_TRUE(script->at("lost").empty());
    const nlohmann::json* soft = entryNamed(manifest, "Soft");
    ASSERT_NE(soft, nullptr);
    EXPECT_EQ(soft->at("kind"), "soft link");
    EXPECT_EQ(soft->at("linkTarget"), "Work:Script");
    EXPECT_TRUE(soft->at("path").is_null()) << "listed, not written";
    const nlohmann::json* hard = entryNamed(manifest, "Hard");
    ASSERT_NE(hard, nullptr);
    EXPECT_EQ(hard->at("kind"), "hard link");
    EXPECT_EQ(hard->at("linkTarget"), "Script");
    EXPECT_EQ(hard->at("path"), "Hard");
}

// A disk read on the virtual board with a bad sector in a file's data and a missing one in the
// extension block of another: both files are saved with every sound block in place and the
// rest filled, marked as damaged, and the manifest gives the bytes lost.
TEST(ExtractProgram, AfterAReadWithDamageInDataAndInAnExtensionBlock) {
    TempDir dir;
    AmigaImageWriter w({true, false, false, true, "Damaged"});
    const uint32_t work = w.addDirectory(w.root(), "Work");
    // 80 blocks are 8 more than a header lists, so "big" needs an extension block. "NOTES.TXT"
    // takes 12 blocks and does without one.
    const Bytes notes = contentOf(6000), big = contentOf(80 * 512, 7), fine = contentOf(900, 3);
    const uint32_t notesFile = w.addFile(work, "NOTES.TXT", notes);
    const uint32_t bigFile = w.addFile(w.root(), "big", big);
    w.addFile(w.root(), "fine", fine);
    const Bytes image = w.image();
    const uint32_t hitData = w.dataBlocks(notesFile)[5];
    const uint32_t extension = w.extensionBlocks(bigFile).at(0);
    // A DD track has 11 sectors, so block / 11 is the track. The two faults have to lie on
    // different ones.
    ASSERT_NE(hitData / 11, extension / 11) << "two tracks";

    sim::VirtualBoard board;
    board.loadAdfBytes(image, false);
    sim::BoardConfig config = board.config();
    // The board wants cylinder, side and sector, and a DD cylinder has 22 blocks over its two
    // sides. Block 100, for example, is cylinder 100 / 22 = 4, side 100 / 11 % 2 = 1 and sector
    // 100 % 11 = 1.
    config.drive.sectors = {
        {int(hitData / 22), int(hitData / 11 % 2), int(hitData % 11), sim::SectorFault::Kind::Bad, 1},
        {int(extension / 22), int(extension / 11 % 2), int(extension % 11), sim::SectorFault::Kind::Missing, 1}};
    board.setConfig(config);
    ASSERT_TRUE(board.start());
    // "--on-error ignore" lets the read run to its end past sectors it can't get.
    // "--bad-sector-filler" puts a known text in their place, which the byte comparison below
    // depends on.
    const ProgramRun run = runOnBoard(board, {(dir / "disk.adf").string(), "--extract", (dir / "files").string(),
                                              "--retries", "1", "--on-error", "ignore", "--quiet", "--bad-sector-filler"});
    EXPECT_EQ(run.exitCode, 3) << tailOf(run.output) << run.errors;
    const size_t saved = run.output.find("Files saved in " + (dir / "files").string() + ": 1 whole, 2 damaged,");
    EXPECT_NE(saved, std::string::npos) << run.output;
    // The line about the saved files has to come before the closing line of the job.
    EXPECT_LT(saved, run.output.find(finalLine("File created with partial success.")));

    EXPECT_EQ(TempDir::entriesOf(dir / "files"), (std::vector<std::string>{"Work", "big.damaged", "fine", "manifest.json"}));
    EXPECT_EQ(bytesOf(dir / "files" / "fine"), fine);
    const Bytes gotNotes = bytesOf(dir / "files" / "Work" / "NOTES.TXT.damaged");
    ASSERT_EQ(gotNotes.size(), notes.size());
    for (size_t at = 0; at < notes.size(); ++at) {
        // Block index 5 of an FFS file covers bytes 2560 to 3071. The filler text repeats every 16
        // bytes and 2560 is a multiple of 16, so at % 16 is also the right place within the block.
        if (at >= 5 * 512 && at < 6 * 512) {
            ASSERT_EQ(gotNotes[at], uint8_t(BadSectorFillerText[at % 16])) << at;
        } else {
            ASSERT_EQ(gotNotes[at], notes[at]) << at;
        }
    }
    const Bytes gotBig = bytesOf(dir / "files" / "big.damaged");
    ASSERT_EQ(gotBig.size(), big.size());
    // Only the first 72 blocks are compared. FFS data blocks carry no mark of the file they belong
    // to, so once the extension block is gone nothing says where the last 8 are, even though they
    // read well. The file keeps its full length all the same.
    EXPECT_TRUE(std::equal(big.begin(), big.begin() + 72 * 512, gotBig.begin())) << "what the header lists";

    const nlohmann::json manifest = manifestOf(dir / "files");
    const nlohmann::json* n = entryNamed(manifest, "Work/NOTES.TXT");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->at("path"), "Work/NOTES.TXT.damaged");
    EXPECT_EQ(n->at("state"), "damaged");
    // "to" is the first byte after the gap: 5 * 512 = 2560 up to 6 * 512 = 3072.
    EXPECT_EQ(n->at("lost"), nlohmann::json::parse(R"([{"from":2560,"to":3072}])"));
    const nlohmann::json* b = entryNamed(manifest, "big");
    ASSERT_NE(b, nullptr);
    // All that the extension block listed counts as lost, from 72 * 512 = 36864 to the end at 80 *
    // 512 = 40960.
    EXPECT_EQ(b->at("lost"), nlohmann::json::parse(R"([{"from":36864,"to":40960}])"));
    EXPECT_EQ(entryNamed(manifest, "fine")->at("state"), "whole");
}

// An OFS image from elsewhere, without a report: a sector another tool filled with the
// bad-sector filler and a block whose checksum fails are found by the blocks' own checks; a
// deleted file comes back only with --undelete.
TEST(ExtractProgram, AnOfsImageFromElsewhereWithoutAReport) {
    TempDir dir;
    AmigaImageWriter w({false, false, false, true, "Elsewhere"});
    const Bytes letter = contentOf(4000), old = contentOf(1000, 5);
    const uint32_t file = w.addFile(w.root(), "letter", letter);
    const uint32_t gone = w.addFile(w.root(), "old", old);
    Bytes image = w.image();
    const std::vector<uint32_t> data = w.dataBlocks(file);
    // The whole block is overwritten, its OFS header too, as a tool that fills sectors knows
    // nothing of files.
    fillBadSector(std::span<uint8_t>(image).subspan(size_t(data[1]) * 512, 512));
    // One flipped bit in the data part, past the 24-byte header. The block's checksum no longer
    // fits, and since it can't tell which byte is wrong, the whole block has to count as lost.
    image[size_t(data[4]) * 512 + 100] ^= 0x20;
    // "old" deleted: out of the root's table, its header and data blocks free in the bitmap.
    AmigaImageWriter::setWordSummed(image, w.root(), 6 + int(w.hashOf("old")), 0);
    std::vector<uint32_t> freed = w.dataBlocks(gone);
    // The header block has to be freed along with the data blocks, as a deletion frees them all.
    freed.push_back(gone);
    const uint32_t bitmap = w.bitmapBlock();
    // In the bitmap a set bit means free. Block b is bit (b - 2) % 32 of a big-endian long, and
    // the longs start after the 4-byte checksum. Block 882 gives 880: long 27, bit 16, so byte 4 +
    // 108 + 3 - 2 = 113 of the block, mask 1.
    for (uint32_t b : freed) image[size_t(bitmap) * 512 + 4 + ((b - 2) / 32) * 4 + 3 - ((b - 2) % 32) / 8] |= uint8_t(1u << ((b - 2) % 8));
    AmigaImageWriter::setWordSummed(image, bitmap, 0, 0);
    uint32_t sum = 0;
    for (int i = 0; i < 128; ++i) {
        const uint8_t* p = image.data() + size_t(bitmap) * 512 + size_t(i) * 4;
        sum += uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    // A bitmap block keeps its checksum in its first long, chosen so that all 128 longs add up to
    // zero modulo 2^32. The sum is therefore taken with that long at 0, and its negative is
    // stored.
    AmigaImageWriter::setWordIn(image, bitmap, 0, uint32_t(0) - sum);
    writeBytes(dir / "disk.adf", image);

    const ProgramRun run = runProgram(Program, {"--extract", (dir / "disk.adf").string(), (dir / "out").string()});
    EXPECT_EQ(run.exitCode, 3) << run.output << run.errors;
    EXPECT_EQ(TempDir::entriesOf(dir / "out"), (std::vector<std::string>{"letter.damaged", "manifest.json"}));
    EXPECT_NE(run.output.find("1 deleted file can be recovered too: give --undelete."), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("damage is known from the OFS blocks' own checks and the bad-sector filler only"),
              std::string::npos);
    const nlohmann::json manifest = manifestOf(dir / "out");
    const nlohmann::json* e = entryNamed(manifest, "letter");
    ASSERT_NE(e, nullptr);
    // An OFS block carries 488 bytes of the file, so blocks 1 and 4 are bytes 488 to 976 and 1952
    // to 2440. The two gaps stay apart because blocks 2 and 3 between them are sound.
    EXPECT_EQ(e->at("lost"), nlohmann::json::parse(R"([{"from":488,"to":976},{"from":1952,"to":2440}])"));

    // A second folder is needed, as the first run has filled "out" and only a new or empty one is
    // accepted.
    const ProgramRun undeleted =
        runProgram(Program, {"--extract", (dir / "disk.adf").string(), (dir / "all").string(), "--undelete"});
    // Still 3: "letter" is as damaged as before, whatever else is recovered.
    EXPECT_EQ(undeleted.exitCode, 3) << undeleted.output << undeleted.errors;
    EXPECT_EQ(bytesOf(dir / "all" / "deleted" / "old"), old);
    const nlohmann::json all = manifestOf(dir / "all");
    const nlohmann::json* d = entryNamed(all, "old");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->at("path"), "deleted/old");
    EXPECT_EQ(d->at("found"), "deleted");
    EXPECT_EQ(d->at("state"), "recovered");
    EXPECT_EQ(d->at("parentPath"), "/");
}

// The root block never reads: nothing is reached from the top, and every file is found by its
// header, in lost+found, directories with what they held.
TEST(ExtractProgram, AfterAReadThatLostTheRootBlock) {
    TempDir dir;
    AmigaImageWriter w({false, false, false, true, "Rootless"});
    const uint32_t s = w.addDirectory(w.root(), "S");
    const Bytes startup = contentOf(1141), readme = contentOf(3000, 9);
    w.addFile(s, "Startup-Sequence", startup);
    w.addFile(w.root(), "ReadMe", readme);
    const Bytes image = w.image();
    sim::VirtualBoard board;
    board.loadAdfBytes(image, false);
    sim::BoardConfig config = board.config();
    const uint32_t root = w.root();
    // On a DD disk the root is block 880, in the middle: cylinder 40, side 0, sector 0. It holds
    // the table from which every path starts.
    config.drive.sectors = {{int(root / 22), int(root / 11 % 2), int(root % 11), sim::SectorFault::Kind::Missing, 1}};
    board.setConfig(config);
    ASSERT_TRUE(board.start());
    const ProgramRun run = runOnBoard(board, {(dir / "disk.adf").string(), "--extract", (dir / "files").string(),
                                              "--retries", "1", "--on-error", "ignore", "--quiet"});
    EXPECT_EQ(run.exitCode, 3) << tailOf(run.output) << run.errors;
    // S comes back as a directory with its file inside, not as two loose finds, because the file's
    // header names S as its parent and the header of S did read.
    EXPECT_EQ(treeOf(dir / "files"), (std::map<std::string, std::string>{
                                         {"lost+found/", ""},
                                         {"lost+found/ReadMe", std::string(readme.begin(), readme.end())},
                                         {"lost+found/S/", ""},
                                         {"lost+found/S/Startup-Sequence", std::string(startup.begin(), startup.end())}}));
    const nlohmann::json manifest = manifestOf(dir / "files");
    const nlohmann::json* r = entryNamed(manifest, "ReadMe");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->at("found"), "lost+found");
    EXPECT_EQ(r->at("state"), "recovered");
    // The parent can be given by its block number only: the files' headers hold that number, while
    // the block itself was never read.
    EXPECT_EQ(r->at("parentBlock"), root);
    EXPECT_NE(run.output.find("lost+found/ReadMe: recovered (a file lost from the root)"), std::string::npos) << run.output;
}

// Names a crafted disk may hold: a path separator, "." and "..", names equal up to case, names
// of the folder's own files. Each is written under a name of its own inside the folder; the
// manifest keeps the Amiga name.
TEST(ExtractProgram, NamesThatNeedChangingAndNothingOutsideTheFolder) {
    TempDir dir;
    AmigaImageWriter w({true, false, false, true, "Crafted"});
    // If this name were used as it stands, "escaped" would land one level above the output folder,
    // in "inside". The "../../etc/passwd" below would go two levels up, beside the disk image.
    // Both places are listed after the run.
    const uint32_t dots = w.addDirectory(w.root(), "..");
    w.addFile(dots, "escaped", contentOf(10));
    w.addFile(w.root(), "../../etc/passwd", contentOf(11));
    w.addFile(w.root(), ".", contentOf(12));
    w.addFile(w.root(), "Readme", contentOf(13));
    w.addFile(w.root(), "README", contentOf(14));
    w.addFile(w.root(), "manifest.json", contentOf(15));
    w.addDirectory(w.root(), "lost+found");
    w.addFile(w.root(), "CON", contentOf(16));
    writeBytes(dir / "disk.adf", w.image());
    fs::create_directory(dir / "inside");

    const ProgramRun run = runProgram(Program, {"--extract", (dir / "disk.adf").string(), (dir / "inside" / "out").string()});
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_EQ(TempDir::entriesOf(dir.path()), (std::vector<std::string>{"disk.adf", "inside"}));
    EXPECT_EQ(TempDir::entriesOf(dir / "inside"), (std::vector<std::string>{"out"}));
    const std::vector<std::string> names = TempDir::entriesOf(dir / "inside" / "out");
    // Each slash becomes "_", "." becomes "_" and ".." becomes "__", while dots within a longer
    // name stay. A name already taken gets "~2" ahead of its ending, as in "manifest~2.json",
    // since manifest.json and lost+found belong to the program.
    const std::vector<std::string> expected = {".._.._etc_passwd", "CON", "README", "Readme~2", "_", "__", "lost+found~2", "manifest.json",
                                               "manifest~2.json"};
    // Which of "Readme" and "README" comes first, and so keeps its name, isn't laid down here.
    // Either result is right as long as one of the two gives way.
    std::vector<std::string> either = expected;
    either[2] = "README~2", either[3] = "Readme";
    std::sort(either.begin(), either.end());
    EXPECT_TRUE(names == expected || names == either) << ::testing::PrintToString(names);
    EXPECT_EQ(TempDir::entriesOf(dir / "inside" / "out" / "__"), (std::vector<std::string>{"escaped"}));
    const nlohmann::json manifest = manifestOf(dir / "inside" / "out");
    const nlohmann::json* passwd = entryNamed(manifest, "../../etc/passwd");
    ASSERT_NE(passwd, nullptr);
    EXPECT_EQ(passwd->at("path"), ".._.._etc_passwd");
    EXPECT_EQ(passwd->at("name"), "../../etc/passwd");
}

// The folder must be new or empty; a file that cannot be written ends the job with its name and
// the system's reason, and leaves nothing under its name; the exit code tells.
TEST(ExtractProgram, FoldersItRefusesAndFilesItCannotWrite) {
    TempDir dir;
    AmigaImageWriter w({true, false, false, true, "Plain"});
    w.addFile(w.root(), "small", contentOf(100));
    // Twice the size limit set further down, while "small" fits well within it.
    w.addFile(w.root(), "zlarge", contentOf(60000));
    writeBytes(dir / "disk.adf", w.image());
    fs::create_directory(dir / "full");
    writeBytes(dir / "full" / "keep", Bytes{1, 2, 3});
    fs::create_directory(dir / "empty");
    fs::create_directory(dir / "inner");
    fs::create_directory(dir / "conv");
    writeBytes(dir / "file", Bytes{1});
    const std::string image = (dir / "disk.adf").string();
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string says;
    };
    // Exit code 1 is for a folder or disk that can't be used, 2 for a command line refused
    // beforehand. "no-such-port" gets 2 and the message about the clash, so the names are compared
    // before the port is tried. A missing folder is made, as "other" shows, but not a missing
    // parent, as in "no/such".
    const Case cases[] = {
        {{"--extract", image, (dir / "full").string()}, 1, "the folder exists and is not empty"},
        {{"--extract", image, (dir / "file").string()}, 1, "it exists and is not a folder"},
        {{"--extract", image, (dir / "no" / "such").string()}, 1, "No such file or directory"},
        {{"--extract", (Fixtures / "dd-random.adf").string(), (dir / "notdos").string()}, 1,
         "No files can be saved: not an AmigaDOS disk"},
        // A file of the job's own in the folder would leave it not empty by the time the files are
        // saved: refused as any two of a job's files that are one.
        {{"no-such-port", (dir / "inner" / "disk.adf").string(), "--extract", (dir / "inner").string()}, 2,
         "The image " + (dir / "inner" / "disk.adf").string() + " could land on one of the saved files in " +
             (dir / "inner").string()},
        {{"--convert", (Fixtures / "dd-badsector.scp").string(), (dir / "c.adf").string(), "--extract",
          (dir / "conv").string(), "--report", (dir / "conv" / "r.json").string()},
         2, "The report " + (dir / "conv" / "r.json").string() + " could land on one of the saved files in"},
        {{"--extract", image, (dir / "empty").string()}, 0, ""},
        {{image, "--extract", (dir / "other").string()}, 0, ""},
    };
    for (const Case& c : cases) {
        const ProgramRun run = runProgram(Program, c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments[2] << run.output << run.errors;
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
    }
    // A refused folder must come out as it was, with nothing added or removed.
    EXPECT_EQ(TempDir::entriesOf(dir / "full"), std::vector<std::string>{"keep"});
    EXPECT_FALSE(fs::exists(dir / "notdos")) << "nothing made for a disk that holds nothing";
    EXPECT_EQ(TempDir::entriesOf(dir / "other"), (std::vector<std::string>{"manifest.json", "small", "zlarge"}));

    // A disk that fills up: the job ends at the file, which is not left half written.
    ProgramOptions small;
    small.fileSizeLimit = 30000;
    const ProgramRun full = runProgram(Program, {"--extract", image, (dir / "limited").string()}, small);
    EXPECT_EQ(full.exitCode, 1) << full.output << full.errors;
    // "File too large" is the system's own text for a write past the size limit, passed on after
    // the full path of the file.
    EXPECT_NE(full.errors.find("The files cannot all be saved: " + (dir / "limited" / "zlarge").string() + ": File too large"),
              std::string::npos)
        << full.errors;
    // The file saved before the failure stays and the manifest is still written; only the
    // unfinished one is removed.
    EXPECT_EQ(TempDir::entriesOf(dir / "limited"), (std::vector<std::string>{"manifest.json", "small"}));
}

// A batch saves each disk's files into a folder named as its image, beside it.
TEST(ExtractProgram, EachDiskOfABatchBesideItsImage) {
    using namespace std::chrono_literals;
    TempDir dir;
    AmigaImageWriter one({true, false, false, true, "Workbench"}), two({true, false, false, true, "Extras"});
    one.addFile(one.root(), "ReadMe", contentOf(900));
    const uint32_t tools = two.addDirectory(two.root(), "Tools");
    const uint32_t icon = two.addFile(tools, "IconEdit", contentOf(30000, 3));
    const Bytes first = one.image(), second = two.image();
    // Index 10 lies among the 72 blocks that the header lists, so the fault costs the file a
    // single data block.
    const uint32_t hit = two.dataBlocks(icon)[10];
    // Where the second disk's files would go, a folder is already: its image and folder take the next name.
    fs::create_directory(dir / "Extras");
    writeBytes(dir / "Extras" / "old", Bytes{1});

    sim::VirtualBoard board;
    board.loadAdfBytes(first, false);
    sim::BoardConfig config = board.config();
    // The batch waits for one disk to leave and the next to come, so the board must report disk
    // changes. This is set before the board starts.
    config.firmware.features |= sim::FirmwareSpec::DiskChangePin;
    board.setConfig(config);
    ASSERT_TRUE(board.start());
    // Started alongside the test instead of being run to its end, because the disks have to be
    // changed while it works.
    RunningProgram program(Program, {board.devicePath(), "--batch", dir.path().string(), "--extract", "--retries", "1",
                                     "--on-error", "ignore", "--quiet"});
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.waitForOutput("Take the disk out", 30s)) << tailOf(program.output());
    board.removeDisk();
    ASSERT_TRUE(program.waitForOutput("Put the next disk in.", 10s)) << tailOf(program.output());
    // The fault is added between the disks, so the first reads without damage and only the second
    // is hit. It has to be in place before the second disk is loaded, when reading may begin.
    sim::DriveFaults faults = board.config().drive;
    faults.sectors = {{int(hit / 22), int(hit / 11 % 2), int(hit % 11), sim::SectorFault::Kind::Bad, 1}};
    board.setDriveFaults(faults);
    board.loadAdfBytes(second, false);
    // The 2 asks for the prompt's second appearance; the first is still in the collected output
    // and would end the wait at once.
    ASSERT_TRUE(program.waitForOutput("Take the disk out", 30s, 2)) << tailOf(program.output());
    // A batch goes on asking for disks until it is interrupted. The exit code still tells of the
    // damage on the second disk.
    program.signal(SIGINT);
    ASSERT_TRUE(program.waitForExit(10s));
    EXPECT_EQ(program.exitCode(), 3) << tailOf(program.output());

    // No Extras.adf was there, only the folder, yet the image is called Extras-2.adf: image and
    // folder share one free name so that they stay a pair.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"Extras", "Extras-2", "Extras-2.adf", "Workbench", "Workbench.adf",
                                                       "batch-summary.csv"}));
    const Bytes readMe = contentOf(900);
    EXPECT_EQ(treeOf(dir / "Workbench"), (std::map<std::string, std::string>{{"ReadMe", std::string(readMe.begin(), readMe.end())}}));
    EXPECT_EQ(TempDir::entriesOf(dir / "Extras"), std::vector<std::string>{"old"}) << "an earlier folder is left alone";
    EXPECT_EQ(TempDir::entriesOf(dir / "Extras-2" / "Tools"), std::vector<std::string>{"IconEdit.damaged"});
    EXPECT_NE(program.output().find("Files saved in " + (dir / "Extras-2").string() + ": 0 whole, 1 damaged"),
              std::string::npos)
        << program.output();
}

TEST(ExtractOptions, FormsAndMisfits) {
    // Puts the program's name in front, as in a real argument list, so that each case below shows
    // only what a user types. The list is taken by value, so the caller's words stay unchanged.
    auto read = [](std::vector<std::wstring> words) {
        words.insert(words.begin(), L"Morvane");
        return readCommandLine(words);
    };
    // With an image and no port, the option may stand before or after the image's name; both
    // orders mean the same job.
    for (const auto& words : {std::vector<std::wstring>{L"--extract", L"disk.adf", L"out"},
                              std::vector<std::wstring>{L"disk.adf", L"--extract", L"out"}}) {
        const ConsoleCommand alone = read(words);
        EXPECT_EQ(alone.job, ConsoleJob::Extract);
        EXPECT_EQ(alone.inputName, L"disk.adf");
        EXPECT_EQ(alone.options.extractFolder, L"out");
    }
    // With a port in front, saving the files becomes a step after the read: the job stays ReadDisk
    // and only the options carry the folder.
    const ConsoleCommand afterRead = read({L"COM3", L"disk.adf", L"--extract", L"out", L"--undelete"});
    EXPECT_EQ(afterRead.job, ConsoleJob::ReadDisk);
    EXPECT_EQ(afterRead.options.extractFolder, L"out");
    EXPECT_TRUE(afterRead.options.undelete);
    EXPECT_EQ(read({L"--convert", L"in.scp", L"out.adf", L"--extract", L"dir"}).job, ConsoleJob::Convert);
    const ConsoleCommand batch = read({L"COM3", L"--batch", L"disks", L"--extract"});
    EXPECT_EQ(batch.job, ConsoleJob::Batch);
    // In a batch the option is a plain switch, as each folder takes its name from the image.
    EXPECT_TRUE(batch.options.extract);
    // A report and the filler are accepted when files are taken from an existing image; a map
    // isn't, as the last of the misfits shows.
    EXPECT_EQ(read({L"--extract", L"disk.adf", L"out", L"--report", L"r.json", L"--bad-sector-filler"}).job,
              ConsoleJob::Extract);
    // Each line is refused with a message that must contain the given words. The reasons: no ADF
    // among the outputs to take files from, no folder named, a folder named where a batch picks
    // its own, or an option that doesn't belong to the job.
    const struct {
        std::vector<std::wstring> words;
        std::string says;
    } misfits[] = {
        {{L"COM3", L"disk.scp", L"--extract", L"out"}, "--extract is for an ADF image"},
        {{L"--convert", L"in.adf", L"out.scp", L"--extract", L"d"}, "--extract is for an ADF image"},
        {{L"COM3", L"disk.adf", L"WRITE", L"--extract", L"d"}, "--extract is for an ADF image"},
        {{L"COM3", L"disk.adf", L"--extract"}, "--extract needs the folder"},
        {{L"disk.adf", L"--extract"}, "--extract needs the folder"},
        {{L"COM3", L"disk.adf", L"--undelete"}, "--undelete goes with --extract."},
        {{L"COM3", L"--batch", L"disks", L"--extract", L"d"}, "With --batch, --extract takes no folder"},
        {{L"COM3", L"--batch", L"disks", L"--scp", L"--extract"}, "give --adf or --adz too"},
        {{L"--extract", L"disk.adf", L"out", L"--map", L"m.png"}, "--map and --report are for"},
    };
    for (const auto& m : misfits) {
        const ConsoleCommand c = read(m.words);
        EXPECT_EQ(c.job, ConsoleJob::BadOptions) << toUtf8(m.words[1]);
        EXPECT_NE(c.problem.find(m.says), std::string::npos) << c.problem;
    }
}

}  // namespace
}  // namespace Tarvelin
