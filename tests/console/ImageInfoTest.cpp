// --info: the files an ADF image holds and which of them bad or missing sectors hit, on its
// own with the image's report, after a read on the virtual board, and in the read's report.
#include <gtest/gtest.h>

#include "base/BadSectorFiller.h"
#include "base/Sha256.h"
#include "base/WideText.h"
#include "console/CommandLine.h"
#include "report/ReadReport.h"
#include "tests/console/SectorMapChecks.h"
#include "tests/support/AmigaImageWriter.h"

namespace Tarvelin {
namespace {

using namespace testing;

// The step of 31 is odd, so a byte value comes back only after 256 bytes and no data block made
// from this is all zeros. A sector that a test blanks therefore always differs from what the file
// held.
Bytes contentOf(size_t size) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 31 + 7);
    return bytes;
}

// A Workbench-like disk; the blocks of what the tests damage are kept.
struct Disk {
    // The first four flags are FFS, HD, international names and bootable, so this is a bootable
    // OFS disk. The image is taken last because it has to hold all the entries added before it.
    explicit Disk(bool hd = false) : writer({false, hd, false, true, "Rescue Me"}) {
        const uint32_t system = writer.addDirectory(writer.root(), "System");
        devs = writer.addDirectory(writer.root(), "Devs");
        // An OFS data block carries 488 of its 512 bytes, so 12000 bytes take 25 blocks. The
        // expected "data block 4 of 25" depends on this size.
        format = writer.addFile(system, "Format", contentOf(12000));
        // 40000 bytes take 82 OFS data blocks. A file header lists only 72, so this file also
        // needs one extension block for the last 10, which the test of the early stop relies on.
        // Changing the size changes the expected "of 82" texts.
        config = writer.addFile(devs, "system-configuration", contentOf(40000));
        startup = writer.addFile(writer.root(), "Startup-Sequence", contentOf(700));
        writer.addFile(devs, "keymap", contentOf(300));
        image = writer.image();
    }
    AmigaImageWriter writer;
    // Header blocks of the entries. The numbers of data and extension blocks are asked of the
    // writer by these, so the tests need not know how it lays files out.
    uint32_t devs, format, config, startup;
    Bytes image;
};

// The sector of the virtual board's disk that holds block b.
sim::SectorFault faultAt(uint32_t block, bool hd, sim::SectorFault::Kind kind = sim::SectorFault::Kind::Bad) {
    // Blocks run through the sectors of a track, then the other head, then the next cylinder. DD
    // block 881 gives 881 / 22 = cylinder 40, 881 / 11 = 80 and so head 0, and 881 % 11 = sector
    // 1. The same number on an HD disk lands on cylinder 20, so the density must match the image.
    const uint32_t perTrack = hd ? 22 : 11;
    return {int(block / (2 * perTrack)), int(block / perTrack % 2), int(block % perTrack), kind, 1};
}

// "blocks 881, 882, ... and 871 more", as the listing shows a run of blocks.
std::string blockRun(uint32_t first, uint32_t count) {
    // At most eight numbers are spelled out and the rest are counted: a run of 879 blocks from 881
    // shows 881 to 888 and then "and 871 more". A run of exactly eight gets no tail, and a single
    // block gets the singular word.
    std::string text = count == 1 ? "block " : "blocks ";
    for (uint32_t i = 0; i < count && i < 8; ++i) text += (i ? ", " : "") + std::to_string(first + i);
    if (count > 8) text += " and " + std::to_string(count - 8) + " more";
    return text;
}

std::vector<std::string> damagedWhats(const nlohmann::json& fileSystem) {
    std::vector<std::string> whats;
    // The order of the report is kept, so comparing the result checks the order of the parts as
    // well as their kinds. A report without "damaged" throws here and fails the test.
    for (const nlohmann::json& part : fileSystem.at("damaged")) whats.push_back(part.at("what"));
    return whats;
}

// Block b of a DD image as the sector map counts it.
void markBlock(SectorMap& map, uint32_t block, SectorState state) {
    // Tracks count both heads of a cylinder in turn, so the block number divides straight into a
    // track: block 1500 is track 136, sector 4. The 11 is fixed, so an HD map would be marked in
    // the wrong place.
    map.track(int(block / 11)).sectors[size_t(block % 11)] = state;
}

// A DD map of 80 cylinders on which the whole disk was read without fault. Tests start from it and
// mark only their own damage, so whatever else a listing names is an error.
SectorMap readMap() {
    SectorMap map(false, 80);
    for (int t = 0; t < map.trackCount(); ++t) {
        map.track(t).done = true;
        map.track(t).sectors.fill(SectorState::Good);
    }
    return map;
}

std::string sectionOf(const std::string& output, const std::string& title) {
    // A missing title gives an empty string, so a comparison with the expected section fails and
    // shows that the section was not printed.
    const size_t at = output.find(title);
    if (at == std::string::npos) return {};
    // The section ends at a blank line or at a line that opens with a carriage return, whichever
    // comes first. A mark that is not found is npos, the largest value, so the minimum picks the
    // other one; if both are absent the rest of the output is taken.
    const size_t end = std::min(output.find("\n\n", at), output.find("\n\r", at));
    // The + 1 keeps the newline of the section's last line, which is why the expected texts end in
    // one.
    return output.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
}

TEST(ImageInfoOptions, FormsAndJobsThatTakeThemAndTheFiller) {
    // The words are taken by value so that a program name can be put in front, as the parser
    // expects it in the first place.
    auto read = [](std::vector<std::wstring> words) {
        words.insert(words.begin(), L"Morvane");
        return readCommandLine(words);
    };
    const ConsoleCommand alone = read({L"--info", L"disk.adf", L"--report", L"disk.json"});
    EXPECT_EQ(alone.job, ConsoleJob::ImageInfo);
    EXPECT_EQ(alone.inputName, L"disk.adf");
    EXPECT_EQ(alone.options.reportFile, L"disk.json");
    const ConsoleCommand afterRead = read({L"COM3", L"disk.adf", L"--info"});
    EXPECT_EQ(afterRead.job, ConsoleJob::ReadDisk);
    EXPECT_TRUE(afterRead.options.info);
    EXPECT_EQ(read({L"--convert", L"in.scp", L"out.adf", L"--info"}).job, ConsoleJob::Convert);
    EXPECT_TRUE(read({L"COM3", L"disk.adf", L"--bad-sector-filler"}).options.badSectorFiller);
    // What these share is that the option has nothing to work on or has no place in the job: an
    // SCP result has no ADF to list or fill, a write makes no image, and --info on its own takes
    // neither a map picture nor the filler. Each row needs at least three words, since the failure
    // message prints the second and third.
    for (const auto& misfit : std::vector<std::vector<std::wstring>>{{L"COM3", L"disk.scp", L"--info"},
                                                                     {L"--convert", L"in.adf", L"out.scp", L"--info"},
                                                                     {L"--info", L"disk.adf", L"--map", L"m.png"},
                                                                     {L"COM3", L"disk.adf", L"WRITE", L"--info"},
                                                                     {L"COM3", L"disk.scp", L"--bad-sector-filler"},
                                                                     {L"--info", L"disk.adf", L"--bad-sector-filler"}})
        EXPECT_EQ(read(misfit).job, ConsoleJob::BadOptions) << toUtf8(misfit[1] + L" " + misfit[2]);
}

TEST(ImageInfoProgram, ListsTheVolumeAndItsTree) {
    TempDir dir;
    Disk disk;
    writeBytes(dir / "wb.adf", disk.image);
    const ProgramRun run = runProgram(Program, {"--info", (dir / "wb.adf").string()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Volume \"Rescue Me\": DD, OFS, bootable; created 1994-06-06 14:05:09"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("The bitmap agrees with the files."), std::string::npos);
    // The whole section is compared, so a stray entry or a shifted column fails too. Entries come
    // sorted by name and not in the order they were added: System went in first and is listed
    // last, and keymap stands before system-configuration.
    EXPECT_EQ(sectionOf(run.output, "Files:"),
              "Files:\n"
              "  Devs/\n"
              "    keymap                                            300  1994-06-06 14:05\n"
              "    system-configuration                            40000  1994-06-06 14:05\n"
              "  Startup-Sequence                                    700  1994-06-06 14:05\n"
              "  System/\n"
              "    Format                                          12000  1994-06-06 14:05\n"
              "4 files (53000 bytes), 2 directories, 0 links.\n");
    EXPECT_NE(run.output.find("No sector map at hand"), std::string::npos);
}

// Damage by where it lies, as the report of the read tells it: exactly the parts hit.
TEST(ImageInfoProgram, NamesWhatTheReportsBadAndMissingSectorsHit) {
    TempDir dir;
    Disk disk;
    Bytes image = disk.image;
    // Index 20 counts from zero, so the listing calls it data block 21.
    const uint32_t data = disk.writer.dataBlocks(disk.config)[20];
    std::fill_n(image.begin() + long(data) * 512, 512, uint8_t(0));      // never found: zeros
    // One flipped bit is enough to break the header's checksum. Byte 300 lies in the table of data
    // block pointers (bytes 24 to 311), away from the name near the end of the block, so the
    // listing can still call the file Startup-Sequence while it marks it as unreadable.
    image[size_t(disk.startup) * 512 + 300] ^= 0x04;                     // kept with a bad checksum
    // This must be a block the writer left unused, because the expected listing calls it free
    // space.
    const uint32_t freeBlock = 1500;
    writeBytes(dir / "wb.adf", image);
    SectorMap map = readMap();
    markBlock(map, data, SectorState::Missing);
    markBlock(map, disk.startup, SectorState::BadChecksum);
    markBlock(map, freeBlock, SectorState::Missing);
    // The block's bytes in the image are left intact, so Devs can still be opened and the damage
    // below it found. It is listed as hit on the word of the map alone.
    markBlock(map, disk.devs, SectorState::BadChecksum);  // read right in the end, as a merge may leave it
    // The hash is taken after the damage was put in, from the same bytes that went to wb.adf.
    // --info refuses a report whose SHA-256 is not that of the image, so hashing the sound disk
    // here would end the run with exit code 1.
    ASSERT_TRUE(writeReport((dir / "wb.json").wstring(), map,
                            {"read", "wb.adf", "disk", "partial success", 3, {}, sha256Hex(image.data(), image.size())}));

    const ProgramRun run = runProgram(Program, {"--info", (dir / "wb.adf").string(), "--report", (dir / "wb.json").string()});
    EXPECT_EQ(run.exitCode, 3) << run.output;
    // Entries come first and free space last. The closing warning is due to the header of
    // Startup-Sequence: its link to the next entry of the same hash chain cannot be relied on, so
    // further files may have hung there.
    EXPECT_EQ(sectionOf(run.output, "Hit by bad or missing sectors:"),
              "Hit by bad or missing sectors:\n"
              "  Devs/: directory header (block " + std::to_string(disk.devs) + ")\n"
              "  Devs/system-configuration: data block 21 of 82 (block " + std::to_string(data) + ")\n"
              "  Startup-Sequence: header (block " + std::to_string(disk.startup) + ")\n"
              "  free space (nothing lost): block 1500\n"
              "Files may be lost: an entry that cannot be read may have held others (a directory) or led to them "
              "(the rest of its hash chain).\n");
    // This line comes from checking the image itself, where the zeroed sector is no OFS data
    // block, and not from the map.
    EXPECT_NE(run.output.find("Devs/system-configuration: Data block 21 of 82 (block " + std::to_string(data) +
                              ") is empty or was never read."),
              std::string::npos);
    EXPECT_NE(run.output.find("  Startup-Sequence  (cannot be read)"), std::string::npos);

    // Without the report only the filler tells a sector that was never read.
    Bytes filled = disk.image;
    // It starts from the sound image, so the filled sector is the only damage and the exit code of
    // 3 can come from nothing else.
    fillBadSector(std::span<uint8_t>(filled).subspan(size_t(data) * 512, 512));
    writeBytes(dir / "filled.adf", filled);
    const ProgramRun alone = runProgram(Program, {"--info", (dir / "filled.adf").string()});
    EXPECT_EQ(alone.exitCode, 3);
    EXPECT_NE(alone.output.find("  Devs/system-configuration: data block 21 of 82 (block " + std::to_string(data) + ")\n"),
              std::string::npos)
        << alone.output;
}

// A read that stopped at track 90 wrote 90 tracks; its report has the rest not read. What lies
// beyond is lost: a file's list of further blocks, headers, and free space.
TEST(ImageInfoProgram, AReadThatStoppedEarlyHasTheRestMissing) {
    TempDir dir;
    Disk disk;
    Bytes image = disk.image;
    // Blocks 0 to 989 are kept. The root at block 880 is among them, so the directory tree can
    // still be followed up to the cut.
    image.resize(90 * 11 * 512);
    writeBytes(dir / "cut.adf", image);
    SectorMap map = readMap();
    for (int t = 90; t < map.trackCount(); ++t) {
        map.track(t).done = false;
        map.track(t).sectors.fill(SectorState::NotRead);
    }
    ASSERT_TRUE(writeReport((dir / "cut.json").wstring(), map,
                            {"read", "cut.adf", "disk", "aborted", 1, {}, sha256Hex(image.data(), image.size())}));
    const ProgramRun run = runProgram(Program, {"--info", (dir / "cut.adf").string(), "--report", (dir / "cut.json").string()});
    // The 3 is the result of --info itself, which found damage. The 1 stored in the report belongs
    // to the read that was aborted.
    EXPECT_EQ(run.exitCode, 3) << run.output;
    const uint32_t extension = disk.writer.extensionBlocks(disk.config)[0];
    // The test only makes sense while the writer puts the extension block behind the cut. If its
    // layout changes, this stops the test before the checks below fail for an unclear reason.
    ASSERT_GE(extension, 990u);
    const std::string hit = sectionOf(run.output, "Hit by bad or missing sectors:");
    EXPECT_NE(hit.find("  Devs/system-configuration: block list extension (block " + std::to_string(extension) + ")\n"),
              std::string::npos)
        << hit;
    // The name was in the lost header. All that is left is the root directory's pointer to it, so
    // the entry goes by its block number.
    EXPECT_NE(hit.find("  <block " + std::to_string(disk.startup) + ">: header"), std::string::npos) << hit;
    // The bitmap was read and marks these blocks as used, but the pointers to them went with the
    // extension block and the lost headers. The run begins at 990, the first block after the cut.
    EXPECT_NE(hit.find("  used space that no file found owns (lost to damage, or never freed): blocks 990, "),
              std::string::npos)
        << hit;
    EXPECT_NE(hit.find("  free space (nothing lost): blocks "), std::string::npos) << hit;
    EXPECT_EQ(hit.find("System/Format"), std::string::npos) << "all of it lies before the cut";
}

TEST(ImageInfoProgram, ImagesItCannotUse) {
    TempDir dir;
    // A DD image is 901120 bytes, so this one is of no disk size. It counts as a disk without
    // files to list, with exit code 0, and not as a failure to read.
    writeBytes(dir / "short.adf", Bytes(900000, 0));
    // Valid JSON with none of a report's fields, so the refusal is about what the report holds and
    // not about its syntax.
    writeBytes(dir / "r.json", Bytes{'{', '}'});
    const Disk disk;
    writeBytes(dir / "wb.adf", disk.image);
    const std::string sha = sha256Hex(disk.image.data(), disk.image.size());
    SectorMap hd(true, 80);
    // This report carries the right SHA-256, so the density of its map is the only thing that can
    // be refused. The two reports after it have a fitting map and differ in the hash alone: one
    // gives none, the other gives a well-formed wrong one.
    ASSERT_TRUE(writeReport((dir / "hd.json").wstring(), hd, {"read", "x", "disk", "success", 0, {}, sha}));
    const SectorMap dd = readMap();
    ASSERT_TRUE(writeReport((dir / "old.json").wstring(), dd, {"read", "x", "disk", "success", 0, {}, {}}));
    ASSERT_TRUE(writeReport((dir / "other.json").wstring(), dd, {"read", "x", "disk", "success", 0, {}, std::string(64, 'a')}));
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string says;
    };
    const Case cases[] = {
        {{"--info", (dir / "none.adf").string()}, 1, "The image cannot be read: "},
        {{"--info", (dir / "wb.adf").string(), "--report", (dir / "r.json").string()}, 1, "The report cannot be read: "},
        {{"--info", (dir / "wb.adf").string(), "--report", (dir / "hd.json").string()}, 1,
         "The image does not fit its sector map: the map is of HD, 80 cylinders, the image holds 901120 bytes."},
        {{"--info", (dir / "wb.adf").string(), "--report", (dir / "old.json").string()}, 1,
         "is not of the image " + (dir / "wb.adf").string() + ": it gives no SHA-256 of its image."},
        {{"--info", (dir / "wb.adf").string(), "--report", (dir / "other.json").string()}, 1,
         "is not of the image " + (dir / "wb.adf").string() + ": the image's SHA-256 differs."},
        {{"--info", (Fixtures / "dd-random.adf").string()}, 0,
         "This image is not an AmigaDOS disk (no DOS boot block: a custom format): it holds no files to list."},
        {{"--info", (dir / "short.adf").string()}, 0, "This image is not an AmigaDOS disk"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = runProgram(Program, c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        // Failures are errors, on standard error; the rest is the listing.
        const std::string& said = c.exitCode == 1 ? run.errors : run.output;
        EXPECT_NE(said.find(c.says), std::string::npos) << run.output << run.errors;
    }
}

// A read on the virtual board with a sector of a file that never reads: --info names the
// file before the final line, and the report carries the same list.
TEST(ImageInfoProgram, AfterAReadAndInItsReport) {
    TempDir dir;
    Disk disk;
    const uint32_t data = disk.writer.dataBlocks(disk.format)[3];
    sim::VirtualBoard board;
    board.loadAdfBytes(disk.image, false);
    sim::BoardConfig config = board.config();
    // The fault is set by the DD numbering of 22 blocks a cylinder and 11 a track, and is in the
    // configuration before the board starts, so the sector is bad from the first attempt on.
    config.drive.sectors = {{int(data / 22), int(data / 11 % 2), int(data % 11), sim::SectorFault::Kind::Bad, 1}};
    board.setConfig(config);
    ASSERT_TRUE(board.start());
    // With errors ignored the read goes on past the bad sector and still writes an image, which
    // gives --info something to list. The run then ends with partial success, exit code 3.
    const ProgramRun run = runOnBoard(board, {(dir / "out.adf").string(), "--info", "--report", (dir / "out.json").string(),
                                              "--retries", "1", "--on-error", "ignore", "--quiet"});
    EXPECT_EQ(run.exitCode, 3) << tailOf(run.output);
    const size_t hit = run.output.find("  System/Format: data block 4 of 25 (block " + std::to_string(data) + ")\n");
    EXPECT_NE(hit, std::string::npos) << run.output;
    EXPECT_LT(hit, run.output.find(finalLine("File created with partial success.")));

    const nlohmann::json report = reportOf(dir / "out.json");
    ASSERT_TRUE(report.contains("fileSystem"));
    const nlohmann::json& files = report.at("fileSystem");
    EXPECT_EQ(files.at("volume"), "Rescue Me");
    ASSERT_TRUE(files.contains("damaged"));
    const nlohmann::json& damaged = files.at("damaged");
    // Exactly one part with one block: the neighbours of the bad sector must not be reported along
    // with it.
    ASSERT_EQ(damaged.size(), 1u);
    EXPECT_EQ(damaged.at(0).at("path"), "System/Format");
    EXPECT_EQ(damaged.at(0).at("kind"), "file");
    ASSERT_EQ(damaged.at(0).at("blocks").size(), 1u);
    EXPECT_EQ(damaged.at(0).at("blocks").at(0), data);
}

// A read's damage, on disks of both densities (blocks numbered with their own sectors a track):
// nothing is free space unless a bitmap that can be read says so, the volume's structures are
// named for what they are, readable or not, and where files may have been hit that are not
// named, the listing and the report say so.
class DamageOnTheBoard : public ::testing::TestWithParam<bool> {};

TEST_P(DamageOnTheBoard, NothingIsFreeSpaceUnlessAReadableBitmapSaysSo) {
    const bool hd = GetParam();
    Disk disk(hd);
    const uint32_t root = disk.writer.root(), bitmap = disk.writer.bitmapBlock();
    // The root is in the middle of the disk: block 880 on DD is 40 * 22 and block 1760 on HD is 40
    // * 44. Both are the first sector of cylinder 40, so a read that stops at that cylinder loses
    // the root and all that follows it.
    ASSERT_EQ(faultAt(root, hd).cylinder, 40);
    ASSERT_EQ(faultAt(root, hd).head, 0);
    ASSERT_EQ(faultAt(root, hd).sector, 0);
    // On the upper side; on an HD disk of cylinder 40, a block that 11 sectors a track would put
    // beyond the disk.
    const uint32_t data = disk.writer.dataBlocks(disk.config)[10];
    ASSERT_EQ(faultAt(data, hd).head, 1) << data;
    if (hd) {
        ASSERT_GE(data, 1760u);
    }
    // Block 1720 on DD and 3480 on HD, close enough to the end that the writer has not reached it.
    const uint32_t unused = disk.writer.blocks() - 40;
    const std::string configHit = "  Devs/system-configuration: data block 11 of 82 (block " + std::to_string(data) + ")\n";
    const std::string rootHit = "  the root block (volume name, root directory, bitmap list): block " + std::to_string(root) + "\n";
    const std::string bitmapHit = "  the bitmap (which blocks are free): block " + std::to_string(bitmap) + "\n";
    const std::string unknown = "  unknown (no readable bitmap says they are free): ";
    const std::string noRoot = "Files may be lost: the root block cannot be read, so none of the disk's files and directories are known.\n";
    // The hit text is the whole section after its title, and whats lists the kinds in the report
    // in the same order. Both have to be changed together when a case changes.
    struct Case {
        const char* name;
        std::vector<uint32_t> badBlocks;
        bool cutAtCylinder40;
        std::string hit;
        std::vector<std::string> whats;
        bool rootReads;
        int exitCode;
    };
    // The same unused block is free space in the third case and unknown in the fourth, where the
    // bitmap is lost as well. In the last case the blocks after the root make one unknown run, 881
    // to 1759 on DD, and the bitmap gets no line of its own because only the root tells where it
    // is. That read did not finish, hence exit code 1.
    const Case cases[] = {
        {"the root", {root}, false, rootHit + noRoot, {"volume"}, false, 3},
        {"the bitmap and a file", {bitmap, data}, false, configHit + bitmapHit, {"entry", "volume"}, true, 3},
        {"free space by the bitmap", {unused}, false, "  free space (nothing lost): block " + std::to_string(unused) + "\n",
         {"free space"}, true, 3},
        {"a block nothing uses, the bitmap lost", {bitmap, unused}, false,
         bitmapHit + unknown + blockRun(unused, 1) + "\n" +
             "Files may be lost: damaged blocks of unknown use may have belonged to files or directories that were not found.\n",
         {"volume", "unknown"}, true, 3},
        {"a read cut short at cylinder 40", {}, true, rootHit + unknown + blockRun(root + 1, root - 1) + "\n" + noRoot,
         {"volume", "unknown"}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new board for each case, so the faults of one do not carry over into the next.
        sim::VirtualBoard board;
        board.loadAdfBytes(disk.image, hd);
        sim::BoardConfig config = board.config();
        for (uint32_t b : c.badBlocks) config.drive.sectors.push_back(faultAt(b, hd));
        if (c.cutAtCylinder40) config.drive.seekFailCylinder = 40;
        board.setConfig(config);
        ASSERT_TRUE(board.start());
        TempDir dir;
        const ProgramRun run = runOnBoard(board, {(dir / "out.adf").string(), "--info", "--report", (dir / "out.json").string(),
                                                  "--retries", "1", "--on-error", "ignore", "--quiet"});
        EXPECT_EQ(run.exitCode, c.exitCode) << tailOf(run.output);
        EXPECT_EQ(sectionOf(run.output, "Hit by bad or missing sectors:"), "Hit by bad or missing sectors:\n" + c.hit)
            << run.output;

        const nlohmann::json files = reportOf(dir / "out.json").at("fileSystem");
        EXPECT_EQ(damagedWhats(files), c.whats);
        // The report's flag has to agree with the text: the list is complete exactly when the
        // listing gives no warning that files may be lost.
        EXPECT_EQ(files.at("hitListComplete"), c.hit.find("Files may be lost") == std::string::npos);
        EXPECT_EQ(files.at("rootReadable"), c.rootReads);
        // The counts of used and free blocks depend on the root and not on the bitmap: with only
        // the bitmap damaged they are still given.
        EXPECT_EQ(files.at("used").is_null(), !c.rootReads);
        EXPECT_EQ(files.at("free").is_null(), !c.rootReads);
        const bool bitmapDamaged = std::find(c.badBlocks.begin(), c.badBlocks.end(), bitmap) != c.badBlocks.end();
        // Without the root the bitmap counts as unreadable even where its own block was read well,
        // because its place is not known.
        EXPECT_EQ(files.at("bitmapReadable"), c.rootReads && !bitmapDamaged);
    }
}

// The names end the test names, so a filter on /HD or /DD runs one density.
INSTANTIATE_TEST_SUITE_P(DdAndHd, DamageOnTheBoard, ::testing::Bool(), [](const auto& info) { return info.param ? "HD" : "DD"; });

// Every flavour but plain OFS and FFS files names by the international hash, which folds
// Latin-1's letters too: a sound disk of each lists its names with nothing wrong. Long file
// names keep their headers in a layout of their own, which is named and not read.
TEST(ImageInfoProgram, NamesOnEveryFlavour) {
    struct Case {
        const char* name;
        AmigaImageWriter::Options options;
        std::string type;
    };
    const Case cases[] = {
        {"DOS\\1", {true, false, false, true, "Plain"}, "FFS"},
        {"DOS\\2", {false, false, true, true, "Intl"}, "OFS, international"},
        {"DOS\\4", {false, false, false, true, "Cache", true}, "OFS, international, directory cache"},
        {"DOS\\5", {true, false, false, true, "Cache", true}, "FFS, international, directory cache"},
        {"DOS\\5 HD", {true, true, false, true, "Cache", true}, "FFS, international, directory cache"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AmigaImageWriter writer(c.options);
        // Names go to the writer as Latin-1 bytes. The letter after each escape must not be a hex
        // digit, or the compiler would take it into the escape.
        const uint32_t folder = writer.addDirectory(writer.root(), "\xD6lf\xE4sser");
        writer.addFile(writer.root(), "\xE4pfel", contentOf(100));
        // These are the edges of the folding: E0 to FE go to C0 to DE, except F7, the division
        // sign, which like FF stays as it is. A hash that folded one of them wrongly would look
        // for the name in another chain.
        writer.addFile(folder, "\xE0-\xF7-\xFE-\xFF", contentOf(600));
        writeBytes(dir / "disk.adf", writer.image());
        const ProgramRun run = runProgram(Program, {"--info", (dir / "disk.adf").string()});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find((c.options.hd ? "\": HD, " : "\": DD, ") + c.type + ", bootable;"), std::string::npos)
            << run.output;
        EXPECT_EQ(run.output.find("Problems found"), std::string::npos) << run.output;
        // The padding counts characters and not UTF-8 bytes: four of indent and seven of name make
        // 11 of the 48 columns. The directory comes first because its letter is D6 and the file's
        // is E4; the sort does not fold them, or the file's C4 would come first.
        EXPECT_EQ(sectionOf(run.output, "Files:"),
                  "Files:\n"
                  "  \u00D6lf\u00E4sser/\n"
                  "    \u00E0-\u00F7-\u00FE-\u00FF" + std::string(48 - 11, ' ') + "      600  1994-06-06 14:05\n"
                  "  \u00E4pfel                                               100  1994-06-06 14:05\n"
                  "2 files (700 bytes), 1 directory, 0 links.\n");
    }

    // Long file names: one line, and as for a volume that cannot be read, exit code 3.
    for (const bool ffs : {false, true}) {
        AmigaImageWriter::Options options{ffs, false, false, true, "Long"};
        options.longNames = true;
        AmigaImageWriter writer(options);
        writer.addFile(writer.root(), "\xE4pfel", contentOf(100));
        writeBytes(dir / "long.adf", writer.image());
        const ProgramRun run = runProgram(Program, {"--info", (dir / "long.adf").string()});
        EXPECT_EQ(run.exitCode, 3) << run.output;
        const std::string line = std::string("This image is an AmigaDOS disk with long file names (DOS\\") + (ffs ? "7" : "6") +
                                 "), a file system this reader does not read: its files are not listed.\n";
        // The newline in front and the second one behind require the message to be a line of its
        // own with a blank line after it.
        EXPECT_NE(run.output.find("\n" + line + "\n"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Files:"), std::string::npos);
    }
}

// A read of a disk with long file names: what its bad sector hit is not known, and the report
// says why its files are not listed.
TEST(ImageInfoProgram, DamageOnADiskWithLongFileNames) {
    AmigaImageWriter::Options options{true, false, false, true, "Long"};
    options.longNames = true;
    AmigaImageWriter writer(options);
    const uint32_t file = writer.addFile(writer.root(), "notes", contentOf(3000));
    sim::VirtualBoard board;
    board.loadAdfBytes(writer.image(), false);
    sim::BoardConfig config = board.config();
    // 3000 bytes fill six FFS blocks of 512 bytes, so there is a third data block to damage.
    config.drive.sectors = {faultAt(writer.dataBlocks(file)[2], false)};
    board.setConfig(config);
    ASSERT_TRUE(board.start());
    TempDir dir;
    const ProgramRun run = runOnBoard(board, {(dir / "out.adf").string(), "--info", "--report", (dir / "out.json").string(),
                                              "--retries", "1", "--on-error", "ignore", "--quiet"});
    EXPECT_EQ(run.exitCode, 3) << tailOf(run.output);
    EXPECT_NE(run.output.find("Files may be lost: this file system is not read, so what the damage hit is not known.\n"),
              std::string::npos)
        << run.output;
    const nlohmann::json files = reportOf(dir / "out.json").at("fileSystem");
    EXPECT_EQ(files.at("dos"), true);
    EXPECT_EQ(files.at("type"), "FFS, long file names");
    EXPECT_EQ(files.at("reason"), "an AmigaDOS disk with long file names (DOS\\7), a file system this reader does not read");
    // The volume's bitmap is not used to call the block free or used. As the file system is not
    // read, all damage stays unknown and the list counts as incomplete.
    EXPECT_EQ(damagedWhats(files), std::vector<std::string>{"unknown"});
    EXPECT_EQ(files.at("hitListComplete"), false);
}

// Images of 81 to 84 cylinders, as tools that read every cylinder a drive reaches leave them,
// hold an 80-cylinder file system: its root lies where an 80-cylinder disk has it.
TEST(ImageInfoProgram, ImagesOfMoreCylindersHoldAnEightyCylinderVolume) {
    struct Case {
        bool hd;
        int cylinders;
    };
    const Case cases[] = {{false, 81}, {false, 82}, {false, 83}, {false, 84}, {true, 81}, {true, 83}};
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.hd ? "HD " : "DD ") + std::to_string(c.cylinders));
        const Disk disk(c.hd);
        Bytes image = disk.image;
        // What a drive reads beyond the file system: left-overs of another format, say.
        const Bytes beyond = contentOf(size_t(c.cylinders - 80) * 2 * (c.hd ? 22 : 11) * 512);
        image.insert(image.end(), beyond.begin(), beyond.end());
        writeBytes(dir / "disk.adf", image);
        const ProgramRun run = runProgram(Program, {"--info", (dir / "disk.adf").string()});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find(std::string("Volume \"Rescue Me\": ") + (c.hd ? "HD" : "DD") + ", OFS, bootable;"),
                  std::string::npos)
            << run.output;
        // The count is the volume's own and not that of the file. Halving the 1848 blocks of an
        // 84-cylinder DD image would look for the root at 924, where the volume has it at 880.
        EXPECT_NE(run.output.find("Blocks: " + std::to_string(c.hd ? 3520 : 1760) + ", "), std::string::npos);
        EXPECT_NE(run.output.find("4 files (53000 bytes), 2 directories, 0 links."), std::string::npos);
    }
}

}  // namespace
}  // namespace Tarvelin
