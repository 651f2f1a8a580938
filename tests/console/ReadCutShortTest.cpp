// A read that the drive cuts short is not a read with accepted errors: it says how many tracks
// the file holds and fails.
#include <gtest/gtest.h>

#include "tests/console/ProgramOnBoard.h"

namespace Tarvelin {
namespace {

using namespace testing;

TEST(ReadCutShort, SaysHowMuchWasReadAndFails) {
    sim::VirtualBoard board;
    ASSERT_TRUE(startBoard(board, [](sim::BoardConfig& c) { c.drive.seekFailCylinder = 40; }));
    TempDir dir;
    const ProgramRun result = runOnBoard(board, {(dir / "disk.adf").string()});
    EXPECT_EQ(result.exitCode, 1);
    const std::string lines = finalLine("File created with partial success.") + "\nOnly 80 of 160 tracks were read.";
    EXPECT_NE(result.output.find(lines), std::string::npos) << tailOf(result.output);
    EXPECT_TRUE(bytesOf(dir / "disk.adf") == firstTracksOf("dd-random.adf", 80));
}

}  // namespace
}  // namespace Tarvelin
