// The completion dialog: each of the six pictures in full with the OK button over its lower
// edge, the sound handed to the audio layer as it starts, the keys that close it, and the top
// strip that drags it.
#include <set>

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include "WindowTest.h"
#include "gui/Artwork.h"
#include "gui/CompleteDialog.h"
#include "gui/SectorMapPanel.h"
#include "gui/SectorMapWindow.h"
#include "gui/logic/WaveSound.h"

namespace {

using namespace Tarvelin;
using namespace morvane_test;
using namespace std::chrono_literals;

// The order must follow CompletionKind's values, because the test below uses one number both as
// the index here and as the kind it casts. Raising CompletionKindCount without adding a name here
// would read past the end.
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
        // ShowModal does not return until the dialog closes, so every look at it and the key that
        // ends it happen in this function. It returns false until the dialog is up, then does its
        // work once and returns true.
        Watcher watch([&] {
            if (!dialog.IsShown()) return false;
            heardAtShow = audio.played.size();
            picture = control<wxWindow>(dialog, CCompleteDialog::Picture).GetRect();
            button = control<wxButton>(dialog, wxID_OK).GetRect();  // in the picture, which is at 0, 0
            saveScreenshot(dialog, ShotNames[kind]);
            // Even kinds are closed with Return and odd ones with Escape, so both keys are tried
            // across the loop, and both must end the dialog with wxID_OK.
            pressKey(dialog, kind % 2 ? WXK_ESCAPE : WXK_RETURN);
            return true;
        });
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
        // One RecordedAudio serves all the dialogs, so the count grows by one per kind: kind 2
        // expects 3. It was taken while the dialog was still up, so a sound started only at
        // closing would not be counted.
        EXPECT_EQ(heardAtShow, size_t(kind + 1));
        EXPECT_EQ(dialog.GetClientSize(), wxSize(CompletionPictureWidth, CompletionPictureHeight));
        EXPECT_EQ(picture, wxRect(0, 0, CompletionPictureWidth, CompletionPictureHeight));
        EXPECT_TRUE(picture.Contains(button)) << button.x << "," << button.y << " " << button.width << "x" << button.height;
        EXPECT_GE(button.y, CompletionPictureHeight / 2);
        EXPECT_NEAR(button.x + button.width / 2, CompletionPictureWidth / 2, 2);
    }
    ASSERT_EQ(audio.played.size(), size_t(CompletionKindCount));
    // The dialog was given the encoded wave, yet the recorder must hold the samples from before
    // encoding: what reaches the audio layer is decoded.
    EXPECT_EQ(audio.played[0], completionChime());
}

// A read with damage lists the files it hit under the picture, beside its map: the first few,
// and how many more.
TEST(CompleteDialog, TheDamagedFilesOfAReadAreListedUnderTheMap) {
    REQUIRE_DISPLAY();
    SectorMap map(false, 80);
    for (int t = 0; t < map.trackCount(); ++t) map.track(t).sectors.fill(SectorState::Good);
    // Tracks count both heads of a cylinder in turn, cylinder * 2 + head, so track 10 is cylinder
    // 5, head 0.
    map.track(10).sectors[5] = SectorState::BadChecksum;
    // Eight names, of which the label shows six and counts the rest as "and 2 more". The third is
    // UTF-8, and its two bytes C3 BC must come out as the single character U+00FC.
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
    EXPECT_GE(list.y, CompletionPictureHeight);
    EXPECT_LE(list.GetRight(), CompletionPictureWidth);
    EXPECT_GE(sectorMap.x, CompletionPictureWidth);
    EXPECT_LE(list.GetBottom(), dialog.GetClientSize().y);
    // A list of no height could satisfy the position checks above, so its height is checked too.
    EXPECT_GT(list.height, 0);
}

TEST(CompleteDialog, WithoutASoundItIsShownSilently) {
    REQUIRE_DISPLAY();
    RecordedAudio audio;
    // The audio layer is supplied and only the sound is null, so an empty record comes from the
    // missing sound and not from a missing recorder.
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
    // Shown without a modal loop, so the test keeps control and handles events itself between the
    // steps of the mouse.
    dialog.Show();
    if (!runEventsUntil([&] { return dialog.IsShownOnScreen(); }, 3s)) GTEST_SKIP() << "never on screen";
    runEventsFor(100ms);
    wxUIActionSimulator input;
    auto drag = [&](wxPoint from, wxPoint by) {
        // Worked out once, before the button goes down. The dialog moves under the pointer during
        // the drag, so converting the point again at each step would add the dialog's own movement
        // to the pointer's.
        const wxPoint start = dialog.ClientToScreen(from);
        input.MouseMove(start);
        runEventsFor(30ms);
        input.MouseDown();
        runEventsFor(30ms);
        // Four steps, each measured from the start so that integer rounding does not add up: a
        // drag of 40, 30 goes through 10, 7 then 20, 15 then 30, 22 and ends at exactly 40, 30.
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
    // Compared exactly, unlike the first drag: this one must not move the dialog even by a pixel.
    EXPECT_EQ(dialog.GetPosition(), moved);
    dialog.Hide();
}

// One sector of each kind, as the screen shows them on the end picture and in its larger map:
// squares of at least 6 pixels with a gap of paper around them, told apart by a mark as well
// as by colour. A click on the button opens the larger map with the keyboard; it grows with
// its window, and Escape gives the keyboard back to the picture.
TEST(CompleteDialog, TheMapShowsEachSectorLargeEnoughWithAMarkAndOpensLarger) {
    REQUIRE_DISPLAY();
    SectorMap map(false, 80);
    // Stops short of the last ten tracks, which keep the map's initial state. The "not read" case
    // uses one of them: cylinder 79, head 1 is track 159.
    for (int t = 0; t < 150; ++t) map.track(t).sectors.fill(SectorState::Good);
    map.track(5 * 2 + 0).sectors[5] = SectorState::BadChecksum;
    map.track(12 * 2 + 1).sectors[3] = SectorState::Missing;
    // Only the origin changes. The sector's state stays Good, so the bar must come from where the
    // data was found.
    map.track(30 * 2 + 0).origins[8] = SectorOrigin::Flux;
    struct Case {
        const char* what;
        int cylinder, head, sector;
        MapMark mark;
    };
    const Case cases[] = {
        {"good", 0, 0, 0, MapMark::None},
        {"bad checksum", 5, 0, 5, MapMark::Cross},
        {"missing", 12, 1, 3, MapMark::Dot},
        {"from flux", 30, 0, 8, MapMark::Bar},
        {"not read", 79, 1, 10, MapMark::None},
    };
    // The squares of every case, on the panel as the screen shows it; their colours all differ.
    const auto measure = [&cases](SectorMapPanel& panel, int& smallest) {
        // One grab serves all the cases, so their colours are compared within the same picture of
        // the screen.
        const ScreenArea screen = grabScreen(panel.GetScreenRect());
        std::set<uint32_t> fills;
        smallest = 1 << 20;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const wxRect cell = panel.cellRect(c.cylinder, c.head, c.sector);
            // The square is measured from the pixels on screen, starting at the corner the panel
            // reports. If it ran into its neighbour, it would come out larger than the cell.
            const SeenSquare seen = lookAtSquare(screen, panel.ClientToScreen(cell.GetTopLeft()));
            EXPECT_EQ(seen.rect.GetSize(), cell.GetSize()) << "no gap of paper around the square";
            EXPECT_EQ(seen.rect.width, seen.rect.height);
            EXPECT_EQ(seen.mark, c.mark);
            fills.insert(seen.fill);
            smallest = std::min(smallest, seen.rect.width);
        }
        // "good" and "not read" both carry no mark, so colour alone separates them. The set
        // reaches five only if no two fills are equal.
        EXPECT_EQ(fills.size(), std::size(cases));
    };
    CCompleteDialog dialog(nullptr, nullptr, nullptr, CompletionKind::ReadPartial, &map);
    int onPicture = 0, larger = 0, grown = 0, ticks = 0;
    bool largerActive = false, pictureActiveAgain = false;
    bool measuredLarger = false;
    int gone = 0;
    // Called repeatedly, this goes through stages: measure the picture and click its button,
    // measure the larger map before and after resizing it, send Escape, wait for that window to
    // go, then close the picture.
    Watcher watch([&] {
        if (!dialog.IsShown()) return false;
        auto* big = shownWindow<SectorMapWindow>();
        if (big && !measuredLarger) {
            measuredLarger = true;
            largerActive = becomesActive(big->GetHandle());
            runEventsFor(200ms);
            saveScreenshot(*big, "sector-map-larger");
            measure(big->panel(), larger);
            const wxSize before = big->panel().GetSize();
            big->SetSize(big->GetSize() + wxSize(160, 90));
            // The new size may reach the panel only after some events, so the second measurement
            // waits for the panel itself to change and then for the repaint.
            runEventsUntil([&] { return big->panel().GetSize() != before; }, 2s);
            big->Update();
            runEventsFor(400ms);
            measure(big->panel(), grown);
            // No window is named here, so the key reaches the larger map only if that window
            // really has the keyboard.
            pressRealKey(WXK_ESCAPE);
            return false;
        }
        if (measuredLarger) {
            if (big && ++ticks < 400) return false;
            if (big) {
                ADD_FAILURE() << "Escape did not close the larger map";
                big->EndModal(wxID_CLOSE);
                return false;
            }
            // The larger map's loop ends a little after its window is hidden: ending the
            // picture's before that would end the wrong loop.
            if (++gone < 20) return false;
            pictureActiveAgain = becomesActive(dialog.GetHandle());
            dialog.EndModal(wxID_OK);
            return true;
        }
        // Without this limit a map that never opens would leave ShowModal waiting for ever.
        if (++ticks > 1000) {
            ADD_FAILURE() << "the larger map never opened";
            dialog.EndModal(wxID_OK);
            return true;
        }
        // Zero means not yet measured. Until the dialog becomes active this stage is tried again
        // at the next call.
        if (onPicture == 0) {
            if (!becomesActive(dialog.GetHandle())) return false;
            runEventsFor(200ms);
            saveScreenshot(dialog, "complete-read-every-kind");
            measure(control<SectorMapPanel>(dialog, CCompleteDialog::SectorMapView), onPicture);
            ticks = 0;
            const wxWindow& button = control<wxButton>(dialog, CCompleteDialog::LargerMapButton);
            clickRealMouse(button.GetScreenRect().GetPosition() + button.GetSize() / 2);
        }
        return false;
    });
    dialog.ShowModal();
    // Also fails if the picture was never measured, since the value then stays 0.
    EXPECT_GE(onPicture, SmallestMapCell);
    EXPECT_TRUE(largerActive) << "the larger map opened without the keyboard";
    EXPECT_GT(larger, onPicture) << "the larger map is no larger";
    EXPECT_GT(grown, larger) << "the squares did not grow with the window";
    EXPECT_TRUE(pictureActiveAgain);
}

}  // namespace
