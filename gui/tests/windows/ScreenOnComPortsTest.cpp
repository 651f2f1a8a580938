// What MorvaneWin draws on Windows (under Wine in CI), measured in the screen's own pixels: the
// sector map of a read's end picture and its larger window, and the footer's contrast. The
// read is of the disk with a sector that never reads, MORVANE_TEST_BAD_PORT (40:1:7), served
// by scripts/windows-test; without it the read is skipped.
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "WindowTest.h"
#include "base/WideText.h"
#include "gui/ClickableControls.h"
#include "gui/CompleteDialog.h"
#include "gui/ReadFromDiskPage.h"
#include "gui/SectorMapPanel.h"
#include "gui/SectorMapWindow.h"
#include "gui/TarvelinWinDlg.h"
#include "logic/MemorySettings.h"

namespace {

using namespace Tarvelin;
using namespace morvane_test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Square {
    const char* what;
    int cylinder, head, sector;
    MapMark mark;
};

// The squares of these sectors on the panel as the screen shows it: each of the size the panel
// lays out, square, with a gap of paper around it and its kind's mark; their colours all
// differ. The smallest square's side.
int measureSquares(SectorMapPanel& panel, const std::vector<Square>& squares) {
    const ScreenArea screen = grabScreen(panel.GetScreenRect());
    std::set<uint32_t> fills;
    int smallest = 1 << 20;
    for (const Square& c : squares) {
        SCOPED_TRACE(c.what);
        const wxRect cell = panel.cellRect(c.cylinder, c.head, c.sector);
        const SeenSquare seen = lookAtSquare(screen, panel.ClientToScreen(cell.GetTopLeft()));
        EXPECT_EQ(seen.rect.GetSize(), cell.GetSize()) << "no gap of paper around the square";
        EXPECT_EQ(seen.rect.width, seen.rect.height);
        EXPECT_EQ(seen.mark, c.mark);
        fills.insert(seen.fill);
        smallest = std::min(smallest, seen.rect.width);
    }
    EXPECT_EQ(fills.size(), squares.size()) << "two kinds in one colour";
    return smallest;
}

class ScreenOnComPorts : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_DISPLAY();
        const char* port = std::getenv("MORVANE_TEST_BAD_PORT");
        badPort = port ? fromUtf8(port) : std::wstring();
        folder = fs::temp_directory_path() / "morvane-gui-windows-screen";
        fs::remove_all(folder);
        fs::create_directories(folder);
        MainDialogServices services;
        services.settings = &settings;
        services.messages = &messages;
        services.listPorts = [this] { return std::vector<std::wstring>{badPort}; };
        services.watchDevices = false;
        services.audio = &audio;
        dialog = new CTarvelinWinDlg(nullptr, std::move(services));
        dialog->Show();
        runEventsFor(300ms);
    }
    void TearDown() override {
        if (dialog) dialog->Destroy();
        if (displayReady()) runEventsFor(20ms);
        std::error_code ec;
        if (!folder.empty()) fs::remove_all(folder, ec);
    }

    std::wstring badPort;
    fs::path folder;
    MemorySettings settings;
    RecordedMessages messages;
    RecordedAudio audio;
    CTarvelinWinDlg* dialog = nullptr;
};

// A real read of the bad disk, its question answered Ignore: the picture keeps the map beside
// it, where the bad sector is a square with a cross and its neighbours plain squares, all of 6
// pixels at least.
TEST_F(ScreenOnComPorts, TheEndPictureOfAReadShowsItsBadSectorOnTheMap) {
    if (badPort.empty()) GTEST_SKIP() << "no board on a COM port (MORVANE_TEST_BAD_PORT)";
    messages.answer = [](const MessageBoxText&) { return MessageAnswer::Ignore; };
    int smallest = 0;
    bool seen = false;
    Watcher look([&] {
        auto* done = shownWindow<CCompleteDialog>();
        if (!done || !done->IsShownOnScreen()) return false;
        runEventsFor(300ms);
        seen = true;
        saveScreenshot(*done, "windows-read-partial-map");
        smallest = measureSquares(control<SectorMapPanel>(*done, CCompleteDialog::SectorMapView),
                                  {{"bad checksum", 40, 1, 7, MapMark::Cross}, {"good", 40, 1, 6, MapMark::None}});
        done->EndModal(wxID_OK);
        return true;
    });
    dialog->portList().SetSelection(0);
    choose(dialog->diskTypeList(), 1);
    control<wxTextCtrl>(dialog->readPage(), CReadFromDiskPage::FileNameEdit).ChangeValue((folder / "bad.adf").wstring());
    click(control<wxButton>(dialog->readPage(), CReadFromDiskPage::StartButton));
    ASSERT_TRUE(seen);
    EXPECT_GE(smallest, SmallestMapCell);
}

// One sector of each kind on the picture and in its larger window: told apart by a mark as well
// as by colour. A click on "Larger map..." opens the window with the keyboard, its squares are
// larger and grow with it, and Escape gives the keyboard back to the picture.
TEST_F(ScreenOnComPorts, TheMapShowsEachKindLargeEnoughWithItsMarkAndOpensLarger) {
    SectorMap map(false, 80);
    for (int t = 0; t < 150; ++t) map.track(t).sectors.fill(SectorState::Good);
    map.track(5 * 2 + 0).sectors[5] = SectorState::BadChecksum;
    map.track(12 * 2 + 1).sectors[3] = SectorState::Missing;
    map.track(30 * 2 + 0).origins[8] = SectorOrigin::Flux;
    const std::vector<Square> kinds = {
        {"good", 0, 0, 0, MapMark::None},          {"bad checksum", 5, 0, 5, MapMark::Cross},
        {"missing", 12, 1, 3, MapMark::Dot},       {"from flux", 30, 0, 8, MapMark::Bar},
        {"not read", 79, 1, 10, MapMark::None},
    };
    CCompleteDialog picture(dialog, nullptr, nullptr, CompletionKind::ReadPartial, &map, {"S/Startup-Sequence", "Devs/"},
                            {}, [](wxWindow*) {});
    enum class Step { Picture, Larger, Closing, Back } step = Step::Picture;
    int onPicture = 0, larger = 0, grown = 0, ticks = 0;
    bool largerActive = false, pictureActiveAgain = false;
    Watcher user([&] {
        ++ticks;
        auto* big = shownWindow<SectorMapWindow>();
        switch (step) {
            case Step::Picture: {
                if (!picture.IsShown() || ticks < 60) break;
                saveScreenshot(picture, "windows-complete-read-every-kind");
                onPicture = measureSquares(control<SectorMapPanel>(picture, CCompleteDialog::SectorMapView), kinds);
                const wxWindow& button = control<wxButton>(picture, CCompleteDialog::LargerMapButton);
                clickRealMouse(button.GetScreenRect().GetPosition() + button.GetSize() / 2);
                step = Step::Larger;
                ticks = 0;
                break;
            }
            case Step::Larger: {
                if (!big || ticks < 60) break;
                largerActive = activeXWindow() == xWindowOf(big->GetHandle());
                saveScreenshot(*big, "windows-sector-map-larger");
                larger = measureSquares(big->panel(), kinds);
                const wxSize before = big->panel().GetSize();
                big->SetSize(big->GetSize() + wxSize(160, 90));
                big->Update();
                if (big->panel().GetSize() == before) ADD_FAILURE() << "the map did not follow its window";
                step = Step::Closing;
                ticks = 0;
                break;
            }
            case Step::Closing:
                if (ticks == 60) {
                    grown = measureSquares(big->panel(), kinds);
                    pressRealKey(WXK_ESCAPE);
                }
                if (ticks > 60 && !big) {
                    step = Step::Back;
                    ticks = 0;
                }
                break;
            case Step::Back:
                // The larger map's loop ends a little after its window hides: ending the
                // picture's before that would end the wrong loop.
                if (ticks % 20 != 0) break;
                pictureActiveAgain = activeXWindow() == xWindowOf(picture.GetHandle());
                if (pictureActiveAgain || ticks > 600) {
                    picture.EndModal(wxID_OK);
                    return true;
                }
                break;
        }
        if (ticks > 2000) {
            ADD_FAILURE() << "stuck at step " << int(step);
            if (big) big->EndModal(wxID_CLOSE);
            else picture.EndModal(wxID_OK);
            return !big;
        }
        return false;
    });
    picture.ShowModal();
    EXPECT_GE(onPicture, SmallestMapCell);
    EXPECT_TRUE(largerActive) << "the larger map opened without the keyboard";
    EXPECT_GT(larger, onPicture) << "the larger map is no larger";
    EXPECT_GT(grown, larger) << "the squares did not grow with the window";
    EXPECT_TRUE(pictureActiveAgain) << "the picture did not get the keyboard back";
}

// The footer is drawn in a colour that stands out from the dialog as a link's does: its
// darkest pixel against the dialog's background at a contrast of 4.5 at least (Wine's own
// link colour is a light grey on its light grey dialogs).
TEST_F(ScreenOnComPorts, TheFooterIsDrawnWithTheContrastOfALink) {
    ClickableText& footer = dialog->footer();
    ASSERT_FALSE(footer.GetLabel().empty());
    saveScreenshot(*dialog, "windows-main-dialog-footer");
    const ScreenArea area = grabScreen(footer.GetScreenRect());
    ASSERT_FALSE(area.pixels.empty());
    EXPECT_GE(strongestContrast(area), 4.5) << "footer text against its background";
}

}  // namespace
