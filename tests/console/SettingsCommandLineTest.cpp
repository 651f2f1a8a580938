// The SETTINGS forms of the command line, through the program's own dispatch and through the
// built Morvane program, against a board that keeps an EEPROM.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/board/EepromTestBoard.h"
#include "console/ConsoleJobs.h"
#include "tests/console/ScriptedConsole.h"

namespace {

using drivetest::EepromBoard;
using Tarvelin::ExitCode;

using CapturedConsole = Tarvelin::testing::ScriptedConsole;

// Zeroes EEPROM addresses 0 to 11, which makes PLUS list as off. Call it before setting marker
// bytes, because a later call would wipe them.
void clearAll(EepromBoard& board) {
    for (uint8_t a = 0; a < 12; ++a) board.setByte(a, 0);
}

// What follows the banner (its second line's end and the blank lines).
std::string afterBanner(const std::string& text) {
    // The banner ends at the first run of three CR LF pairs, and 6 is the length of that run. Text
    // without it comes back whole, so a failed comparison still shows everything that was printed.
    size_t at = text.find("\r\n\r\n\r\n");
    return at == std::string::npos ? text : text.substr(at + 6);
}

// The tests search for this line inside the full listing, so the other settings' lines do not
// matter here. The space and the tab after the name are part of the match.
const std::string PlusLineOn =
    "[X] PLUS \tSet Morvane Plus Mode (when Pin 4 and 8 are swapped for improved accuracy)\n";
const std::string PlusLineOff =
    "[ ] PLUS \tSet Morvane Plus Mode (when Pin 4 and 8 are swapped for improved accuracy)\n";

// Runs the command inside the test process, with a fresh DiskImager on each call. The arguments
// are taken by value because the program's name has to go in front of them, where runMorvane
// expects it.
ExitCode run(std::vector<std::wstring> args, CapturedConsole& console) {
    args.insert(args.begin(), L"Morvane");
    Tarvelin::DiskImager imager;
    return Tarvelin::runMorvane(args, imager, console);
}

TEST(SettingsCommandLine, ListsTheSettings) {
    EepromBoard board;
    clearAll(board);
    // The pair 0x2B, 0xB2 at addresses 4 and 5 is what makes PLUS list as on.
    board.setByte(4, 0x2B);
    board.setByte(5, 0xB2);
    CapturedConsole console;
    EXPECT_EQ(run({board.widePath(), L"Settings"}, console), ExitCode::Success);
    const std::string out = afterBanner(console.output);
    // Searching backwards from position 0 can match only at the very start, so this is a "starts
    // with" check.
    EXPECT_EQ(out.rfind("Attempting to read settings from device on port: " + board.path() + "\n\n", 0), 0u) << out;
    EXPECT_NE(out.find(PlusLineOn), std::string::npos) << out;
    EXPECT_EQ(out.substr(out.size() - 2), "\n\n");
    // Listing must not send the board an 'e', the same byte that the refused changes in
    // SettingsModesTest.cpp must not send.
    EXPECT_EQ(board.received().find('e'), std::string::npos);
}

// One way of typing the change. The state before it is not stored, because the test derives it as
// the opposite of plusAfter.
struct ChangeCase {
    const char* name;
    std::vector<std::wstring> words;  // after the port
    bool plusAfter;
    ExitCode code;
};

class SettingsChangeForm : public testing::TestWithParam<ChangeCase> {};

TEST_P(SettingsChangeForm, SwitchesPlus) {
    const ChangeCase& c = GetParam();
    EepromBoard board;
    clearAll(board);
    // The board starts in the opposite state, so a command that does nothing cannot pass. For
    // "off_by_zero" the pair is stored first; for the other cases the cleared bytes already mean
    // off.
    if (!c.plusAfter) {
        board.setByte(4, 0x2B);
        board.setByte(5, 0xB2);
    }
    std::vector<std::wstring> args{board.widePath()};
    args.insert(args.end(), c.words.begin(), c.words.end());
    CapturedConsole console;
    EXPECT_EQ(run(args, console), c.code);
    const std::string out = afterBanner(console.output);
    EXPECT_EQ(out.rfind("Attempting to set settings to device on port: " + board.path() + "\n\n", 0), 0u) << out;
    // The text is compared byte for byte with what the program prints, so its spelling here has to
    // follow the program's.
    EXPECT_NE(out.find("Settng Set.  Current settings are now:\n\n"), std::string::npos) << out;
    EXPECT_NE(out.find(c.plusAfter ? PlusLineOn : PlusLineOff), std::string::npos) << out;
    // Looks at the EEPROM itself as well as the listing, so a listing without a stored change
    // behind it fails.
    EXPECT_EQ(board.byteAt(4), c.plusAfter ? 0x2B : 0);
}

// The cases show that the word SET may be left out and that case does not matter. GoogleTest
// builds test names from the name field, so each must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsChangeForm,
    testing::Values(ChangeCase{"plain", {L"SETTINGS", L"PLUS", L"1"}, true, ExitCode::Success},
                    ChangeCase{"with_set_word", {L"SETTINGS", L"SET", L"PLUS", L"1"}, true, ExitCode::Success},
                    ChangeCase{"lower_case", {L"settings", L"set", L"plus", L"1"}, true, ExitCode::Success},
                    ChangeCase{"off_by_zero", {L"SETTINGS", L"SET", L"PLUS", L"0"}, false, ExitCode::Success}),
    [](const auto& info) { return std::string(info.param.name); });

// A bare number as the port becomes "COM" plus that number. The output is compared whole, so
// nothing may follow the connection error.
TEST(SettingsCommandLine, NumberPortNamesComPort) {
    CapturedConsole console;
    EXPECT_EQ(run({L"3", L"SETTINGS"}, console), ExitCode::Failed);
    EXPECT_EQ(afterBanner(console.output),
              "Attempting to read settings from device on port: COM3\n\n"
              "Unable to connect to device: \nThe specified COM port was not found.");
}

// PLUS2 starts with a real name, so matching by prefix would be caught here. No listing follows
// the message, which is why the board's bytes need no clearing first.
TEST(SettingsCommandLine, UnknownNameFails) {
    EepromBoard board;
    CapturedConsole console;
    EXPECT_EQ(run({board.widePath(), L"SETTINGS", L"SET", L"PLUS2", L"1"}, console), ExitCode::Failed);
    EXPECT_EQ(afterBanner(console.output), "Attempting to set settings to device on port: " + board.path() +
                                             "\n\nSetting PLUS2 was not found.\n\n");
}

// The built program: its output and its exit code.
int runProgram(const std::string& arguments, std::string& output) {
    // The shell runs this line. Input from /dev/null keeps the program from waiting for a key, and
    // errors land in the same stream as normal output.
    const std::string command = std::string(MORVANE_BINARY_DIR) + "/Morvane " + arguments + " </dev/null 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    // pclose gives a wait status, not an exit code. A program ended by a signal yields -1, as does
    // a pipe that could not be opened, and no expected code equals that.
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The runs share one board and build on each other: PLUS is off, then switched on, then switched
// off again. Their order therefore matters.
TEST(SettingsProgram, FormsAndExitCodes) {
    EepromBoard board;
    clearAll(board);
    std::string out;
    EXPECT_EQ(runProgram(board.path() + " SETTINGS", out), 0) << out;
    EXPECT_NE(out.find(PlusLineOff), std::string::npos) << out;

    // runProgram appends to the string. Without clearing, the off line from the first listing
    // would still satisfy the search after the last change.
    out.clear();
    EXPECT_EQ(runProgram(board.path() + " SETTINGS PLUS 1", out), 0) << out;
    EXPECT_NE(out.find(PlusLineOn), std::string::npos) << out;

    out.clear();
    EXPECT_EQ(runProgram(board.path() + " SETTINGS SET PLUS 0", out), 0) << out;
    EXPECT_NE(out.find(PlusLineOff), std::string::npos) << out;
    EXPECT_EQ(board.byteAt(4), 0);

    out.clear();
    // ExitCode::Failed reaches the shell as 1. The text is searched for rather than compared
    // whole, because the banner is still in front of it.
    EXPECT_EQ(runProgram("3 SETTINGS", out), 1) << out;
    EXPECT_NE(out.find("Attempting to read settings from device on port: COM3\n\nUnable to connect to device: \n"
                       "The specified COM port was not found."),
              std::string::npos)
        << out;
}

}  // namespace
