// The file-name rules of the read and write pages.
#include <gtest/gtest.h>

#include "gui/logic/ImageFileNames.h"

#include <optional>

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

// On Start: the ending of the file's own name must be the format's; another image's ending,
// or none, is put right (after the user agrees), any other ending is the user's own.
TEST(ImageFileNames, OnStartANameWithAnotherImagesEndingOrNoneGetsTheFormatsOwn) {
    const struct {
        const wchar_t* name;
        int format;
        const wchar_t* fitting;  // nullptr: the name fits
    } cases[] = {
        {L"/disks/disk.adf", 1, L"/disks/disk.scp"},
        {L"/disks/disk.scp", 0, L"/disks/disk.adf"},
        {L"/disks/disk.SCP", 1, nullptr},
        {L"C:\\disks\\Disk.Adf", 0, nullptr},
        {L"/disks/disk.scp", -1, L"/disks/disk.adf"},  // no selection counts as ADF
        {L"/disks/game.ipf", 0, L"/disks/game.adf"},
        {L"/disks/disk.adz", ReadFormatAdz, nullptr},
        {L"/disks/disk.ADZ", ReadFormatAdz, nullptr},
        {L"/disks/disk.adf", ReadFormatAdz, L"/disks/disk.adz"},
        {L"/disks/disk.adz", 0, L"/disks/disk.adf"},
        {L"/disks/disk.adz", ReadFormatScp, L"/disks/disk.scp"},
        {L"/disks/game", ReadFormatAdz, L"/disks/game.adz"},
        {L"/disks/game", 1, L"/disks/game.scp"},
        {L"/disks/game.", 0, L"/disks/game.adf"},
        {L"C:\\my.files\\game", 1, L"C:\\my.files\\game.scp"},  // the folder's "." is no ending
        {L"/home/amiga/disk.one.adf", 1, L"/home/amiga/disk.one.scp"},
        {L"/disks/game.img", 0, nullptr},   // an ending of the user's own
        {L"/disks/game.scp2", 1, nullptr},
        {L"/disks/", 0, nullptr},           // a folder: the read says what is wrong
        {L"", 0, nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<std::wstring> fitting = fittingReadName(c.name, c.format);
        EXPECT_EQ(fitting.has_value(), c.fitting != nullptr) << std::wstring(c.name).size();
        if (fitting && c.fitting) {
            EXPECT_EQ(*fitting, c.fitting);
        }
    }
}

TEST(ImageFileNames, TheQuestionSaysWhatIsWrongAndTheNameTheDiskGoesTo) {
    const MessageBoxText ending = readNameQuestion(L"/disks/disk.adf", L"/disks/disk.scp", 1, false);
    EXPECT_EQ(ending.text, L"Save to: SCP, but the file name ends in .adf.\n\nThe disk will be read into:\n/disks/disk.scp"
                           L"\n\nOK reads the disk under this name; Cancel goes back to the file name.");
    EXPECT_EQ(ending.caption, L"File Name");
    EXPECT_EQ(ending.icon, MessageIcon::Question);
    EXPECT_EQ(ending.buttons, MessageButtons::OkCancel);
    const MessageBoxText none = readNameQuestion(L"/disks/game", L"/disks/game.adf", 0, true);
    EXPECT_EQ(none.text, L"Save to: ADF, but the file name has no ending.\n\nThe disk will be read into:\n/disks/game.adf"
                         L"\n\nA file of that name exists already: the read will replace it."
                         L"\n\nOK reads the disk under this name; Cancel goes back to the file name.");
    const MessageBoxText adz = readNameQuestion(L"/disks/disk.adf", L"/disks/disk.adz", ReadFormatAdz, false);
    EXPECT_EQ(adz.text.substr(0, 45), L"Save to: ADZ, but the file name ends in .adf.");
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
