// The SETTINGS forms against the virtual board, checked by what its EEPROM holds afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/ConsoleJobs.h"
#include "tests/console/ScriptedConsole.h"
#include "base/WideText.h"
#include "sim/VirtualBoard.h"

namespace {

using Tarvelin::ExitCode;

using CapturedConsole = Tarvelin::testing::ScriptedConsole;

// One command with the PLUS state before and after it. Equal states mean the command must change
// nothing. The code defaults to Success, so only the refused forms have to name another.
struct SettingsForm {
    const char* name;
    std::vector<std::wstring> words;  // after the port
    bool plusBefore;
    bool plusAfter;
    ExitCode code = ExitCode::Success;
};

class SettingsOnVirtualBoard : public testing::TestWithParam<SettingsForm> {};

TEST_P(SettingsOnVirtualBoard, BoardHoldsWhatTheCommandAskedFor) {
    const SettingsForm& form = GetParam();
    sim::VirtualBoard board;
    ASSERT_TRUE(board.start());
    // Both bytes are written in either case, so the test does not depend on what the EEPROM holds
    // at start.
    board.setEepromByte(4, form.plusBefore ? 0x2B : 0);
    board.setEepromByte(5, form.plusBefore ? 0xB2 : 0);

    // The device path is converted because the command line is handled as wide strings.
    std::vector<std::wstring> args{L"Morvane", Tarvelin::fromUtf8(board.devicePath())};
    args.insert(args.end(), form.words.begin(), form.words.end());
    CapturedConsole console;
    Tarvelin::DiskImager imager;
    EXPECT_EQ(Tarvelin::runMorvane(args, imager, console), form.code) << console.output;

    EXPECT_EQ(board.eepromByte(4), form.plusAfter ? 0x2B : 0);
    EXPECT_EQ(board.eepromByte(5), form.plusAfter ? 0xB2 : 0);
    // The mark ends at the tab, so this test does not depend on the description that follows it.
    const std::string mark = form.plusAfter ? "[X] PLUS \t" : "[ ] PLUS \t";
    if (form.code == ExitCode::Success) {
        EXPECT_NE(console.output.find(mark), std::string::npos) << console.output;
    } else {
        // A refused value has to be noticed before the program talks to the board, so not one byte
        // may have arrived.
        EXPECT_TRUE(board.bytesFromPc().empty()) << "the board was touched";
    }
}

// The two refused values start from opposite states: "yes" taken as 0 would switch PLUS off, and
// "2" taken as 1 would switch it on, so either mistake would show in the EEPROM.
INSTANTIATE_TEST_SUITE_P(
    Forms, SettingsOnVirtualBoard,
    testing::Values(SettingsForm{"list", {L"SETTINGS"}, true, true},
                    SettingsForm{"switchOn", {L"SETTINGS", L"PLUS", L"1"}, false, true},
                    SettingsForm{"switchOnWithSet", {L"SETTINGS", L"SET", L"PLUS", L"1"}, false, true},
                    SettingsForm{"switchOffAnyCase", {L"settings", L"plus", L"0"}, true, false},
                    // A value that is neither 0 nor 1 switches nothing, either way.
                    SettingsForm{"yesIsRefused", {L"Settings", L"Plus", L"yes"}, true, true, ExitCode::NoJob},
                    SettingsForm{"twoIsRefused", {L"SETTINGS", L"SET", L"PLUS", L"2"}, false, false, ExitCode::NoJob}),
    [](const testing::TestParamInfo<SettingsForm>& info) { return std::string(info.param.name); });

}  // namespace
