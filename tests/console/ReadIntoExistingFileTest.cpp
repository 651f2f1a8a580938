// Reading into a file that exists: the old image stays as it was until a track has been read,
// then the new one takes its place whole, by whatever shape of name it was given; a disk that
// fills up is a write error that leaves the old image too.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/console/ProgramOnBoard.h"

namespace Tarvelin {
namespace {

using namespace testing;
namespace fs = std::filesystem;

TEST(ReadIntoExistingFile, AReadThatGetsNothingLeavesTheOldFileAsItWas) {
    struct Case {
        const char* name;
        std::function<void(sim::BoardConfig&)> setUp;
        const char* finalText;
        bool onErrors;         // the read could not do its work: its line goes to standard error
        bool alsoWithoutFile;  // the track read without a disk waits for its time-out: run once
    };
    // Firmware 1.8 asks no density question, so the read itself meets the trouble.
    const Case cases[] = {
        {"no disk in the drive",
         [](sim::BoardConfig& c) {
             c.firmware = {1, 8, 0};
             c.drive.noDisk = true;
         },
         "Error communicating with the Arduino interface.", true, false},
        {"the first seek fails",
         [](sim::BoardConfig& c) {
             c.firmware = {1, 8, 0};
             c.drive.seekFailCylinder = 0;
         },
         "File created with partial success.", false, true},
        {"abort at the first question",
         [](sim::BoardConfig& c) { c.drive.sectors.push_back(unreadableSectorOn(0, 0)); }, "File aborted.", false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::VirtualBoard board;
        ASSERT_TRUE(startBoard(board, c.setUp));
        TempDir dir;
        for (bool existing : {true, false}) {
            if (!existing && !c.alsoWithoutFile) continue;
            if (existing) writeBytes(dir / "disk.adf", oldImage());
            const ProgramRun result = runOnBoard(board, {(dir / "disk.adf").string()});
            EXPECT_EQ(result.exitCode, 1);
            if (c.onErrors)
                EXPECT_EQ(result.errors.rfind(c.finalText + std::string("\n"), 0), 0u) << result.errors;
            else
                EXPECT_NE(result.output.find(finalLine(c.finalText)), std::string::npos) << tailOf(result.output);
            if (existing) {
                EXPECT_EQ(dir.entries(), std::vector<std::string>{"disk.adf"});
                EXPECT_EQ(bytesOf(dir / "disk.adf"), oldImage());
                fs::remove(dir / "disk.adf");
            } else {
                EXPECT_EQ(dir.entries(), std::vector<std::string>{}) << "no file, and nothing left beside it";
            }
        }
    }
}

TEST(ReadIntoExistingFile, AReadThatGetsTracksReplacesTheFileByEveryShapeOfName) {
    sim::VirtualBoard board;
    // The read stops at cylinder 2's upper side, five tracks in.
    ASSERT_TRUE(startBoard(board, [](sim::BoardConfig& c) { c.drive.sectors.push_back(unreadableSectorOn(2, 1)); }));
    TempDir dir;
    fs::create_directory(dir / "sub");
    struct Case {
        const char* name;
        std::string argument;  // as given on the command line, in the test's directory
        fs::path file;
    };
    const Case cases[] = {
        {"bare", "disk.adf", dir / "disk.adf"},
        {"relative with a /", "sub/disk.adf", dir / "sub" / "disk.adf"},
        {"absolute", (dir / "sub" / "other.adf").string(), dir / "sub" / "other.adf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(c.file, oldImage(2 * 1024 * 1024));  // longer than what replaces it
        ASSERT_EQ(chmod(c.file.c_str(), 0640), 0);
        ProgramOptions options;
        options.workingDirectory = dir.path().string();
        const ProgramRun result = runOnBoard(board, {c.argument}, options);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.output.find(finalLine("File aborted.")), std::string::npos) << tailOf(result.output);
        EXPECT_TRUE(bytesOf(c.file) == firstTracksOf("dd-random.adf", 5));
        struct stat facts {};
        ASSERT_EQ(stat(c.file.c_str(), &facts), 0);
        EXPECT_EQ(facts.st_mode & 07777, 0640u);
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"disk.adf", "sub"}));
    EXPECT_EQ(TempDir::entriesOf(dir / "sub"), (std::vector<std::string>{"disk.adf", "other.adf"}));

    // Through a link, the file it leads to is the one replaced; the link stays.
    fs::create_directory(dir / "real");
    writeBytes(dir / "real" / "target.adf", oldImage());
    fs::create_symlink(dir / "real" / "target.adf", dir / "link.adf");
    const ProgramRun linked = runOnBoard(board, {(dir / "link.adf").string()});
    EXPECT_NE(linked.output.find(finalLine("File aborted.")), std::string::npos) << tailOf(linked.output);
    EXPECT_TRUE(fs::is_symlink(dir / "link.adf"));
    EXPECT_TRUE(bytesOf(dir / "real" / "target.adf") == firstTracksOf("dd-random.adf", 5));
    EXPECT_EQ(TempDir::entriesOf(dir / "real"), std::vector<std::string>{"target.adf"});
}

TEST(ReadIntoExistingFile, AFullDiskIsAWriteErrorAndTheOldFileStays) {
    // The limit lets the first tracks through. In the second case every buffered write goes
    // through and only the close, after the abort five tracks in, meets the full disk.
    struct Case {
        const char* name;
        bool stubbornTrack;
        long long limit;
    };
    const Case cases[] = {{"while tracks are written", false, 20000}, {"at the close after an abort", true, 26000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::VirtualBoard board;
        ASSERT_TRUE(startBoard(board, [&](sim::BoardConfig& config) {
            if (c.stubbornTrack) config.drive.sectors.push_back(unreadableSectorOn(2, 1));
        }));
        TempDir dir;
        writeBytes(dir / "disk.adf", oldImage());
        ProgramOptions options;
        options.fileSizeLimit = c.limit;
        const ProgramRun result = runOnBoard(board, {(dir / "disk.adf").string()}, options);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.errors, "Error writing to file.\n" + (dir / "disk.adf").string() + ": File too large\n");
        EXPECT_EQ(bytesOf(dir / "disk.adf"), oldImage());
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"disk.adf"});
    }
}

// A user who may not write the image is refused before the board is touched, whether the file
// is read-only or someone else's; the file and the folder stay as they were.
TEST(ReadIntoExistingFile, AnImageTheUserMayNotWriteIsRefusedBeforeTheBoard) {
    constexpr int Nobody = 65534;
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
    struct Case {
        const char* name;
        int owner;
        mode_t mode;
    };
    for (const Case c : {Case{"read-only, the user's own", Nobody, 0444}, Case{"another owner's", 0, 0644}}) {
        SCOPED_TRACE(c.name);
        sim::VirtualBoard board;
        ASSERT_TRUE(startBoard(board));
        ASSERT_EQ(chmod(board.devicePath().c_str(), 0666), 0);
        TempDir dir;
        ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
        const fs::path image = dir / "disk.adf";
        writeBytes(image, oldImage());
        ASSERT_EQ(chown(image.c_str(), uid_t(c.owner), gid_t(c.owner)), 0);
        ASSERT_EQ(chmod(image.c_str(), c.mode), 0);
        ProgramOptions options;
        options.userId = Nobody;
        const ProgramRun result = runOnBoard(board, {image.string()}, options);
        ASSERT_NE(result.exitCode, 125) << "could not drop root";
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.errors, "Error creating file.\n" + image.string() + ": Permission denied\n");
        EXPECT_EQ(bytesOf(image), oldImage());
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"disk.adf"});
        EXPECT_TRUE(board.bytesFromPc().empty()) << "the board was touched";
    }
}

}  // namespace
}  // namespace Tarvelin
