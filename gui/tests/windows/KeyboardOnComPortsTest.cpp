// MorvaneWin worked from the keyboard and the mouse on Windows (under Wine in CI), against the
// virtual boards scripts/windows-test serves as COM ports: MORVANE_TEST_READ_PORT holds the
// sample disk, MORVANE_TEST_BAD_PORT the same with a sector that never reads (40:1:7). Keys and
// clicks go through the X server, as the user's do, and which window has the keyboard is asked
// of the window manager (xdotool): a window that Wine believes active but whose title the
// window manager draws grey fails here. Without the ports the tests are skipped.
#include <wx/checkbox.h>
#include <wx/gauge.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "OnTheXServer.h"
#include "WindowTest.h"
#include "base/WideText.h"
#include "gui/AboutDlg.h"
#include "gui/CompleteDialog.h"
#include "gui/ReadFromDiskPage.h"
#include "gui/RunningDlg.h"
#include "gui/TarvelinWinDlg.h"
#include "gui/UserMessages.h"
#include "gui/WriteToDiskPage.h"
#include "gui/logic/DialogSettings.h"
#include "logic/MemorySettings.h"

namespace {

using namespace Tarvelin;
using namespace morvane_test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::wstring environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? fromUtf8(value) : std::wstring();
}

// The job's questions in the system's own boxes, their answers recorded.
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

// The middle of a window's close box, as the window manager draws it at the right end of its
// title bar (a square as high as the bar).
wxPoint closeBoxOf(const wxWindow& window) {
    const wxRect frame = window.GetScreenRect();
    const int bar = window.ClientToScreen(wxPoint(0, 0)).y - frame.y;
    return wxPoint(frame.GetRight() - bar / 2, frame.y + bar / 2);
}

class KeyboardOnComPorts : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_DISPLAY();
        readPort = environment("MORVANE_TEST_READ_PORT");
        badPort = environment("MORVANE_TEST_BAD_PORT");
        if (readPort.empty() || badPort.empty())
            GTEST_SKIP() << "no boards on COM ports (MORVANE_TEST_READ_PORT, MORVANE_TEST_BAD_PORT)";
        if (!outputOnX("xdotool version")) GTEST_SKIP() << "no X server to ask (not under Wine?)";
        folder = fs::temp_directory_path() / "morvane-gui-windows-keyboard";
        fs::remove_all(folder);
        fs::create_directories(folder);
        MainDialogServices services;
        services.settings = &settings;
        services.messages = &messages;
        services.listPorts = [this] { return std::vector<std::wstring>{readPort, badPort}; };
        services.watchDevices = false;
        services.audio = &audio;
        dialog = new CTarvelinWinDlg(nullptr, std::move(services));
        dialog->Show();
        ASSERT_TRUE(becomesActive(dialog->GetHandle(), 5s)) << "the window manager never made the main dialog active";
        runEventsFor(100ms);
    }
    void TearDown() override {
        if (dialog) dialog->Destroy();
        if (displayReady()) runEventsFor(50ms);
        std::error_code ec;
        if (!folder.empty()) fs::remove_all(folder, ec);
    }

    void startRead(const std::wstring& port, const fs::path& file) {
        dialog->portList().SetStringSelection(port);
        choose(dialog->diskTypeList(), 1);
        control<wxTextCtrl>(dialog->readPage(), CReadFromDiskPage::FileNameEdit).ChangeValue(file.wstring());
        click(control<wxButton>(dialog->readPage(), CReadFromDiskPage::StartButton));
    }

    std::wstring readPort, badPort;
    fs::path folder;
    MemorySettings settings;
    RealQuestions messages;
    RecordedAudio audio;
    CTarvelinWinDlg* dialog = nullptr;
};

// The end picture opens with the keyboard; closed by Enter or by a click on OK, it gives the
// keyboard back to the main dialog, where F1 opens the about box, and the about box gives it
// back in turn. Run as the program runs, the main dialog modal, and worked as the user works
// it: a click in the file name, the name typed, a click on Start.
TEST_F(KeyboardOnComPorts, TheEndPictureHasTheKeyboardAndClosingItGivesItBackToTheMainDialog) {
    for (const bool byClick : {false, true}) {
        SCOPED_TRACE(byClick ? "a click on OK" : "Enter");
        const std::string file = (folder / (byClick ? "clicked.adf" : "entered.adf")).string();
        enum class Step { Start, Picture, Back, About, AboutClosed, Done } step = Step::Start;
        bool pictureActive = false, back = false, about = false, backAfterAbout = false;
        int ticks = 0;
        // The window manager asked only now and then: each question starts a program.
        const auto activeNow = [&](const wxWindow& window) {
            return ticks % 10 == 0 && activeXWindow() == xWindowOf(window.GetHandle());
        };
        Watcher user([&] {
            ++ticks;
            switch (step) {
                case Step::Start: {
                    if (!activeNow(*dialog)) break;
                    wxWindow& name = control<wxTextCtrl>(dialog->readPage(), CReadFromDiskPage::FileNameEdit);
                    wxWindow& start = control<wxButton>(dialog->readPage(), CReadFromDiskPage::StartButton);
                    clickRealMouse(name.GetScreenRect().GetPosition() + wxPoint(10, name.GetSize().y / 2));
                    sendOnX("key End shift+Home && xdotool type --delay 10 '" + file + "'");
                    clickRealMouse(start.GetScreenRect().GetPosition() + start.GetSize() / 2);
                    step = Step::Picture;
                    ticks = 0;
                    break;
                }
                case Step::Picture: {
                    auto* done = shownWindow<CCompleteDialog>();
                    if (!done || (!(pictureActive = activeNow(*done)) && ticks < 600)) break;
                    if (byClick) {
                        const wxWindow& ok = control<wxButton>(*done, wxID_OK);
                        clickRealMouse(ok.GetScreenRect().GetPosition() + ok.GetSize() / 2);
                    } else {
                        pressRealKey(WXK_RETURN);
                    }
                    step = Step::Back;
                    ticks = 0;
                    break;
                }
                case Step::Back:
                    if (shownWindow<CCompleteDialog>() || shownWindow<CRunningDlg>()) break;
                    if (!(back = activeNow(*dialog)) && ticks < 600) break;
                    pressRealKey(WXK_F1);
                    step = Step::About;
                    ticks = 0;
                    break;
                case Step::About:
                    if (auto* box = shownWindow<CAboutDlg>(); box && activeNow(*box)) {
                        about = true;
                        pressRealKey(WXK_ESCAPE);
                        step = Step::AboutClosed;
                        ticks = 0;
                    } else if (ticks > 600) {
                        step = Step::Done;
                    }
                    break;
                case Step::AboutClosed:
                    if (shownWindow<CAboutDlg>() || (!(backAfterAbout = activeNow(*dialog)) && ticks < 600)) break;
                    step = Step::Done;
                    break;
                case Step::Done:
                    if (auto* box = shownWindow<CAboutDlg>()) box->EndModal(wxID_OK);
                    else dialog->EndModal(wxID_CANCEL);
                    return !shownWindow<CAboutDlg>();
            }
            // Whatever is left open when the time is up.
            if (ticks > 3000 && step != Step::Done) {
                ADD_FAILURE() << "the user was stuck at step " << int(step);
                if (auto* done = shownWindow<CCompleteDialog>()) done->EndModal(wxID_OK);
                step = Step::Done;
            }
            return false;
        });
        dialog->portList().SetStringSelection(readPort);
        choose(dialog->diskTypeList(), 1);
        dialog->Hide();
        dialog->ShowModal();
        EXPECT_TRUE(pictureActive) << "the picture opened without the keyboard";
        EXPECT_TRUE(back) << "no window has the keyboard after the picture";
        EXPECT_TRUE(about) << "F1 did not reach the main dialog";
        EXPECT_TRUE(backAfterAbout) << "no window has the keyboard after the about box";
        EXPECT_EQ(fs::file_size(file), 901120u);
    }
}

// Each read-error question opens with the keyboard on its default button (Abort), in the
// foreground as the window manager sees it: Alt+R and Alt+I answer it. Two Retries give three
// questions in a row, each a new box over the progress dialog.
TEST_F(KeyboardOnComPorts, EveryReadErrorQuestionOpensWithTheKeyboardOnItsDefaultButton) {
    const int keys[] = {'r', 'r', 'i'};
    int questions = 0, activeQuestions = 0, onDefault = 0;
    HWND answered = nullptr;
    bool pictureSeen = false;
    Watcher answer([&] {
        if (auto* done = shownWindow<CCompleteDialog>()) {
            pictureSeen = true;
            done->EndModal(wxID_OK);
            return true;
        }
        const HWND box = FindWindowW(L"#32770", L"Disk Read Errors");
        if (!box) answered = nullptr;
        if (!box || box == answered) return false;
        answered = box;
        if (questions >= int(std::size(keys))) {
            ADD_FAILURE() << "more questions than Retries";
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDABORT, BN_CLICKED), 0);
            return false;
        }
        if (becomesActive(box)) ++activeQuestions;
        if (GetFocus() == GetDlgItem(box, IDABORT)) ++onDefault;
        pressRealKey(keys[questions++], wxMOD_ALT);
        return false;
    }, 20ms);
    startRead(badPort, folder / "bad.adf");
    EXPECT_EQ(questions, 3);
    EXPECT_EQ(activeQuestions, questions) << "a question opened without the keyboard";
    EXPECT_EQ(onDefault, questions) << "a question opened with the keyboard off its default button";
    std::vector<MessageAnswer> given;
    for (const AskedQuestion& asked : messages.asked) given.push_back(asked.answer);
    EXPECT_EQ(given, (std::vector<MessageAnswer>{MessageAnswer::Retry, MessageAnswer::Retry, MessageAnswer::Ignore}));
    EXPECT_TRUE(pictureSeen);
}

// Tab, pressed as the user presses it, runs through the read page in the order its controls
// are seen, top to bottom and left to right, from the file name on; the flux box is left out
// where it is hidden (SCP).
TEST_F(KeyboardOnComPorts, TabRunsThroughTheReadPageInTheOrderOnScreen) {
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
        runEventsFor(100ms);
        wxWindow& name = control<wxTextCtrl>(page, CReadFromDiskPage::FileNameEdit);
        name.SetFocus();
        ASSERT_TRUE(runEventsUntil([&] { return wxWindow::FindFocus() == &name; }, 2s));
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

// A click on the progress dialog's close box during a job is Abort: the button greys, the job
// stops before the end of the disk, and its picture says what the file holds.
TEST_F(KeyboardOnComPorts, TheProgressDialogsCloseBoxAbortsTheJob) {
    bool clicked = false, greyed = false, pictureShown = false;
    int range = 0, last = 0, ticks = 0;
    Watcher watch([&] {
        auto* progress = shownWindow<CRunningDlg>();
        if (auto* done = shownWindow<CCompleteDialog>()) {
            pictureShown = true;
            greyed = greyed || (progress && !control<wxButton>(*progress, CRunningDlg::AbortButton).IsEnabled());
            done->EndModal(wxID_OK);
            return true;
        }
        if (!progress) return false;
        auto& bar = control<wxGauge>(*progress, CRunningDlg::ProgressBar);
        range = bar.GetRange();
        last = bar.GetValue();
        if (clicked) {
            greyed = greyed || !control<wxButton>(*progress, CRunningDlg::AbortButton).IsEnabled();
        } else if (last >= 4 && ++ticks % 20 == 0 && activeXWindow() == xWindowOf(progress->GetHandle())) {
            clicked = true;
            saveScreenshot(*progress, "windows-running-close-box", false);
            clickRealMouse(closeBoxOf(*progress));
        }
        return false;
    });
    startRead(readPort, folder / "aborted.adf");
    ASSERT_TRUE(clicked) << "the progress dialog never had the keyboard";
    EXPECT_TRUE(greyed) << "the close box did not abort";
    EXPECT_TRUE(pictureShown) << "the aborted read's picture did not come";
    EXPECT_LT(last, range - 1);
    EXPECT_TRUE(dialog->IsShown()) << "the close request reached the main dialog";
}

// Precompensation and index alignment, greyed for an SCP or IPF file typed into the write
// page, are drawn unticked (the system's own check boxes say so); the user's choice, made with
// a click, comes back when an ADF name is typed again, and it is what the settings keep.
TEST_F(KeyboardOnComPorts, GreyedWriteOptionsAreShownOffAndGetTheirChoiceBack) {
    CWriteToDiskPage& page = dialog->writePage();
    control<wxNotebook>(*dialog, CTarvelinWinDlg::Tabs).SetSelection(1);
    runEventsFor(200ms);
    auto& name = control<wxTextCtrl>(page, CWriteToDiskPage::FileNameEdit);
    auto& precomp = control<wxCheckBox>(page, CWriteToDiskPage::PrecompBox);
    auto& index = control<wxCheckBox>(page, CWriteToDiskPage::IndexBox);
    // Typed over what the field holds (End, Shift+Home selects it), as the user types.
    const auto typeName = [&](const std::string& text) {
        clickRealMouse(name.GetScreenRect().GetPosition() + wxPoint(10, name.GetSize().y / 2));
        runEventsUntil([&] { return wxWindow::FindFocus() == &name; }, 2s);
        EXPECT_TRUE(sendOnX("key End shift+Home && xdotool type --delay 20 '" + text + "'"));
        runEventsUntil([&] { return name.GetValue() == wxString(text); }, 2s);
        EXPECT_EQ(name.GetValue(), wxString(text)) << "the typed name did not arrive";
    };
    const auto ticked = [](wxCheckBox& box) {
        return SendMessageW(static_cast<HWND>(box.GetHandle()), BM_GETCHECK, 0, 0) == BST_CHECKED;
    };
    const auto greyed = [](wxCheckBox& box) { return !IsWindowEnabled(static_cast<HWND>(box.GetHandle())); };
    typeName("game.adf");
    // The user's choice: precompensation on, index alignment off, each by a click where needed.
    for (auto [box, wanted] : {std::pair{&precomp, true}, std::pair{&index, false}}) {
        if (ticked(*box) != wanted) clickRealMouse(box->GetScreenRect().GetPosition() + wxPoint(6, box->GetSize().y / 2));
        EXPECT_TRUE(runEventsUntil([&, box = box, wanted = wanted] { return ticked(*box) == wanted; }, 2s));
    }
    for (const char* other : {"game.scp", "game.IPF"}) {
        SCOPED_TRACE(other);
        typeName(other);
        EXPECT_TRUE(greyed(precomp));
        EXPECT_TRUE(greyed(index));
        EXPECT_FALSE(ticked(precomp)) << "greyed but ticked";
        EXPECT_FALSE(ticked(index));
        saveScreenshot(page, std::string("windows-write-greyed-") + (other[5] == 's' ? "scp" : "ipf"));
        dialog->saveSettings();
        EXPECT_EQ(settings.values().at(SettingName::Precomp), L"1") << "the choice is kept";
        EXPECT_EQ(settings.values().at(SettingName::UseIndex), L"0");
        typeName("game.adf");
        EXPECT_FALSE(greyed(precomp));
        EXPECT_TRUE(ticked(precomp)) << "the choice did not come back";
        EXPECT_FALSE(ticked(index));
    }
}

}  // namespace
