// Morvane <port> DIAGNOSTIC, the built program against a virtual board, with the answers piped
// into its standard input. The board is reached through the fake D2XX library with CTS taken
// from the wire, as a pseudo-terminal has no modem lines; the program runs its real waits.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "tests/console/ProgramRun.h"
#include "tests/ftdi/FakeD2xxSession.h"
#include "serial/FtdiLibrary.h"
#include "sim/VirtualBoard.h"

namespace Tarvelin {
namespace {

// Runs the whole diagnostic in a child process against a simulated board and checks the printed
// dialogue and the exit code. A test adjusts a board configuration, calls start, which brings up
// the board and then the fake adapter that leads to it, and only then launches the program. The
// environment variable that selects the CTS source has to be set before the launch, as the child
// inherits it. Board and adapter stay alive in the fixture until the test ends, so the drive can
// still be examined after the program has exited.
const std::string Program = std::string(MORVANE_BINARY_DIR) + "/Morvane";

// input must fit into the pipe, which it fills before the program starts.
testing::ProgramRun runWithInput(const std::vector<std::string>& arguments, const std::string& input) {
    testing::ProgramOptions options;
    options.input = input;
    return testing::runProgram(Program, arguments, options);
}

// Cuts everything up to and including the first run of three CR LF pairs, which is 6 characters.
// Without such a run the whole text comes back, so a failed comparison still shows what was
// printed.
std::string afterBanner(const std::string& output) {
    const size_t end = output.find("\r\n\r\n\r\n");
    return end == std::string::npos ? output : output.substr(end + 6);
}

// Each text gets one line end, so a text that already ends in one yields a blank line after it:
// "Drive RPM measured as 300.00 RPM\n" does so in the expected output.
std::string lines(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) joined += text + "\n";
    return joined;
}

class DiagnosticProgram : public ::testing::Test {
protected:
    void SetUp() override { setenv(FAKE_D2XX_CTS_VARIABLE, "wire", 1); }
    // The variable belongs to the test process and would otherwise carry over into later tests.
    void TearDown() override { unsetenv(FAKE_D2XX_CTS_VARIABLE); }

    // Returns void because the ASSERT macros leave the function with a plain return. The disk is
    // loaded before the board starts, and the adapter comes last because it is given the board's
    // device path.
    void start(sim::BoardConfig config) {
        board = std::make_unique<sim::VirtualBoard>(config);
        std::string error;
        ASSERT_TRUE(board->loadScp(std::string(MORVANE_FIXTURES_DIR) + "/dd-random.scp", &error)) << error;
        ASSERT_TRUE(board->start(&error)) << error;
        fake = std::make_unique<morvane_test::FakeD2xxSession>(
            std::vector<morvane_test::FakeDevice>{{"SIM", "Virtual board", 0x04036001, 1, board->devicePath()}});
    }

    // The build number is the last part of the 1.9.22 that the program prints. The disk starts
    // write protected because that is what the first question asks the user to insert.
    static sim::BoardConfig boardConfig() {
        sim::BoardConfig config;
        config.firmware.build = 22;
        config.drive.writeProtected = true;
        return config;
    }

    // The serial number and description of the device registered in start, in the form FTDI:serial
    // (description); the two places have to agree.
    const std::string port = "FTDI:SIM (Virtual board)";
    // Members are destroyed in reverse order, so the adapter session declared after the board goes
    // away before the board it points to.
    std::unique_ptr<sim::VirtualBoard> board;
    std::unique_ptr<morvane_test::FakeD2xxSession> fake;
};

// The disk-change test as a user does it, here the virtual board's timed swap: out when the
// program polls for it, back in write enabled.
TEST_F(DiagnosticProgram, AGoodBoardPassesWithTheDiskSwappedOnCue) {
    sim::BoardConfig config = boardConfig();
    config.firmware.commaSeparator = true;
    config.drive.swap.afterSeconds = 0.3;
    // Needed for the end of the run: the disk begins write protected, and the passes on track 41
    // write to it.
    config.drive.swap.backWritable = true;
    start(config);
    // One Y for each of the four questions: disk inserted, motor spinning, head heard moving,
    // write test wanted. The lower-case command also shows that its case does not matter, as other
    // tests give it in capitals.
    testing::ProgramRun run = runWithInput({port, "diagnostic"}, "YYYY");
    EXPECT_EQ(run.exitCode, 0);
    const std::string expected =
        "\rRunning diagnostics on COM port: " + port + "\n" +
        lines({"Attempting to open and use " + port + " without CTS",
               "Testing CTS pin",
               "CTS OK.  Reconnecting with CTS enabled",
               "Board is running firmware version 1.9.22  (modded for DiskChange support)\n",
               "Fetching latest firmware version...",
               "Features Set: ",
               "      o Disk Change Pin Support",
               "      o Morvane Classic",
               "      o HD/DD Detect Enabled",
               "Testing USB->Serial transfer speed (read)",
               "Read speed test passed.  USB to serial converter is functioning correctly!",
               "Testing write-protect signal",
               "Please insert a *write protected* disk in the drive that was ideally not written using this "
               "tool.\r\nUse a disk that you don't mind being erased.\nThis disk must contain data/formatted as an "
               "AmigaDOS disk [Enter/ESC]: Y",
               "Enabling the drive (please listen and watch the drive)",
               "Did the floppy disk start spinning, and did the drive LED switch on? [Y/N]: Y",
               "Checking for INDEX pulse from drive",
               "Measuring Drive RPM...",
               "Drive RPM measured as 300.00 RPM\n",
               "Checking board type...",
               "Board EEPROM setting matches detected board type.",
               "Asking the Arduino to find Track 0",
               "Track 0 was found.  Asking the Arduino to find Track 70",
               "Could you hear the head moving quite a distance? [Y/N]: Y",
               "Testing Disk Change pin.",
               "*** Please remove disk from drive *** (you have 30 seconds)",
               "*** Please re-insert disk into drive *** (you have 30 seconds)",
               "Disk change is working correctly",
               "Starting drive, and seeking to track 40.",
               "Disk inserted was detected as DOUBLE DENSITY",
               "Checking for DATA from drive",
               "Attempting to read a track from the UPPER side of the disk",
               "Tracks found!",
               "Attempting to read a track from the LOWER side of the disk",
               "Tracks found!",
               "Reading was successful!",
               "Would you like to test writing to a disk?  Please insert a WRITE ENABLED disk that you *do not "
               "mind* being overwritten [Y/N]: Y",
               "Writing and Verifying Track 41 (Lower Side)...",
               "Writing and Verifying Track 41 (Upper Side)...",
               "Writing and Verifying Track 41 Precomp Mode (Lower Side)...",
               "Writing and Verifying Track 41 Precomp Mode (Upper Side)...",
               "Hurray! Writing was successful.  Your Arduino is ready for use! - Send us a photo",
               "or join my Discord server at https://chat.morvane.example/"}) +
        "\r\n\r\n";
    // Compares everything after the banner, so a missing, additional or reordered line anywhere in
    // the sequence fails the test.
    EXPECT_EQ(afterBanner(run.output), expected);
    // Read from the simulated drive after the program has ended: a finished diagnostic must not
    // leave the motor running.
    EXPECT_FALSE(board->drive().motorOn);
}

struct FailingRun {
    const char* name;
    bool ctsFromWire;  // otherwise the adapter's CTS input stays high
    std::string input;
    std::string tail;  // the end of the output
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const FailingRun& c, std::ostream* os) { *os << c.name; }

// Adds only the parameter interface, since the fixture already derives from Test; TestWithParam
// would bring in a second Test base.
class DiagnosticProgramFails : public DiagnosticProgram, public ::testing::WithParamInterface<FailingRun> {};

TEST_P(DiagnosticProgramFails, PrintsItsReasonsAndExitsOne) {
    const FailingRun& c = GetParam();
    // Undoes what SetUp did, and has to come before the program is launched. The second unsetenv
    // in TearDown then does nothing.
    if (!c.ctsFromWire) unsetenv(FAKE_D2XX_CTS_VARIABLE);
    start(boardConfig());
    testing::ProgramRun run = runWithInput({port, "DIAGNOSTIC"}, c.input);
    EXPECT_EQ(run.exitCode, 1);
    // Without this check a shorter output would make the unsigned subtraction below wrap around,
    // and substr would throw instead of reporting a failure.
    ASSERT_GE(run.output.size(), c.tail.size()) << run.output;
    EXPECT_EQ(run.output.substr(run.output.size() - c.tail.size()), c.tail);
}

// Firmware 1.7 has no precompensated track write: those passes are skipped with one line, and
// the verdict follows the two plain passes.
TEST_F(DiagnosticProgram, FirmwareWithoutPrecompensationPassesOnThePlainPasses) {
    sim::BoardConfig config = boardConfig();
    config.firmware.major = 1;
    config.firmware.minor = 7;
    // No swap is set up here, so the disk has to be writable from the outset for the plain write
    // passes.
    config.drive.writeProtected = false;
    start(config);
    // More answers than the four of the full run above, because input that ends early would count
    // as a no.
    testing::ProgramRun run = runWithInput({port, "DIAGNOSTIC"}, "YYYYYYYY");
    EXPECT_EQ(run.exitCode, 0) << afterBanner(run.output);
    const std::string skipped =
        "This firmware has no write precompensation: the precompensated passes are skipped.\n";
    // Joined into one search string to prove that the notice comes directly after the second plain
    // pass.
    EXPECT_NE(run.output.find("Writing and Verifying Track 41 (Upper Side)...\n" + skipped), std::string::npos)
        << afterBanner(run.output);
    EXPECT_EQ(run.output.find("Precomp Mode"), std::string::npos);
    EXPECT_EQ(run.output.find("DIAGNOSTICS FAILED"), std::string::npos) << afterBanner(run.output);
    EXPECT_NE(run.output.find("Hurray! Writing was successful."), std::string::npos);
}

// The form the manual gives, FTDI: and the adapter's serial number alone, reaches the board.
TEST_F(DiagnosticProgram, TheSerialNumberAloneNamesTheAdapter) {
    start(boardConfig());
    // The settings listing stands in for the diagnostic as a short way to prove the connection; it
    // is given no input.
    const testing::ProgramRun run = runWithInput({"FTDI:SIM", "SETTINGS"}, "");
    EXPECT_EQ(run.exitCode, 0) << afterBanner(run.output);
    // The port is echoed as it was typed, without the description, and the opening bracket after
    // the blank line shows that the listing itself has begun.
    EXPECT_NE(run.output.find("Attempting to read settings from device on port: FTDI:SIM\n\n["), std::string::npos)
        << afterBanner(run.output);
    EXPECT_EQ(run.output.find("Unable to connect"), std::string::npos);
}

// Ctrl-C at a question stops the sequence: taken as an answer, it would go on to blame the pins.
TEST_F(DiagnosticProgram, CtrlCAtAQuestionAbortsTheSequence) {
    start(boardConfig());
    // The other runs are over by the time their output is examined; here the test has to act while
    // the program is still waiting for a key.
    testing::RunningProgram program(Program, {port, "DIAGNOSTIC"});
    ASSERT_TRUE(program.started());
    // The prompt has to be on the screen before the signal is sent, otherwise it could arrive
    // during an earlier step.
    ASSERT_TRUE(program.waitForOutput("[Enter/ESC]: ", std::chrono::seconds(30))) << program.output();
    program.signal(SIGINT);
    ASSERT_TRUE(program.waitForExit(std::chrono::seconds(10)));
    // The program has to end through its own exit. Dying from SIGINT's default action would skip
    // the closing lines and give no exit code to check.
    ASSERT_TRUE(program.exitedNormally()) << "ended by signal " << program.endingSignal();
    EXPECT_EQ(program.exitCode(), 1);
    // The line end after the prompt stands where an echoed key would be, and no DIAGNOSTICS FAILED
    // line may come between it and the abort message.
    const std::string tail = "[Enter/ESC]: \nDiagnostic aborted.\n\r\n\r\n";
    ASSERT_GE(program.output().size(), tail.size());
    EXPECT_EQ(program.output().substr(program.output().size() - tail.size()), tail) << program.output();
    EXPECT_FALSE(board->drive().motorOn);
}

// The runs stop at three places: the CTS test, which comes before any question and so needs no
// input, the motor question, and the very first prompt. In "Yx7n" the Y answers the disk prompt, x
// and 7 are ignored at the motor question, and n is echoed there as N.
INSTANTIATE_TEST_SUITE_P(
    Runs, DiagnosticProgramFails,
    ::testing::Values(
        FailingRun{"ctsStuckHigh", false, "",
                   "Testing CTS pin\n"
                   "DIAGNOSTICS FAILED: Diagnostics reports the CTS line is not connected correctly or is not "
                   "behaving correctly.\n"
                   "DIAGNOSTICS FAILED: Please check the following PINS on the Arduino: A2\n\r\n\r\n"},
        // Other keys are passed over; "n" answers no.
        FailingRun{"motorNotSpinning", true, "Yx7n",
                   "Did the floppy disk start spinning, and did the drive LED switch on? [Y/N]: N\n"
                   "DIAGNOSTICS FAILED: Please check the drive has power and the following PINS on the Arduino: 5 "
                   "and 11\n"
                   "DIAGNOSTICS FAILED: It's possible you may also need need to provide a seperate 5V power supply "
                   "for this drive.\n\r\n\r\n"},
        // Input that has ended answers no.
        FailingRun{"noAnswers", true, "",
                   "AmigaDOS disk [Enter/ESC]: \nDIAGNOSTICS FAILED: Diagnostics aborted\n\r\n\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Tarvelin
