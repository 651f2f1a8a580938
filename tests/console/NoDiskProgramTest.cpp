// A drive without a disk: every job says so in the same words, whether it asks the disk's
// density first (ADF reads and writes, SCP reads) or goes straight to the flux (SCP writes).
#include <gtest/gtest.h>

#include "tests/console/ProgramOnBoard.h"

namespace Tarvelin {
namespace {

using namespace testing;

TEST(NoDiskProgram, EveryJobNamesTheMissingDisk) {
    TempDir dir;
    writeBytes(dir / "in.adf", firstTracksOf("dd-random.adf", 2));
    const std::vector<std::vector<std::string>> jobs = {
        {(dir / "out.adf").string()},
        {(dir / "out.scp").string()},
        {(dir / "in.adf").string(), "WRITE", "VERIFY"},
        {(Fixtures / "dd-random.scp").string(), "WRITE"},
    };
    for (const auto& job : jobs) {
        SCOPED_TRACE(job.front() + (job.size() > 1 ? " " + job[1] : ""));
        sim::VirtualBoard board;
        ASSERT_TRUE(startBoard(board, [](sim::BoardConfig& c) { c.drive.noDisk = true; }, nullptr));
        const ProgramRun run = runOnBoard(board, job);
        EXPECT_EQ(run.exitCode, 1);
        const std::string tail = "\nNo disk in drive\n";
        ASSERT_GE(run.errors.size(), tail.size()) << tailOf(run.output);
        EXPECT_EQ(run.errors.substr(run.errors.size() - tail.size()), tail) << run.errors;
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.adf"});
}

}  // namespace
}  // namespace Tarvelin
