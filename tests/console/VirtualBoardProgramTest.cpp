// morvane-sim as the README runs it beside Morvane: the link is waited for, and appears only
// once the board answers; the board is stopped by a signal and writes --save before its link
// goes; a name that is no link is never removed to make one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/console/ProgramOnBoard.h"

namespace Tarvelin {
namespace {

using namespace testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string Simulator = std::string(MORVANE_BINARY_DIR) + "/morvane-sim";

// As the README's loop does: until the name leads to something.
bool waitForLink(const fs::path& link, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    struct stat facts {};
    while (::stat(link.c_str(), &facts) != 0)
        if (std::chrono::steady_clock::now() > until) return false;
        else std::this_thread::sleep_for(10ms);
    return true;
}

bool isLink(const fs::path& path) {
    std::error_code ignored;
    return fs::is_symlink(fs::symlink_status(path, ignored));
}

TEST(VirtualBoardProgram, TheBoardStoppedBySignalSavesWhatWasWrittenBeforeItsLinkGoes) {
    for (const int stop : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(stop));
        TempDir dir;
        const fs::path link = dir / "board";
        fs::copy_file(Fixtures / "dd-random.adf", dir / "in.adf");
        RunningProgram board(Simulator, {"--link", link.string(), "--blank", "--save", (dir / "written.scp").string()});
        ASSERT_TRUE(board.started());
        ASSERT_TRUE(waitForLink(link, 20s)) << board.output();
        ProgramOptions options;
        options.timeoutSeconds = RunLimitSeconds;
        const ProgramRun write =
            runProgram(Program, {link.string(), (dir / "in.adf").string(), "WRITE", "VERIFY"}, options);
        EXPECT_EQ(write.exitCode, 0) << tailOf(write.output) << write.errors;

        board.signal(stop);
        ASSERT_TRUE(board.waitForExit(20s));
        EXPECT_TRUE(board.exitedNormally()) << "ended by signal " << board.endingSignal();
        EXPECT_EQ(board.exitCode(), 0);
        EXPECT_FALSE(isLink(link));

        // The saved disk in the drive of the next board reads back as what was written.
        RunningProgram next(Simulator, {"--link", link.string(), "--scp", (dir / "written.scp").string()});
        ASSERT_TRUE(waitForLink(link, 20s)) << next.output();
        const ProgramRun back = runProgram(Program, {link.string(), (dir / "back.adf").string()}, options);
        EXPECT_EQ(back.exitCode, 0) << tailOf(back.output) << back.errors;
        EXPECT_TRUE(bytesOf(dir / "back.adf") == bytesOf(Fixtures / "dd-random.adf"))
            << "the saved disk is not what was written";
        next.signal(SIGTERM);
        EXPECT_TRUE(next.waitForExit(20s));
    }
}

// A link a killed board left behind goes at once; the new one comes when the disk is loaded and
// the board answers, so the first read after the wait reads this board's disk.
TEST(VirtualBoardProgram, TheLinkAppearsOnlyWhenTheBoardAnswers) {
    TempDir dir;
    const fs::path link = dir / "board";
    fs::create_symlink(dir / "gone", link);
    RunningProgram board(Simulator, {"--link", link.string(), "--scp", (Fixtures / "dd-random.scp").string()});
    ASSERT_TRUE(board.started());
    ASSERT_TRUE(waitForLink(link, 20s)) << board.output();
    ASSERT_TRUE(board.waitForOutput("\n", 5s));
    EXPECT_EQ(fs::read_symlink(link).string() + "\n", board.output());  // the device path, printed when ready
    ProgramOptions options;
    options.timeoutSeconds = RunLimitSeconds;
    const ProgramRun read = runProgram(Program, {link.string(), (dir / "copy.adf").string()}, options);
    EXPECT_EQ(read.exitCode, 0) << tailOf(read.output) << read.errors;
    EXPECT_TRUE(bytesOf(dir / "copy.adf") == bytesOf(Fixtures / "dd-random.adf"));
    board.signal(SIGTERM);
    ASSERT_TRUE(board.waitForExit(20s));
    EXPECT_FALSE(isLink(link));
}

// "--link disk.adf" with the words mixed up: the image stays, and no board starts.
TEST(VirtualBoardProgram, ANameThatIsNoLinkIsLeftAsItIs) {
    TempDir dir;
    writeBytes(dir / "disk.adf", oldImage());
    RunningProgram board(Simulator, {"--link", (dir / "disk.adf").string(), "--blank"});
    ASSERT_TRUE(board.started());
    ASSERT_TRUE(board.waitForExit(20s));
    EXPECT_EQ(board.exitCode(), 2);
    EXPECT_EQ(bytesOf(dir / "disk.adf"), oldImage());
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"disk.adf"});
}

}  // namespace
}  // namespace Tarvelin
