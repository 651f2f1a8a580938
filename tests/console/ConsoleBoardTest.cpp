// The dispatch against the virtual board: the settings listing's own link and firmware check,
// and the program-wide link being closed after a job.
#include <gtest/gtest.h>

#include "console/JobTable.h"
#include "tests/console/ScriptedConsole.h"
#include "base/WideText.h"
#include "sim/VirtualBoard.h"

namespace Tarvelin {
namespace {

using testing::ScriptedConsole;

// Runs runMorvane() against a virtual board, so that the port in the arguments leads to a link
// that can really open. startBoard() comes first in each test, as it starts the board and fills in
// the port name. The test then takes jobsOfThisBuild(), replaces one entry with a recording lambda
// or with null, and checks the exit code, the text after the banner and whether the links are
// closed.
class ConsoleBoard : public ::testing::Test {
protected:
    void startBoard(const sim::BoardConfig& config = {}) {
        board = std::make_unique<sim::VirtualBoard>(config);
        std::string error;
        // On failure this leaves startBoard() only; the test body goes on, with port still empty.
        ASSERT_TRUE(board->start(&error)) << error;
        port = board->devicePath();
    }
    std::string afterBanner(const std::string& output) {
        size_t end = output.find("\r\n\r\n\r\n");  // the banner's last line and its blank lines
        // 6 is the length of the three CRLF pairs. Without them the output comes back whole, so a
        // failed comparison shows everything that was printed.
        return end == std::string::npos ? output : output.substr(end + 6);
    }
    std::unique_ptr<sim::VirtualBoard> board;
    std::string port;
};

TEST_F(ConsoleBoard, SettingsListingNeedsFirmwareOneNine) {
    sim::BoardConfig config;
    // One below the 1.9 that the message asks for; the major number keeps its default.
    config.firmware.minor = 8;
    startBoard(config);
    ConsoleJobTable jobs = jobsOfThisBuild();
    bool shown = false;
    // The stub only raises a flag, so a flag still false proves that the version check comes
    // before the listing.
    jobs.showBoardSettings = [&](ArduinoLink&, ConsoleIO&) { shown = true; };
    DiskImager imager;
    ScriptedConsole io;
    EXPECT_EQ(runMorvane({L"Morvane", fromUtf8(port), L"SETTINGS"}, imager, io, jobs), ExitCode::Failed);
    EXPECT_FALSE(shown);
    EXPECT_EQ(afterBanner(io.output),
              "Attempting to read settings from device on port: " + port + "\n\nThis feature requires firmware V1.9\n");
}

TEST_F(ConsoleBoard, SettingsListingHandsOverAnOpenLinkAndClosesItAfterwards) {
    startBoard();
    ConsoleJobTable jobs = jobsOfThisBuild();
    bool wasOpen = false;
    jobs.showBoardSettings = [&](ArduinoLink& link, ConsoleIO& io) {
        wasOpen = link.isOpen();
        io.print("<settings>");
    };
    DiskImager imager;
    ScriptedConsole io;
    EXPECT_EQ(runMorvane({L"Morvane", fromUtf8(port), L"settings"}, imager, io, jobs), ExitCode::Success);
    EXPECT_TRUE(wasOpen);
    EXPECT_FALSE(imager.link().isOpen()) << "the listing uses a link of its own";
    EXPECT_EQ(afterBanner(io.output), "Attempting to read settings from device on port: " + port + "\n\n<settings>");
    // Its link is gone: the port can be opened again at once.
    ArduinoLink again;
    EXPECT_EQ(again.openPort(fromUtf8(port), true), LinkResult::Ok);
}

TEST_F(ConsoleBoard, ReadJobGetsTheOpenLinkWhichIsClosedAfterwards) {
    startBoard();
    ConsoleJobTable jobs = jobsOfThisBuild();
    bool wasOpen = false;
    jobs.readDiskToFile = [&](DiskImager& imager, const std::wstring&, ConsoleIO&, const ConsoleOptions&) {
        wasOpen = imager.link().isOpen();
        return ExitCode::Success;
    };
    DiskImager imager;
    ScriptedConsole io;
    EXPECT_EQ(runMorvane({L"Morvane", fromUtf8(port), L"disk.adf"}, imager, io, jobs), ExitCode::Success);
    EXPECT_TRUE(wasOpen);
    EXPECT_FALSE(imager.link().isOpen());
    std::vector<uint8_t> sent = board->bytesFromPc();
    // back() on an empty vector is undefined, so the test has to stop here if the board received
    // nothing.
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), '-') << "closing switches the motor off";
}

TEST_F(ConsoleBoard, JobsMissingFromTheBuildSayOneLine) {
    startBoard();
    ConsoleJobTable jobs = jobsOfThisBuild();
    // A null entry stands for a job that the build lacks: the run prints one line and fails
    // instead of calling it.
    jobs.readDiskToFile = nullptr;
    DiskImager imager;
    ScriptedConsole io;
    EXPECT_EQ(runMorvane({L"Morvane", fromUtf8(port), L"disk.adf"}, imager, io, jobs), ExitCode::Failed);
    EXPECT_EQ(afterBanner(io.output), "\rReading disks is not available in this build.\r\n\r\n");
    EXPECT_FALSE(imager.link().isOpen());
}

}  // namespace
}  // namespace Tarvelin
