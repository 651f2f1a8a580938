// Whole jobs on virtual boards reached through COM names: the link's synchronisation and the
// firmware's version, then Morvane.exe reading a disk into an ADF file and writing one back with
// verification, compared with the independent fixtures as on Linux.
#include <gtest/gtest.h>

#include "board/ArduinoLink.h"
#include "tests/windows/WindowsTestSupport.h"

namespace Tarvelin {
namespace {

using testing::ScratchFolder;

// What the test environment names: a board whose disk is read, a board whose disk is written and
// then read back, and the folder of reference images.
struct Boards {
    std::wstring readPort, writePort, fixtures;
};

std::optional<Boards> boardsFromEnvironment() {
    const auto read = testing::environmentText(L"MORVANE_TEST_READ_PORT");
    const auto write = testing::environmentText(L"MORVANE_TEST_WRITE_PORT");
    const auto fixtures = testing::environmentText(L"MORVANE_TEST_FIXTURES");
    // All three or none: a partly prepared environment counts as no environment.
    if (!read || !write || !fixtures) return std::nullopt;
    return Boards{*read, *write, *fixtures};
}

class BoardOverComPort : public ::testing::Test {
protected:
    void SetUp() override {
        const std::optional<Boards> named = boardsFromEnvironment();
        // Skipping in SetUp also keeps the test body from running, and it returns before the empty
        // optional is used.
        if (!named) GTEST_SKIP() << "the virtual boards are not named in the environment (scripts/windows-test)";
        boards = *named;
    }
    Boards boards;
};

TEST_F(BoardOverComPort, SynchronisesAndReadsTheFirmwareVersion) {
    ArduinoLink link;
    ASSERT_EQ(link.openPort(boards.readPort, true), LinkResult::Ok) << link.lastResultText();
    const FirmwareInfo& firmware = link.firmwareInfo();
    EXPECT_EQ(firmware.major, 1);
    EXPECT_EQ(firmware.minor, 9);
    EXPECT_EQ(firmware.build, 22);
    // Windows opens a COM port for one holder at a time, so the second open can succeed only if
    // this really releases it.
    link.closePort();
    // The port can be opened again at once, as a second job does.
    ASSERT_EQ(link.openPort(boards.readPort, true), LinkResult::Ok) << link.lastResultText();
}

TEST_F(BoardOverComPort, APortThatIsNotThereIsReportedAsNotFound) {
    ScratchFolder scratch;
    const testing::ProgramRun run = testing::runMorvane({L"COM199", scratch / L"copy.adf"}, scratch);
    // On standard error, which the run puts in the same file, as a line of its own.
    EXPECT_NE(run.output.find("Error opening COM port: The specified COM port was not found.\n"), std::string::npos)
        << run.output;
    EXPECT_EQ(testing::readWholeFile(scratch / L"copy.adf"), std::nullopt);
}

TEST_F(BoardOverComPort, MorvaneReadsTheDiskIntoTheFixturesAdf) {
    ScratchFolder scratch;
    // The name has a space, an accented letter and a character outside the 16-bit range, U+1D11E
    // as the pair D834 DD1E, so it must pass through the command line and the file calls as whole
    // UTF-16.
    const std::wstring copy = scratch / L"c\u00F3pia \xD834\xDD1E.adf";
    const testing::ProgramRun run = testing::runMorvane({boards.readPort, copy}, scratch);
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_NE(run.output.find("File created successfully."), std::string::npos) << run.output;
    const auto expected = testing::readWholeFile(testing::fixture(boards.fixtures, L"dd-random.adf"));
    // Without this, a missing fixture and a missing copy would both be nullopt and compare equal.
    ASSERT_TRUE(expected);
    // Compared inside EXPECT_TRUE so that a mismatch prints the short message and not both images.
    EXPECT_TRUE(testing::readWholeFile(copy) == expected) << "the ADF read differs from the fixture";
}

TEST_F(BoardOverComPort, MorvaneWritesAnAdfWithVerificationAndReadsItBack) {
    ScratchFolder scratch;
    const std::wstring image = testing::fixture(boards.fixtures, L"dd-formatted.adf");
    const testing::ProgramRun write = testing::runMorvane({boards.writePort, image, L"WRITE", L"VERIFY"}, scratch);
    EXPECT_EQ(write.exitCode, 0u) << write.output;
    EXPECT_NE(write.output.find("File written to disk"), std::string::npos) << write.output;
    const std::wstring back = scratch / L"back.adf";
    // Reads through the write port, because the disk just written belongs to that board.
    const testing::ProgramRun read = testing::runMorvane({boards.writePort, back}, scratch);
    EXPECT_EQ(read.exitCode, 0u) << read.output;
    const auto expected = testing::readWholeFile(image);
    ASSERT_TRUE(expected);
    EXPECT_TRUE(testing::readWholeFile(back) == expected) << "the disk does not read back as the ADF written";
}

}  // namespace
}  // namespace Tarvelin
