// Morvane writing the fixtures' SCP images (made by another tool: one revolution of 25 ns
// ticks, an extension block after the table, a footer after the data) to a blank virtual disk:
// read back with Morvane, the disk gives exactly the fixture's source ADF.
#include <gtest/gtest.h>

#include <string>

#include "tests/console/ProgramOnBoard.h"

namespace Tarvelin {
namespace {

using namespace testing;

std::string padded(const std::string& text, int spaces) { return text + std::string(size_t(spaces), ' '); }

TEST(ScpWriteProgram, FixturesWrittenToABlankDiskReadBackAsTheirSourceAdf) {
    for (auto [scp, adf] : {std::pair{"dd-random.scp", "dd-random.adf"}, {"dd-formatted.scp", "dd-formatted.adf"}}) {
        SCOPED_TRACE(scp);
        sim::VirtualBoard board;
        ASSERT_TRUE(startBoard(board, {}, nullptr));
        board.loadBlank(false);
        TempDir dir;
        const Bytes image = bytesOf(Fixtures / scp);

        const ProgramRun written = runOnBoard(board, {(Fixtures / scp).string(), "WRITE"});
        EXPECT_EQ(written.exitCode, 0) << tailOf(written.output);
        EXPECT_NE(written.output.find("\nWrite disk from SCP mode\n\n\nWriting Track 0, Lower side     "),
                  std::string::npos);
        EXPECT_EQ(written.output.find("WARNING"), std::string::npos);
        EXPECT_NE(written.output.find("\nWriting Track 79, Upper side     " + padded("\nFile written to disk", 63) +
                                      "\r\n\r\n"),
                  std::string::npos)
            << tailOf(written.output);
        EXPECT_EQ(board.lastWrite().command, 'W');
        EXPECT_EQ(board.lastWrite().track, 159);
        EXPECT_TRUE(bytesOf(Fixtures / scp) == image);

        const ProgramRun read = runOnBoard(board, {(dir / "back.adf").string()});
        EXPECT_EQ(read.exitCode, 0) << tailOf(read.output);
        EXPECT_TRUE(bytesOf(dir / "back.adf") == bytesOf(Fixtures / adf)) << "the disk does not read back as " << adf;
    }
}

TEST(ScpWriteProgram, HighDensityImageIsRefusedBeforeAnyTrack) {
    sim::VirtualBoard board;
    ASSERT_TRUE(startBoard(board, {}, nullptr));
    board.loadBlank(false);
    const ProgramRun run = runOnBoard(board, {(Fixtures / "hd-random.scp").string(), "write"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, "SCP writing is only supported for DD disks and images\n");
    EXPECT_EQ(run.output.substr(run.output.size() - 4), "\r\n\r\n") << tailOf(run.output);
    EXPECT_EQ(board.lastWrite().command, 0);
}

}  // namespace
}  // namespace Tarvelin
