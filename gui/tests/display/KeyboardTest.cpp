// MorvaneWin worked from the keyboard, against the virtual board, with real key presses and
// clicks (the XTest extension, through the window manager): which window the window system
// holds active when a job's questions and its end picture open and after they close, Tab
// through the read page, the progress dialog's close box, the greyed write options and the
// footer's contrast as drawn on the screen.
#include <wx/checkbox.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <filesystem>

#include "WindowTest.h"
#include "base/WideText.h"
#include "gui/AboutDlg.h"
#include "gui/ClickableControls.h"
#include "gui/logic/DialogSettings.h"
#include "gui/CompleteDialog.h"
#include "gui/ReadFromDiskPage.h"
#include "gui/RunningDlg.h"
#include "gui/TarvelinWinDlg.h"
#include "gui/WriteToDiskPage.h"
#include "logic/MemorySettings.h"
#include "sim/VirtualBoard.h"

namespace {

using namespace Tarvelin;
using namespace morvane_test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string fixture(const char* name) { return std::string(MORVANE_FIXTURES_DIR) + "/" + name; }

// The job's questions as the program asks them, in its own boxes; messages recorded.
class RealQuestions : public RecordedMessages {
public:
    using RecordedMessages::show;
    MessageAnswer ask(wxWindow* owner, const MessageBoxText& box) override {
        const MessageAnswer given = boxes.ask(owner, box);
        asked.push_back({box, given});
        return given;
    }
    MessageBoxes boxes;
};

// The shown top-level window with this title, or nullptr.
wxTopLevelWindow* shownTitled(const wxString& title) {
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* top = dynamic_cast<wxTopLevelWindow*>(window); top && top->IsShown() && top->GetTitle() == title)
            return top;
    return nullptr;
}

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_DISPLAY();
        char pattern[] = "/tmp/morvane-gui-keyboard-XXXXXX";
        folder = mkdtemp(pattern);
        std::string error;
        ASSERT_TRUE(board.start(&error)) << error;
        ASSERT_TRUE(board.loadScp(fixture("dd-random.scp")));
        MainDialogServices services;
        services.settings = &settings;
        services.messages = &messages;
        services.listPorts = [this] { return std::vector<std::wstring>{fromUtf8(board.devicePath())}; };
        services.watchDevices = false;
        services.audio = &audio;
        dialog = new CTarvelinWinDlg(nullptr, std::move(services));
        dialog->Show();
        dialog->Raise();
        if (!becomesActive(dialog->GetHandle(), 5s)) GTEST_SKIP() << "the window system never made the dialog active (no window manager?)";
        runEventsFor(100ms);
    }
    void TearDown() override {
        if (dialog) dialog->Destroy();
        if (displayReady()) runEventsFor(20ms);
        std::error_code ec;
        if (!folder.empty()) fs::remove_all(folder, ec);
    }

    void startRead(const fs::path& file) {
        choose(dialog->diskTypeList(), 1);
        control<wxTextCtrl>(dialog->readPage(), CReadFromDiskPage::FileNameEdit).ChangeValue(file.wstring());
        click(control<wxButton>(dialog->readPage(), CReadFromDiskPage::StartButton));
    }

    fs::path folder;
    sim::VirtualBoard board;
    MemorySettings settings;
    RealQuestions messages;
    RecordedAudio audio;
    CTarvelinWinDlg* dialog = nullptr;
};

// The end picture opens with the keyboard, and closing it, by Enter or by a click on OK, gives
// the keyboard back to the main dialog: F1 opens the about box at once.
TEST_F(Keyboard, TheEndPictureHasTheKeyboardAndClosingItGivesItBackToTheMainDialog) {
    for (const bool byClick : {false, true}) {
        SCOPED_TRACE(byClick ? "a click on OK" : "Enter");
        bool pictureActive = false, pictureSeen = false;
        Watcher close([&] {
            auto* done = shownWindow<CCompleteDialog>();
            if (!done) return false;
            pictureSeen = true;
            pictureActive = becomesActive(done->GetHandle());
            if (byClick) {
                const wxWindow& ok = control<wxButton>(*done, wxID_OK);
                clickRealMouse(ok.GetScreenRect().GetPosition() + ok.GetSize() / 2);
            } else {
                pressRealKey(WXK_RETURN);
            }
            return true;
        });
        startRead(folder / "disk.adf");
        ASSERT_TRUE(pictureSeen);
        EXPECT_TRUE(pictureActive) << "the picture opened without the keyboard";
        EXPECT_TRUE(becomesActive(dialog->GetHandle())) << "no window has the keyboard after the picture";

        bool aboutShown = false;
        Watcher about([&] {
            auto* box = shownWindow<CAboutDlg>();
            if (!box) return false;
            aboutShown = true;
            box->EndModal(wxID_OK);
            return true;
        });
        pressRealKey(WXK_F1);
        EXPECT_TRUE(runEventsUntil([&] { return aboutShown; }, 3s)) << "F1 did not reach the main dialog";
        runEventsFor(100ms);
    }
}

// Each read-error question opens with the keyboard on its default button (Abort): a real Alt+I
// answers it. Three tracks that never read give three questions in a row.
TEST_F(Keyboard, EveryReadErrorQuestionOpensWithTheKeyboardOnItsDefaultButton) {
    sim::BoardConfig config = board.config();
    for (int cylinder : {3, 20, 41}) config.drive.sectors.push_back({cylinder, 0, 4, sim::SectorFault::Kind::Bad, 1});
    board.setConfig(config);
    int questions = 0, activeQuestions = 0, onDefault = 0;
    wxTopLevelWindow* answered = nullptr;
    Watcher answer([&] {
        if (auto* done = shownWindow<CCompleteDialog>()) {
            done->EndModal(wxID_OK);
            return true;
        }
        // Each question is a new box, which may be made where the last one was.
        wxTopLevelWindow* question = shownTitled(L"Disk Read Errors");
        if (!question) answered = nullptr;
        if (!question || question == answered) return false;
        answered = question;
        ++questions;
        if (becomesActive(question->GetHandle())) ++activeQuestions;
        const wxWindow* focus = wxWindow::FindFocus();
        if (focus && focus->GetId() == wxID_ABORT) ++onDefault;
        pressRealKey('i', wxMOD_ALT);
        return false;
    });
    startRead(folder / "bad.adf");
    EXPECT_EQ(questions, 3);
    EXPECT_EQ(activeQuestions, questions) << "a question opened without the keyboard";
    EXPECT_EQ(onDefault, questions);
    ASSERT_EQ(messages.asked.size(), 3u);
    for (const AskedQuestion& asked : messages.asked) EXPECT_EQ(asked.answer, MessageAnswer::Ignore);
}

// Tab runs through the read page in the order its controls are seen, top to bottom and left
// to right; the flux box is left out where it is hidden (SCP).
TEST_F(Keyboard, TabRunsThroughTheReadPageInTheOrderOnScreen) {
    CReadFromDiskPage& page = dialog->readPage();
    const struct {
        int format;
        std::vector<int> order;
    } cases[] = {
        {0, {CReadFromDiskPage::BrowseButton, CReadFromDiskPage::FluxFallbackBox, CReadFromDiskPage::ManyDisksBox,
             CReadFromDiskPage::StartButton}},
        {1, {CReadFromDiskPage::BrowseButton, CReadFromDiskPage::ManyDisksBox, CReadFromDiskPage::StartButton}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format == 0 ? "ADF" : "SCP");
        choose(control<wxChoice>(page, CReadFromDiskPage::FormatList), c.format);
        control<wxTextCtrl>(page, CReadFromDiskPage::FileNameEdit).SetFocus();
        ASSERT_TRUE(runEventsUntil([&] { return wxWindow::FindFocus() == page.FindWindow(CReadFromDiskPage::FileNameEdit); }, 2s));
        std::vector<int> seen;
        for (size_t n = 0; n < c.order.size(); ++n) {
            wxWindow* before = wxWindow::FindFocus();
            pressRealKey(WXK_TAB);
            runEventsUntil([&] { return wxWindow::FindFocus() != before; }, 1s);
            seen.push_back(wxWindow::FindFocus() ? wxWindow::FindFocus()->GetId() : 0);
        }
        EXPECT_EQ(seen, c.order);
    }
}

// The close box during a job (Alt+F4, which the window manager turns into the close request)
// is Abort: the job stops before the end of the disk, and its picture says what the file holds.
// The watcher runs no event loop of its own: the picture's modal loop could open inside it,
// and then nothing would close the picture.
TEST_F(Keyboard, TheProgressDialogsCloseBoxAbortsTheJob) {
    bool pressed = false, pictureShown = false, greyed = false;
    int range = 0, last = 0;
    Watcher watch([&] {
        const auto abortGreyed = [&](wxWindow* window) {
            auto* progress = dynamic_cast<CRunningDlg*>(window);
            return progress && !control<wxButton>(*progress, CRunningDlg::AbortButton).IsEnabled();
        };
        // The picture is the progress dialog's own, which it outlives.
        if (auto* done = shownWindow<CCompleteDialog>()) {
            pictureShown = true;
            if (pressed && abortGreyed(done->GetParent())) greyed = true;
            done->EndModal(wxID_OK);
            return false;
        }
        auto* progress = shownWindow<CRunningDlg>();
        if (!progress) return false;
        auto& bar = control<wxGauge>(*progress, CRunningDlg::ProgressBar);
        range = bar.GetRange();
        last = bar.GetValue();
        if (pressed) {
            if (abortGreyed(progress)) greyed = true;
        } else if (last >= 4) {
            const unsigned long window = xWindowOf(progress->GetHandle());
            if (window != 0 && activeXWindow() == window) {
                pressed = true;
                pressRealKey(WXK_F4, wxMOD_ALT);
            }
        }
        return false;
    });
    startRead(folder / "aborted.adf");
    ASSERT_TRUE(pressed) << "the progress dialog never had the keyboard";
    EXPECT_TRUE(greyed) << "the close box did not abort";
    EXPECT_TRUE(pictureShown) << "the aborted read's picture did not come";
    EXPECT_LT(last, range - 1);
    EXPECT_TRUE(dialog->IsShown()) << "the close request reached the main dialog";
}

// A write option that does not apply to the file (precompensation and index alignment for SCP
// and IPF) is greyed and shown off; the user's choice comes back when it applies again, and it
// is what the settings keep.
TEST_F(Keyboard, GreyedWriteOptionsAreShownOffAndGetTheirChoiceBack) {
    CWriteToDiskPage& page = dialog->writePage();
    auto& name = control<wxTextCtrl>(page, CWriteToDiskPage::FileNameEdit);
    auto& precomp = control<wxCheckBox>(page, CWriteToDiskPage::PrecompBox);
    auto& index = control<wxCheckBox>(page, CWriteToDiskPage::IndexBox);
    precomp.SetValue(true);
    index.SetValue(false);
    for (const wchar_t* other : {L"game.scp", L"game.IPF"}) {
        SCOPED_TRACE(toUtf8(other));
        name.SetValue(other);
        EXPECT_FALSE(precomp.IsEnabled());
        EXPECT_FALSE(precomp.GetValue()) << "greyed but ticked";
        EXPECT_FALSE(index.GetValue());
        EXPECT_TRUE(page.precomp()) << "the choice is kept";
        dialog->saveSettings();
        EXPECT_EQ(settings.values().at(SettingName::Precomp), L"1");
        name.SetValue(L"game.adf");
        EXPECT_TRUE(precomp.IsEnabled());
        EXPECT_TRUE(precomp.GetValue());
        EXPECT_FALSE(index.GetValue());
    }
}

// The footer is drawn on the screen in a colour that stands out from the dialog as a link's
// does: its darkest pixel against the dialog's background at a contrast of 4.5 at least.
TEST_F(Keyboard, TheFooterIsDrawnWithTheContrastOfALink) {
    ClickableText& footer = dialog->footer();
    ASSERT_FALSE(footer.GetLabel().empty());
    runEventsFor(200ms);
    const ScreenArea area = grabScreen(footer.GetScreenRect());
    EXPECT_GE(strongestContrast(area), 4.5) << "footer text against its background";
}

}  // namespace
