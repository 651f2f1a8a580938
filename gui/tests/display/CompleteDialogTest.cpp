// The completion dialog: each of the six pictures in full with the OK button over its lower
// edge, the sound handed to the audio layer as it starts, the keys that close it, and the top
// strip that drags it.
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include "WindowTest.h"
#include "gui/Artwork.h"
#include "gui/CompleteDialog.h"
#include "gui/logic/WaveSound.h"

namespace {

using namespace Tarvelin;
using namespace morvane_test;
using namespace std::chrono_literals;

const char* const ShotNames[] = {"complete-read",          "complete-read-partial",    "complete-scp-read",
                                 "complete-write-verified", "complete-write-with-errors", "complete-write-unverified"};

TEST(CompleteDialog, EachPictureFillsTheDialogWithOkOverItsLowerEdgeAndTheSoundStarts) {
    REQUIRE_DISPLAY();
    const std::vector<uint8_t> sound = encodeWave(completionChime());
    RecordedAudio audio;
    for (int kind = 0; kind < CompletionKindCount; ++kind) {
        SCOPED_TRACE(ShotNames[kind]);
        CCompleteDialog dialog(nullptr, &sound, &audio, CompletionKind(kind));
        wxRect picture, button;
        size_t heardAtShow = 0;
        Watcher watch([&] {
            if (!dialog.IsShown()) return false;
            heardAtShow = audio.played.size();
            picture = control<wxWindow>(dialog, CCompleteDialog::Picture).GetRect();
            button = control<wxButton>(dialog, wxID_OK).GetRect();  // in the picture, which is at 0, 0
            saveScreenshot(dialog, ShotNames[kind]);
            pressKey(dialog, kind % 2 ? WXK_ESCAPE : WXK_RETURN);
            return true;
        });
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
        EXPECT_EQ(heardAtShow, size_t(kind + 1));
        EXPECT_EQ(dialog.GetClientSize(), wxSize(CompletionPictureWidth, CompletionPictureHeight));
        EXPECT_EQ(picture, wxRect(0, 0, CompletionPictureWidth, CompletionPictureHeight));
        EXPECT_TRUE(picture.Contains(button)) << button.x << "," << button.y << " " << button.width << "x" << button.height;
        EXPECT_GE(button.y, CompletionPictureHeight / 2);
        EXPECT_NEAR(button.x + button.width / 2, CompletionPictureWidth / 2, 2);
    }
    ASSERT_EQ(audio.played.size(), size_t(CompletionKindCount));
    EXPECT_EQ(audio.played[0], completionChime());
}

// A read with damage lists the files it hit under the picture and its map: the first few, and
// how many more.
TEST(CompleteDialog, TheDamagedFilesOfAReadAreListedUnderTheMap) {
    REQUIRE_DISPLAY();
    SectorMap map(false, 80);
    for (int t = 0; t < map.trackCount(); ++t) map.track(t).sectors.fill(SectorState::Good);
    map.track(10).sectors[5] = SectorState::BadChecksum;
    const std::vector<std::string> damaged = {"C/Dir",       "Devs/",       "D\xc3\xbcsseldorf.info", "Libs/a",
                                              "Libs/b",      "S/Startup",   "Tools/x",               "Tools/y"};
    CCompleteDialog dialog(nullptr, nullptr, nullptr, CompletionKind::ReadPartial, &map, damaged);
    wxRect list, sectorMap;
    wxString text;
    Watcher watch([&] {
        if (!dialog.IsShown()) return false;
        list = control<wxStaticText>(dialog, CCompleteDialog::DamagedFilesView).GetRect();
        sectorMap = control<wxWindow>(dialog, CCompleteDialog::SectorMapView).GetRect();
        text = control<wxStaticText>(dialog, CCompleteDialog::DamagedFilesView).GetLabel();
        saveScreenshot(dialog, "complete-read-damaged-files");
        pressKey(dialog, WXK_RETURN);
        return true;
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(text, wxString(L"Hit by bad or missing sectors:\n    C/Dir\n    Devs/\n    D\u00FCsseldorf.info\n"
                             L"    Libs/a\n    Libs/b\n    S/Startup\n    and 2 more"));
    EXPECT_GE(list.y, sectorMap.GetBottom());
    EXPECT_GE(sectorMap.y, CompletionPictureHeight);
    EXPECT_LE(list.GetBottom(), dialog.GetClientSize().y);
    EXPECT_GT(list.height, 0);
}

TEST(CompleteDialog, WithoutASoundItIsShownSilently) {
    REQUIRE_DISPLAY();
    RecordedAudio audio;
    CCompleteDialog dialog(nullptr, nullptr, &audio, CompletionKind::WriteVerified);
    Watcher watch([&] {
        if (!dialog.IsShown()) return false;
        click(control<wxButton>(dialog, wxID_OK));
        return true;
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_TRUE(audio.played.empty());
}

TEST(CompleteDialog, TheTopStripOfThePictureDragsTheDialog) {
    REQUIRE_DISPLAY();
    CCompleteDialog dialog(nullptr, nullptr, nullptr, CompletionKind::ReadComplete);
    dialog.Show();
    if (!runEventsUntil([&] { return dialog.IsShownOnScreen(); }, 3s)) GTEST_SKIP() << "never on screen";
    runEventsFor(100ms);
    wxUIActionSimulator input;
    auto drag = [&](wxPoint from, wxPoint by) {
        const wxPoint start = dialog.ClientToScreen(from);
        input.MouseMove(start);
        runEventsFor(30ms);
        input.MouseDown();
        runEventsFor(30ms);
        for (int step = 1; step <= 4; ++step) {
            input.MouseMove(start + wxPoint(by.x * step / 4, by.y * step / 4));
            runEventsFor(30ms);
        }
        input.MouseUp();
        runEventsFor(100ms);
    };
    const wxPoint before = dialog.GetPosition();
    drag({60, CompletionDragStripHeight - 8}, {40, 30});
    const wxPoint moved = dialog.GetPosition();
    EXPECT_NEAR(moved.x - before.x, 40, 3);
    EXPECT_NEAR(moved.y - before.y, 30, 3);
    // Below the strip the picture is only a picture.
    drag({60, CompletionDragStripHeight + 20}, {-40, -30});
    EXPECT_EQ(dialog.GetPosition(), moved);
    dialog.Hide();
}

}  // namespace
