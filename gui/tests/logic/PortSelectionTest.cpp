// Choosing the port entry from the stored or remembered text.
#include <gtest/gtest.h>

#include "gui/logic/PortSelection.h"

namespace {

using namespace Tarvelin;

TEST(PortSelection, NumbersStoredByOlderVersionsNameComPorts) {
    const struct {
        const wchar_t* stored;
        const wchar_t* text;
    } cases[] = {
        {L"3", L"COM3"}, {L"12", L"COM12"}, {L" 4", L"COM4"}, {L"3x", L"COM3"}, {L"-2", L"COM-2"},
        {L"0", L"0"}, {L"COM3", L"COM3"}, {L"/dev/ttyUSB0", L"/dev/ttyUSB0"}, {L"", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(storedPortText(c.stored), c.text);
}

TEST(PortSelection, SearchesFromTheSecondEntryRoundToTheFirstIgnoringCase) {
    const std::vector<std::wstring> entries{L"COM1", L"COM10", L"COM3 (USB Serial Port)", L"COM31",
                                            L"FTDI:A1 (FT232R USB UART)"};
    const struct {
        const wchar_t* text;
        int index;
    } cases[] = {
        {L"COM3", 2},   // a stored 3, and COM31 after it is not reached
        {L"com3", 2},
        {L"COM31", 3},
        {L"COM1", 1},   // the search starts after the first entry, so COM10 comes first
        {L"COM1 ", 0},  // nothing begins with it: the first entry
        {L"ftdi:", 4},
        {L"COM9", 0},
        {L"", 1},       // an empty text matches the first entry searched
    };
    for (const auto& c : cases) EXPECT_EQ(choosePortEntry(entries, c.text), c.index) << std::wstring(c.text).size();
}

TEST(PortSelection, ShortListsWrapAndAnEmptyListSelectsNothing) {
    EXPECT_EQ(choosePortEntry({L"/dev/ttyUSB0"}, L"/dev/ttyUSB0"), 0);
    EXPECT_EQ(choosePortEntry({L"/dev/ttyUSB0"}, L""), 0);
    EXPECT_EQ(choosePortEntry({L"COM3", L"COM4"}, L"com3"), 0);
    EXPECT_EQ(choosePortEntry({L"COM3", L"COM4"}, L""), 1);
    EXPECT_EQ(choosePortEntry({}, L"COM3"), -1);
    EXPECT_EQ(choosePortEntry({}, L""), -1);
}

TEST(PortSelection, AnFtdiEntryWithoutDetailsAsksForAnotherLook) {
    EXPECT_TRUE(hasUnreadyFtdiEntry({L"COM3", L"FTDI: ()"}));
    EXPECT_FALSE(hasUnreadyFtdiEntry({L"FTDI:1- ()"}));
    EXPECT_FALSE(hasUnreadyFtdiEntry({L"COM3", L"FTDI:A1 (FT232R USB UART)", L"FTDI:A1 ()"}));
    EXPECT_FALSE(hasUnreadyFtdiEntry({}));
}

}  // namespace
