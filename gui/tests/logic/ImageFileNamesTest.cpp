// The file-name rules of the read and write pages.
#include <gtest/gtest.h>

#include "gui/logic/ImageFileNames.h"

namespace {

using namespace Tarvelin;

TEST(ImageFileNames, AFormatChangeReplacesEverythingFromTheLastDot) {
    const struct {
        const wchar_t* name;
        int format;
        const wchar_t* renamed;
    } cases[] = {
        {L"C:\\disks\\game.adf", 1, L"C:\\disks\\game.scp"},
        {L"C:\\disks\\game.scp", 0, L"C:\\disks\\game.adf"},
        {L"C:\\disks\\game.scp", -1, L"C:\\disks\\game.adf"},  // no selection counts as ADF
        {L"C:\\disks\\game.adf", 2, L"C:\\disks\\game.adz"},
        {L"C:\\disks\\game.adz", 1, L"C:\\disks\\game.scp"},
        {L"C:\\disks\\game.ADZ", 0, L"C:\\disks\\game.adf"},
        {L"C:\\disks\\game.scp", 3, L"C:\\disks\\game.adf"},  // beyond the list counts as ADF
        {L"C:\\my.files\\game", 1, L"C:\\my.scp"},             // the last "." is in the folder name
        {L"/home/amiga/disk.one.ADF", 1, L"/home/amiga/disk.one.scp"},
        {L"game.", 1, L"game.scp"},
        {L"C:\\disks\\game", 1, L"C:\\disks\\game"},           // no "." at all: unchanged
        {L".adf", 1, L".adf"},                                 // the only "." is the first character
        {L"", 1, L""},
    };
    for (const auto& c : cases) EXPECT_EQ(nameForReadFormat(c.name, c.format), c.renamed);
}

TEST(ImageFileNames, TheNotesShowForScpOnly) {
    EXPECT_TRUE(showsScpNotes(1));
    EXPECT_FALSE(showsScpNotes(0));
    EXPECT_FALSE(showsScpNotes(-1));
}

TEST(ImageFileNames, TheExtensionAloneDecidesTheKindOfImage) {
    const struct {
        const wchar_t* name;
        bool scp, ipf;
    } cases[] = {
        {L"game.scp", true, false},    {L"game.SCP", true, false},      {L"game.Scp", true, false},
        {L"game.scpx", false, false},  {L"game.scp2", false, false},    {L"game", false, false},
        {L"game.ipf", false, true},    {L"C:\\x.IPF", false, true},     {L"game.ipf.adf", false, false},
        {L"C:\\scp.files\\game", false, false}, {L"scp", false, false}, {L".scp", true, false},
        {L"game.adf", false, false},   {L"game.adz", false, false},    {L"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isSCPFileName(c.name), c.scp) << std::wstring(c.name).size();
        EXPECT_EQ(isIPFFileName(c.name), c.ipf) << std::wstring(c.name).size();
        EXPECT_EQ(adfOptionsEnabled(c.name), !c.scp && !c.ipf);
    }
}

}  // namespace
