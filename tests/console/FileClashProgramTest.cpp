// No file a job writes may be one it reads or another it writes, however the names are spelt
// (".", "..", a link, a hard link): the program refuses the line in one line that names both,
// exit 2, before it opens the port, and every file stays as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>

#include "tests/console/ProgramOnBoard.h"

namespace Tarvelin {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Every file of a folder, names and bytes, links as their targets.
std::map<std::string, Bytes> snapshotOf(const fs::path& folder) {
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (fs::is_regular_file(entry.path())) files[fs::relative(entry.path(), folder).string()] = bytesOf(entry.path());
    return files;
}

TEST(FileClashProgram, AnOutputOnAnInputOrAnotherOutputIsRefusedBeforeTheBoard) {
    TempDir dir;
    const std::string d = dir.path().string() + "/";
    fs::copy_file(Fixtures / "dd-random.scp", dir / "in.scp");
    writeBytes(dir / "keep.adf", oldImage(901120));
    writeBytes(dir / "first.adf", oldImage(901120));
    writeBytes(dir / "first.json", Bytes{'{', '}'});
    fs::create_directory(dir / "batch");
    writeBytes(dir / "batch" / "Workbench.adf", oldImage());
    ASSERT_EQ(symlink((dir / "in.scp").c_str(), (dir / "picture.png").c_str()), 0);
    ASSERT_EQ(link((dir / "keep.adf").c_str(), (dir / "hard.json").c_str()), 0);
    ASSERT_EQ(symlink((dir / "keep.adf").c_str(), (dir / "alias.adz").c_str()), 0);

    struct Case {
        const char* name;
        bool board;                     // the line names the board's port first
        std::vector<std::string> line;  // after the port, if any
        std::string said;               // the one line, on standard error
    };
    const Case cases[] = {
        {"a conversion's report over its input", false,
         {"--convert", d + "in.scp", d + "out.adf", "--report", d + "in.scp"},
         "The report " + d + "in.scp is the same file as the input image " + d + "in.scp"},
        {"a conversion's report over its output, spelt another way", false,
         {"--convert", d + "in.scp", d + "out.adf", "--report", d + "./out.adf"},
         "The report " + d + "./out.adf is the same file as the output image " + d + "out.adf"},
        {"a conversion's map through a link to its input", false,
         {"--convert", d + "in.scp", d + "out.adf", "--map", d + "picture.png"},
         "The map picture " + d + "picture.png is the same file as the input image " + d + "in.scp"},
        {"a read's report over its image", true, {d + "keep.adf", "--report", d + "keep.adf"},
         "The report " + d + "keep.adf is the same file as the image " + d + "keep.adf"},
        {"a read's report on a hard link of its image", true, {d + "keep.adf", "--report", d + "hard.json"},
         "The report " + d + "hard.json is the same file as the image " + d + "keep.adf"},
        {"a read's report over an image not made yet", true, {d + "new.adf", "--report", d + "./new.adf"},
         "The report " + d + "./new.adf is the same file as the image " + d + "new.adf"},
        {"a read's report over the earlier image", true,
         {d + "second.adf", "--merge", d + "first.adf", "--report", d + "first.adf"},
         "The report " + d + "first.adf is the same file as the earlier image " + d + "first.adf"},
        {"a read's report over the earlier report", true,
         {d + "second.adf", "--merge", d + "first.adf", "--report", d + "first.json"},
         "The report " + d + "first.json is the same file as the earlier report " + d + "first.json"},
        {"the batch's table as one of its images", true,
         {"--batch", d + "batch", "--summary", d + "batch/Workbench.adf"},
         "The batch's table " + d + "batch/Workbench.adf could land on one of the batch's images in " + d + "batch"},
        {"the batch's table under an image's name not taken yet", true,
         {"--batch", d + "batch", "--summary", d + "./batch/Extras.SCP"},
         "The batch's table " + d + "./batch/Extras.SCP could land on one of the batch's images in " + d + "batch"},
        {"an ADF compressed onto itself through a link", false, {"--convert", d + "keep.adf", d + "alias.adz"},
         "The output image " + d + "alias.adz is the same file as the input image " + d + "keep.adf"},
        {"the batch's table under an ADZ image's name", true,
         {"--batch", d + "batch", "--adz", "--summary", d + "batch/Extras.adz"},
         "The batch's table " + d + "batch/Extras.adz could land on one of the batch's images in " + d + "batch"},
        {"--info with the image as its report", false, {"--info", d + "keep.adf", "--report", d + "./keep.adf"},
         "The report " + d + "./keep.adf is the same file as the image " + d + "keep.adf"},
    };
    const std::map<std::string, Bytes> before = snapshotOf(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::VirtualBoard board;
        ASSERT_TRUE(startBoard(board));
        ProgramOptions options;
        options.timeoutSeconds = RunLimitSeconds;
        const ProgramRun run = c.board ? runOnBoard(board, c.line, options) : runProgram(Program, c.line, options);
        EXPECT_EQ(run.exitCode, 2) << tailOf(run.output);
        const std::string advice = c.line[0] == "--batch" ? "it another name or folder" : "each a name of its own";
        EXPECT_EQ(run.errors, c.said + ": give " + advice + ".\n");
        EXPECT_EQ(run.output.find("Error"), std::string::npos) << tailOf(run.output);
        EXPECT_TRUE(board.bytesFromPc().empty()) << "the board was touched";
        EXPECT_TRUE(snapshotOf(dir.path()) == before) << "a file changed";
    }
}

// The port's device is a file too: an image that leads to it (here through a link that has an
// image's ending) is refused, not written down the line.
TEST(FileClashProgram, AnImageOverTheBoardsPortIsRefused) {
    TempDir dir;
    sim::VirtualBoard board;
    ASSERT_TRUE(startBoard(board));
    const std::string image = (dir / "port.adf").string();
    ASSERT_EQ(symlink(board.devicePath().c_str(), image.c_str()), 0);
    for (const std::string& word : {std::string("READ"), std::string("WRITE")}) {
        SCOPED_TRACE(word);
        const ProgramRun run = runOnBoard(board, {image, word});
        EXPECT_EQ(run.exitCode, 2) << tailOf(run.output);
        EXPECT_EQ(run.errors, "The image" + std::string(word == "WRITE" ? " to write " : " ") + image +
                                  " is the same file as the board's port " + board.devicePath() +
                                  ": give each a name of its own.\n");
        EXPECT_TRUE(board.bytesFromPc().empty()) << "the board was touched";
    }
}

// Names of different files run as before: a report beside its image, a table beside a batch's
// folder under any name, a summary in it that no image can have.
TEST(FileClashProgram, DifferentFilesAreNoClash) {
    TempDir dir;
    sim::VirtualBoard board;
    ASSERT_TRUE(startBoard(board));
    const ProgramRun read = runOnBoard(board, {(dir / "disk.adf").string(), "--report", (dir / "disk.json").string(),
                                               "--map", (dir / "disk.png").string()});
    EXPECT_EQ(read.exitCode, 0) << read.errors;
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"disk.adf", "disk.json", "disk.png"}));
    EXPECT_TRUE(bytesOf(dir / "disk.adf") == bytesOf(Fixtures / "dd-random.adf"));
}

}  // namespace
}  // namespace Tarvelin
