// The lines of a job that could not do its work go to standard error, each on a line of its
// own: seen on the terminal when the output goes to a log, and apart from each other when both
// go to one. A port that opens but where no board answers says so and names the port.
#include <gtest/gtest.h>

#include "tests/console/ProgramOnBoard.h"

namespace Tarvelin {
namespace {

using namespace testing;

// A shell line, for what the shell does with the streams.
ProgramRun shell(const std::string& line) {
    ProgramOptions options;
    options.timeoutSeconds = RunLimitSeconds;
    return runProgram("/bin/sh", {"-c", line}, options);
}

TEST(ErrorLinesProgram, ErrorsReachTheTerminalWhenTheOutputGoesToALog) {
    TempDir dir;
    const std::string log = (dir / "log").string();
    const ProgramRun port = shell(Program + " /dev/nonexistent '" + (dir / "out.adf").string() + "' > '" + log + "'");
    EXPECT_EQ(port.exitCode, 1);
    EXPECT_EQ(port.errors, "Error opening COM port: The specified COM port was not found.\n");
    const Bytes logged = bytesOf(log);
    EXPECT_EQ(std::string(logged.begin(), logged.end()).find("Error"), std::string::npos);
}

TEST(ErrorLinesProgram, BothStreamsInOneLogGetALineEach) {
    TempDir dir;
    sim::VirtualBoard board;
    ASSERT_TRUE(startBoard(board));
    const std::string log = (dir / "log").string();
    const std::string image = (dir / "nodir" / "out.adf").string();
    const ProgramRun read = shell(Program + " " + board.devicePath() + " '" + image + "' > '" + log + "' 2>&1");
    EXPECT_EQ(read.exitCode, 1);
    const Bytes bytes = bytesOf(log);
    const std::string logged(bytes.begin(), bytes.end());
    EXPECT_NE(logged.find("\nError creating file.\n" + image + ": No such file or directory\n"), std::string::npos)
        << logged;
    EXPECT_TRUE(board.bytesFromPc().empty()) << "the board was touched";
}

// The read and the settings listing: 16 seconds each, so two tests that run side by side.
TEST(ErrorLinesProgram, AReadOnAPortWhereNoBoardAnswersSaysSo) {
    TempDir dir;
    sim::VirtualBoard board;
    ASSERT_TRUE(startBoard(board, [](sim::BoardConfig& c) { c.link.silent = true; }));
    const ProgramRun read = runOnBoard(board, {(dir / "out.adf").string()});
    EXPECT_EQ(read.exitCode, 1);
    EXPECT_EQ(read.errors,
              "Error opening COM port: An unknown error occured attempting to open access to the specified COM port.\n"
              "The port " + board.devicePath() + " opened, but no board answered on it: is this the board's port, and is the board powered?\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{});
}

TEST(ErrorLinesProgram, TheSettingsOnAPortWhereNoBoardAnswersSaySo) {
    sim::VirtualBoard board;
    ASSERT_TRUE(startBoard(board, [](sim::BoardConfig& c) { c.link.silent = true; }));
    const ProgramRun list = runOnBoard(board, {"SETTINGS"});
    EXPECT_EQ(list.exitCode, 1);
    EXPECT_EQ(list.errors,
              "Unable to connect to device: \n"
              "An unknown error occured attempting to open access to the specified COM port.\n"
              "The port " + board.devicePath() + " opened, but no board answered on it: is this the board's port, and is the board powered?\n");
}

}  // namespace
}  // namespace Tarvelin
