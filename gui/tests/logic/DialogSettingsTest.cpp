// The nine stored settings: defaults, how stored texts are read back, and how they are saved.
#include <gtest/gtest.h>

#include "MemorySettings.h"
#include "gui/logic/DialogSettings.h"

namespace {

using morvane_test::MemorySettings;
using namespace Tarvelin;
using Values = std::map<std::wstring, std::wstring>;

// An absent key and a key with empty text must end in the same defaults, so one loop checks both
// stores. Empty text must not count as a number here: it parses to 0, which would turn the size 1
// into 0 and uncheck the three boxes that start checked.
TEST(DialogSettings, NothingStoredAndEmptyValuesGiveTheDefaults) {
    MemorySettings nothing;
    MemorySettings empty({{L"ComPort", L""}, {L"disksize", L""}, {L"currentmode", L""}, {L"fileFormat", L""},
                          {L"tracks", L""}, {L"verify", L""}, {L"precomp", L""}, {L"erase", L""}, {L"useindex", L""}});
    for (MemorySettings* store : {&nothing, &empty}) {
        const DialogSettings s = readDialogSettings(*store);
        EXPECT_EQ(s.comPort, L"");
        EXPECT_EQ(s.diskSize, 1);
        EXPECT_EQ(s.currentMode, 0);
        EXPECT_EQ(s.fileFormat, 0);
        EXPECT_EQ(s.cylinders, 80);
        EXPECT_TRUE(s.verify);
        EXPECT_TRUE(s.precomp);
        EXPECT_FALSE(s.erase);
        EXPECT_TRUE(s.useIndex);
    }
}

// Leading spaces and a sign are taken, reading stops at the first character that is no digit, and
// text without leading digits gives 0. Numbers too large for an int stop at its limits:
// 99999999999 becomes 2147483647.
TEST(DialogSettings, NumbersParseAsTheyAlwaysDid) {
    const struct {
        const wchar_t* text;
        int value;
    } cases[] = {
        {L"2", 2}, {L" 2", 2}, {L"2x", 2}, {L"+2", 2}, {L"-1", -1}, {L"abc", 0}, {L"x2", 0}, {L"", 0}, {L"-", 0},
        {L"1234", 1234}, {L"99999999999", 2147483647}, {L"-99999999999", -2147483647 - 1},
    };
    for (const auto& c : cases) EXPECT_EQ(parseSettingNumber(c.text), c.value) << std::wstring(c.text).size();
}

TEST(DialogSettings, StoredIndexesAreKeptAsReadAndTooLongValuesReadAsMissing) {
    // Four characters fit the 10-byte buffer of UTF-16 text; five do not.
    MemorySettings store({{L"disksize", L"abc"}, {L"currentmode", L"1234"}, {L"fileFormat", L"12345"},
                          {L"tracks", L"82"}});
    // "abc" is short enough to be read and parses to 0, so the size is 0 and not its default 1.
    // "12345" counts as missing and gives fileFormat its default 0. 1234 comes back unchanged,
    // with no range check on the way.
    const DialogSettings s = readDialogSettings(store);
    EXPECT_EQ(s.diskSize, 0);
    EXPECT_EQ(s.currentMode, 1234);
    EXPECT_EQ(s.fileFormat, 0);
    EXPECT_EQ(s.cylinders, 82);

    // Parsed, these would give size 2 and an unchecked box; with five characters they count as
    // missing, and the defaults 1 and true show it.
    MemorySettings tooLong({{L"disksize", L"00002"}, {L"verify", L"00000"}});
    EXPECT_EQ(readDialogSettings(tooLong).diskSize, 1);
    EXPECT_TRUE(readDialogSettings(tooLong).verify);
}

// The tested numbers other than 82 fall back to 80, the neighbours 81 and 83 included.
TEST(DialogSettings, OnlyEightyTwoReadsAllCylinders) {
    for (const wchar_t* text : {L"80", L"81", L"83", L"text", L"0", L"-82"}) {
        MemorySettings store(Values{{L"tracks", text}});
        EXPECT_EQ(readDialogSettings(store).cylinders, 80) << std::wstring(text).size();
    }
    // These pass because the text is parsed as a number first: the space is skipped and the x ends
    // the number.
    for (const wchar_t* text : {L"82", L" 82", L"82x"}) {
        MemorySettings store(Values{{L"tracks", text}});
        EXPECT_EQ(readDialogSettings(store).cylinders, 82);
    }
}

// The same text goes to four keys. The boxes part ways on empty text, where the default applies:
// checked for three, unchecked for erase. Stored text counts by its number, so abc is 0 and
// unchecks, while 7 and -1 check.
TEST(DialogSettings, CheckBoxesThatStartCheckedUncheckOnlyForZero) {
    const struct {
        const wchar_t* text;
        bool checkedByDefaultBox;  // verify, precomp, useindex
        bool erase;
    } cases[] = {
        {L"", true, false}, {L"1", true, true}, {L"0", false, false}, {L"abc", false, false}, {L"7", true, true},
        {L"-1", true, true}, {L" 0", false, false},
    };
    for (const auto& c : cases) {
        MemorySettings store({{L"verify", c.text}, {L"precomp", c.text}, {L"useindex", c.text}, {L"erase", c.text}});
        const DialogSettings s = readDialogSettings(store);
        SCOPED_TRACE(std::wstring(c.text).size());
        EXPECT_EQ(s.verify, c.checkedByDefaultBox);
        EXPECT_EQ(s.precomp, c.checkedByDefaultBox);
        EXPECT_EQ(s.useIndex, c.checkedByDefaultBox);
        EXPECT_EQ(s.erase, c.erase);
    }
}

// 127 characters and a terminator fill 128 places; with one more character the value reads as
// missing and is not cut short.
TEST(DialogSettings, PortTextFitsTheLargerBuffer) {
    const std::wstring fits(127, L'P');
    const std::wstring tooLong(128, L'P');
    MemorySettings a(Values{{L"ComPort", fits}});
    MemorySettings b(Values{{L"ComPort", tooLong}});
    EXPECT_EQ(readDialogSettings(a).comPort, fits);
    EXPECT_EQ(readDialogSettings(b).comPort, L"");
}

TEST(DialogSettings, SavesAllNineInOrderAndThePortOnlyWhenLongerThanThreeCharacters) {
    DialogChoices choices;
    choices.portText = L"FTDI:A1 (FT232R USB UART)";
    // No selection in the drop-down; it is saved as the text -1 and not replaced by a default.
    choices.diskSizeIndex = -1;
    choices.tabIndex = 1;
    choices.fileFormatIndex = 1;
    choices.cylinders = 82;
    choices.verify = false;
    choices.precomp = true;
    choices.erase = true;
    choices.useIndex = false;
    MemorySettings store;
    saveDialogSettings(store, choices);
    EXPECT_EQ(store.writes(), (std::vector<std::wstring>{L"ComPort", L"disksize", L"currentmode", L"fileFormat",
                                                         L"tracks", L"verify", L"precomp", L"erase", L"useindex"}));
    EXPECT_EQ(store.values(), (std::map<std::wstring, std::wstring>{
                                  {L"ComPort", L"FTDI:A1 (FT232R USB UART)"}, {L"disksize", L"-1"}, {L"currentmode", L"1"},
                                  {L"fileFormat", L"1"}, {L"tracks", L"82"}, {L"verify", L"0"}, {L"precomp", L"1"},
                                  {L"erase", L"1"}, {L"useindex", L"0"}}));

    // Lengths 0, 3 and 2: the port is left out, so eight keys are written and the stored COM7
    // survives.
    for (const wchar_t* shortText : {L"", L"COM", L"ab"}) {
        MemorySettings kept(Values{{L"ComPort", L"COM7"}});
        choices.portText = shortText;
        saveDialogSettings(kept, choices);
        EXPECT_EQ(kept.values().at(L"ComPort"), L"COM7");
        EXPECT_EQ(kept.writes().size(), 8u);
    }
    MemorySettings four;
    choices.portText = L"COM3";
    choices.cylinders = 80;
    saveDialogSettings(four, choices);
    EXPECT_EQ(four.values().at(L"ComPort"), L"COM3");
    EXPECT_EQ(four.values().at(L"tracks"), L"80");
}

// Each of the nine values differs from its default, so one lost on the way to the store or back
// would show up as a default.
TEST(DialogSettings, WhatIsSavedReadsBackTheSame) {
    DialogChoices choices;
    choices.portText = L"/dev/ttyUSB0";
    choices.diskSizeIndex = 2;
    choices.tabIndex = 1;
    choices.fileFormatIndex = 1;
    choices.cylinders = 82;
    choices.verify = false;
    choices.precomp = false;
    choices.erase = true;
    choices.useIndex = false;
    MemorySettings store;
    saveDialogSettings(store, choices);
    const DialogSettings s = readDialogSettings(store);
    EXPECT_EQ(s.comPort, L"/dev/ttyUSB0");
    EXPECT_EQ(s.diskSize, 2);
    EXPECT_EQ(s.currentMode, 1);
    EXPECT_EQ(s.fileFormat, 1);
    EXPECT_EQ(s.cylinders, 82);
    EXPECT_FALSE(s.verify);
    EXPECT_FALSE(s.precomp);
    EXPECT_TRUE(s.erase);
    EXPECT_FALSE(s.useIndex);
}

}  // namespace
