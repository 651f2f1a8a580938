// The console's settings modes against a board that keeps an EEPROM: exact texts, name
// matching, firmware refusal and what the listing shows after a partial write.
#include <gtest/gtest.h>

#include <string>

#include "tests/board/EepromTestBoard.h"
#include "console/ConsoleJobs.h"
#include "tests/console/ScriptedConsole.h"
#include "base/WideText.h"
#include "tests/support/CaseNames.h"

namespace {

using drivetest::EepromBoard;
using Tarvelin::ArduinoLink;
using Tarvelin::ExitCode;
using Tarvelin::LinkResult;

using CapturedConsole = Tarvelin::testing::ScriptedConsole;

// The descriptions stand in the order in which the board's settings are listed. Whole listings are
// compared, so every character counts.
const char* const DiskChangeText = "Force DiskChange Detection Support (used if pin 12 is not connected to GND)";
const char* const PlusText = "Set Morvane Plus Mode (when Pin 4 and 8 are swapped for improved accuracy)";
const char* const AllDdText =
    "Force All Disks to be Detected as Double Density (faster if you don't need HD support)";
const char* const SlowText = "Use Slower Disk Seeking (for slow head-moving floppy drives - rare)";
const char* const IndexText =
    "Always Index-Align Writing to Disks (not recommended unless you know what you are doing)";

// Builds the complete expected listing, with the parameters in printing order. With plus true, its
// line begins "[X] PLUS \t"; with plus false, "[ ] PLUS \t". A blank line closes the listing.
std::string listing(bool diskChange, bool plus, bool allDd, bool slow, bool index) {
    auto line = [](bool on, const char* name, const char* text) {
        return std::string("[") + (on ? "X" : " ") + "] " + name + " \t" + text + "\n";
    };
    return line(diskChange, "DISKCHANGE", DiskChangeText) + line(plus, "PLUS", PlusText) +
           line(allDd, "ALLDD", AllDdText) + line(slow, "SLOW", SlowText) + line(index, "INDEX", IndexText) + "\n";
}

// Covers the bytes of all five settings: DISKCHANGE uses 0 to 3, PLUS 4 and 5, ALLDD 6 and 7, SLOW
// 8 and 9, INDEX 10 and 11.
void clearAll(EepromBoard& board) {
    for (uint8_t a = 0; a < 12; ++a) board.setByte(a, 0);
}

// What setBoardSetting prints first, before the outcome is known; it also comes ahead of a failed
// connection or a firmware refusal.
std::string header(const EepromBoard& board) {
    return "Attempting to set settings to device on port: " + board.path() + "\n\n";
}

TEST(SettingsListing, MarksEachSettingOnOrOff) {
    EepromBoard board;
    clearAll(board);
    // These bytes differ from the "Kesq" used in SwitchingOffWritesZeros only in the case of the
    // last letter, so the marker comparison has to be exact.
    board.setByte(0, 'K');
    board.setByte(1, 'e');
    board.setByte(2, 's');
    board.setByte(3, 'Q');  // three of four marker bytes: off
    board.setByte(4, 0x2B);
    board.setByte(5, 0xB2);
    board.setByte(10, 'i');
    board.setByte(11, 'a');
    ArduinoLink link;
    // The test must stop here if the port does not open, since a closed link lists every setting
    // as off and the comparison below would mislead.
    ASSERT_EQ(link.openPort(board.widePath(), true), LinkResult::Ok);
    CapturedConsole console;
    Tarvelin::showBoardSettings(link, console);
    EXPECT_EQ(console.output, listing(false, true, false, false, true));
}

// A failed read looks the same as a setting that is off: the listing is complete and carries no
// error text.
TEST(SettingsListing, UnreadableSettingsListAsOff) {
    ArduinoLink link;  // never opened: every read fails
    CapturedConsole console;
    Tarvelin::showBoardSettings(link, console);
    EXPECT_EQ(console.output, listing(false, false, false, false, false));
}

struct NameCase {
    const wchar_t* name;
    bool found;
};

class SettingsName : public testing::TestWithParam<NameCase> {};

// Each name is used to switch a setting on. A match must change PLUS and nothing else, which the
// whole listing proves; a miss must end with the message and without a listing.
TEST_P(SettingsName, MatchesWholeNamesWithoutCase) {
    EepromBoard board;
    clearAll(board);
    CapturedConsole console;
    ExitCode code = Tarvelin::setBoardSetting(board.widePath(), GetParam().name, true, console);
    if (GetParam().found) {
        EXPECT_EQ(code, ExitCode::Success);
        EXPECT_EQ(console.output, header(board) + "Settng Set.  Current settings are now:\n\n" +
                                    listing(false, true, false, false, false));
        EXPECT_EQ(board.byteAt(4), 0x2B);
        EXPECT_EQ(board.byteAt(5), 0xB2);
    } else {
        EXPECT_EQ(code, ExitCode::Failed);
        EXPECT_EQ(console.output, header(board) + "Setting " + Tarvelin::toUtf8(GetParam().name) + " was not found.\n\n");
        // The name has to be rejected before any 'e' goes to the board.
        EXPECT_EQ(board.received().find('e'), std::string::npos);
    }
}

// PLUS2 is one letter too long and PLU one too short, so neither a prefix of a name nor a name
// with a tail may match. The last case holds a letter outside ASCII, which the message must print
// as UTF-8.
INSTANTIATE_TEST_SUITE_P(Settings, SettingsName,
                         testing::Values(NameCase{L"PLUS", true}, NameCase{L"plus", true}, NameCase{L"Plus", true},
                                         NameCase{L"PLUS2", false}, NameCase{L"PLU", false},
                                         NameCase{L"", false}, NameCase{L"P\u0130US", false}),
                         [](const auto& info) { return Tarvelin::testing::caseName(std::wstring_view(info.param.name)); });

// DISKCHANGE starts with its full marker and must end as four zeros. SLOW is switched on beside it
// to show that a neighbouring setting survives the change.
TEST(SettingsChange, SwitchingOffWritesZeros) {
    EepromBoard board;
    clearAll(board);
    // Stops at 4 so that the literal's terminating zero is not stored in address 4, which belongs
    // to PLUS.
    for (uint8_t a = 0; a < 4; ++a) board.setByte(a, static_cast<uint8_t>("Kesq"[a]));
    board.setByte(8, 'S');
    board.setByte(9, 'w');
    CapturedConsole console;
    EXPECT_EQ(Tarvelin::setBoardSetting(board.widePath(), L"diskchange", false, console), ExitCode::Success);
    for (uint8_t a = 0; a < 4; ++a) EXPECT_EQ(board.byteAt(a), 0) << int(a);
    EXPECT_EQ(console.output, header(board) + "Settng Set.  Current settings are now:\n\n" +
                                listing(false, false, false, true, false));
}

// The write to address 6 succeeds and the one to 7 is refused, leaving 0x44, 0. Half a pair does
// not count as on, so ALLDD lists as off. The heading is the same as after a full write; the exit
// code and the listing reveal the failure.
TEST(SettingsChange, PartialWriteListsWhatTheBoardHolds) {
    EepromBoard board;
    clearAll(board);
    board.refuseWritesTo(7);
    CapturedConsole console;
    EXPECT_EQ(Tarvelin::setBoardSetting(board.widePath(), L"ALLDD", true, console), ExitCode::Failed);
    EXPECT_EQ(board.byteAt(6), 0x44);
    EXPECT_EQ(board.byteAt(7), 0);
    EXPECT_EQ(console.output, header(board) + "Settng Set.  Current settings are now:\n\n" +
                                listing(false, false, false, false, false));
}

// V1.8 is just below the required V1.9. The refusal comes after the header but before any 'e' is
// sent, so the EEPROM stays as it was.
TEST(SettingsChange, OldFirmwareIsRefused) {
    EepromBoard board("V1.8");
    clearAll(board);
    CapturedConsole console;
    EXPECT_EQ(Tarvelin::setBoardSetting(board.widePath(), L"PLUS", true, console), ExitCode::Failed);
    EXPECT_EQ(console.output, header(board) + "This feature requires firmware V1.9\n");
    EXPECT_EQ(board.byteAt(4), 0);
    EXPECT_EQ(board.received().find('e'), std::string::npos);
}

// The header appears even though the port cannot be opened, and the connection error ends the
// output with no listing after it.
TEST(SettingsChange, PortThatDoesNotOpen) {
    CapturedConsole console;
    EXPECT_EQ(Tarvelin::setBoardSetting(L"/dev/morvane-no-such-port", L"PLUS", true, console), ExitCode::Failed);
    EXPECT_EQ(console.output,
              "Attempting to set settings to device on port: /dev/morvane-no-such-port\n\n"
              "Unable to connect to device: \nThe specified COM port was not found.");
}

}  // namespace
