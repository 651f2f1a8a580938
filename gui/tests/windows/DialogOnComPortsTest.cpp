// MorvaneWin's dialogs on Windows (under Wine in CI), against virtual boards served as COM
// ports by scripts/windows-test: MORVANE_TEST_READ_PORT holds the sample disk, the one of
// MORVANE_TEST_BAD_PORT has a sector that never reads, the drive of MORVANE_TEST_SHORT_PORT
// cannot reach cylinder 3, MORVANE_TEST_SILENT_PORT never answers, MORVANE_TEST_WRITE_PORT
// has a blank disk. Without them the tests are skipped.
#include <wx/checkbox.h>
#include <wx/gauge.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "WindowTest.h"
#include "base/WideText.h"
#include "gui/CompleteDialog.h"
#include "gui/EEPromDialog.h"
#include "gui/ReadFromDiskPage.h"
#include "gui/RunningDlg.h"
#include "gui/SystemMenu.h"
#include "gui/TarvelinWinDlg.h"
#include "gui/UserSettings.h"
#include "gui/WriteToDiskPage.h"
#include "gui/logic/DiskJobRules.h"
#include "imaging/DiskImager.h"
#include "logic/MemorySettings.h"

namespace {

using namespace Tarvelin;
using namespace morvane_test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// An unset variable and an empty one both come back as an empty string, so SetUp and the registry
// test need to ask only empty().
std::wstring environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? fromUtf8(value) : std::wstring();
}

// Read in binary mode so that no line ending is translated on Windows. A file that cannot be
// opened gives an empty vector, so a missing image differs from any fixture that has content.
Bytes bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// What run() is told and what it reports back. The caller fills in the screenshot names
// beforehand, and an empty name means no picture is saved; run() adds the completion kinds and
// notes whether a progress dialog was seen.
struct JobSeen {
    std::string screenshot, runningScreenshot;
    std::vector<CompletionKind> completions;
    bool progressShown = false;
};

// Each test gets a fresh main dialog with recorded messages and audio in place of the real ones,
// while the jobs go to the boards on the COM ports. The helpers fill in the dialog's controls and
// press its real buttons, so a test goes through the same path as a user.
class DialogOnComPorts : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_DISPLAY();
        readPort = environment("MORVANE_TEST_READ_PORT");
        badPort = environment("MORVANE_TEST_BAD_PORT");
        writePort = environment("MORVANE_TEST_WRITE_PORT");
        shortPort = environment("MORVANE_TEST_SHORT_PORT");
        silentPort = environment("MORVANE_TEST_SILENT_PORT");
        fixtures = environment("MORVANE_TEST_FIXTURES");
        // One missing value skips the test, even if that test would use only one of the ports.
        if (readPort.empty() || badPort.empty() || writePort.empty() || shortPort.empty() || silentPort.empty() ||
            fixtures.empty())
            GTEST_SKIP() << "no boards on COM ports (MORVANE_TEST_READ_PORT, ..._BAD_PORT, ..._WRITE_PORT)";
        folder = fs::temp_directory_path() / "morvane-gui-windows";
        // Files left by an earlier run go first, so an image found later was written by this test.
        fs::remove_all(folder);
        fs::create_directories(folder);
        MainDialogServices services;
        // The dialog is handed pointers to members of this fixture, so it has to be gone before
        // they are; TearDown sees to that.
        services.settings = &settings;
        services.messages = &messages;
        // The order matters: the main dialog test expects five entries, with the read port at
        // index 0 and the write port at index 2.
        services.listPorts = [this] { return std::vector<std::wstring>{readPort, badPort, writePort, shortPort, silentPort}; };
        services.watchDevices = false;
        services.audio = &audio;
        dialog = new CTarvelinWinDlg(nullptr, std::move(services));
        dialog->Show();
        runEventsFor(300ms);
    }
    // This also runs after SetUp has skipped, when dialog is still null and folder still empty,
    // hence the checks.
    void TearDown() override {
        if (dialog) dialog->Destroy();
        // Destroy() only queues a top-level window for deletion; running events for a moment lets
        // the deletion happen while the settings and messages still exist.
        if (displayReady()) runEventsFor(20ms);
        std::error_code ec;
        // The error_code form does not throw, so a file that is still held open cannot fail the
        // test here.
        if (!folder.empty()) fs::remove_all(folder, ec);
    }

    fs::path fixture(const char* name) const { return fs::path(fixtures) / name; }
    void selectPort(const std::wstring& port) { dialog->portList().SetStringSelection(port); }

    // Presses start; returns when the job's progress dialog has ended.
    void run(wxButton& start, JobSeen& seen) {
        // Starts out true when no running picture is wanted, which switches off the gauge branch
        // below.
        bool runningShot = seen.runningScreenshot.empty();
        const auto began = std::chrono::steady_clock::now();
        // The watcher has to be in place before start is clicked: the click comes back only when
        // the job is over, so closing the completion picture and enforcing the time limit must
        // happen from inside it.
        Watcher watcher([&] {
            if (auto* done = shownWindow<CCompleteDialog>()) {
                seen.completions.push_back(done->kind());
                if (!seen.screenshot.empty()) saveScreenshot(*done, seen.screenshot);
                done->EndModal(wxID_OK);
                return false;
            }
            auto* progress = shownWindow<CRunningDlg>();
            if (!progress) return false;
            seen.progressShown = true;
            // Taken once, on the first tick that finds the gauge at 90 or more. A job that ends
            // between ticks before that leaves no running picture.
            if (!runningShot && control<wxGauge>(*progress, CRunningDlg::ProgressBar).GetValue() >= 90) {
                runningShot = true;
                saveScreenshot(*progress, seen.runningScreenshot, false);
            }
            // A stuck job would keep the click from returning. The failure recorded here does not
            // end the test; pressing Abort lets the job finish so that the test can go on to its
            // own checks.
            if (std::chrono::steady_clock::now() - began > 150s) {
                ADD_FAILURE() << "the job ran for more than 150 s: aborted";
                click(control<wxButton>(*progress, CRunningDlg::AbortButton));
            }
            return false;
        });
        click(start);
    }
    void read(const std::wstring& port, const fs::path& file, JobSeen& seen) {
        selectPort(port);
        choose(dialog->diskTypeList(), 1);
        // ChangeValue sets the text without sending a text event, unlike the SetValue used in the
        // write test.
        control<wxTextCtrl>(dialog->readPage(), CReadFromDiskPage::FileNameEdit).ChangeValue(file.wstring());
        run(control<wxButton>(dialog->readPage(), CReadFromDiskPage::StartButton), seen);
    }

    std::wstring readPort, badPort, writePort, shortPort, silentPort, fixtures;
    fs::path folder;
    MemorySettings settings;
    RecordedMessages messages;
    RecordedAudio audio;
    CTarvelinWinDlg* dialog = nullptr;
};

// The ports as listed, and the about box in the window's system menu, not on the logo.
TEST_F(DialogOnComPorts, TheMainDialogListsThePortsAndOffersTheAboutBoxInItsSystemMenu) {
    saveScreenshot(*dialog, "windows-main-dialog");
    ASSERT_EQ(dialog->portList().GetCount(), 5u);
    EXPECT_EQ(dialog->portList().GetString(0).ToStdWstring(), readPort);
    EXPECT_EQ(dialog->portList().GetString(2).ToStdWstring(), writePort);
    // FALSE asks for the window's own copy of the menu, with the entries added to it; TRUE would
    // reset it to the system default.
    const HMENU menu = GetSystemMenu(static_cast<HWND>(dialog->GetHWND()), FALSE);
    ASSERT_NE(menu, nullptr);
    wchar_t text[64] = {};
    EXPECT_GT(GetMenuStringW(menu, AboutSystemCommand, text, 64, MF_BYCOMMAND), 0);
    EXPECT_STREQ(text, L"About Morvane");
    EXPECT_EQ(dialog->FindWindow(CTarvelinWinDlg::Logo)->GetToolTipText(), L"");
}

TEST_F(DialogOnComPorts, AReadToAdfEndsWithItsPictureAndAnExactFile) {
    JobSeen seen;
    seen.screenshot = "windows-read-complete";
    seen.runningScreenshot = "windows-running-read";
    read(readPort, folder / "disk.adf", seen);
    EXPECT_TRUE(seen.progressShown);
    EXPECT_EQ(seen.completions, std::vector<CompletionKind>{CompletionKind::ReadComplete});
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(bytesOf(folder / "disk.adf"), bytesOf(fixture("dd-random.adf")));
    EXPECT_EQ(audio.played.size(), 1u);
}

TEST_F(DialogOnComPorts, TheReadErrorQuestionAnsweredIgnoreOrAbort) {
    for (MessageAnswer given : {MessageAnswer::Ignore, MessageAnswer::Abort}) {
        SCOPED_TRACE(given == MessageAnswer::Ignore ? "Ignore" : "Abort");
        // The same dialog serves both rounds, so the questions of the first are dropped to let the
        // count of one below apply to this round. messages.shown is not cleared and covers both.
        messages.asked.clear();
        messages.answer = [given](const MessageBoxText&) { return given; };
        JobSeen seen;
        read(badPort, folder / "bad.adf", seen);
        ASSERT_EQ(messages.asked.size(), 1u);
        EXPECT_EQ(messages.asked[0].box.caption, L"Disk Read Errors");
        EXPECT_EQ(messages.asked[0].box.buttons, MessageButtons::AbortRetryIgnore);
        // Ignore keeps the bad sector, Abort the tracks before it: both end partial.
        EXPECT_EQ(seen.completions, std::vector<CompletionKind>{CompletionKind::ReadPartial});
        EXPECT_TRUE(messages.shown.empty());
    }
}

TEST_F(DialogOnComPorts, AReadCutShortSaysSoAfterItsPartialPicture) {
    JobSeen seen;
    read(shortPort, folder / "short.adf", seen);
    EXPECT_EQ(seen.completions, std::vector<CompletionKind>{CompletionKind::ReadPartial});
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, L"I/O Error");
    // The drive reaches cylinders 0, 1 and 2, and with two sides each that makes 3 x 2 = 6 tracks
    // out of 80 x 2 = 160.
    const std::wstring tail = L"Only 6 of 160 tracks were read.";
    const std::wstring& text = messages.shown[0].text;
    // Compares only the end of the text, as the error before it may vary. The size check comes
    // first because a shorter text would make the subtraction wrap round and compare() throw;
    // being strictly longer also means that something precedes the tail.
    EXPECT_TRUE(text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
        << toUtf8(text);
}

TEST_F(DialogOnComPorts, AbortWhileThePortOpensEndsAtOnceAndShowsNothing) {
    using Clock = std::chrono::steady_clock;
    // The watcher moves through three states: waiting for the progress dialog, waiting to press
    // Abort, and waiting for the dialog to go. It works alongside the watcher inside run().
    std::optional<Clock::time_point> shown, pressed;
    Clock::duration tookToEnd{};
    Watcher abort([&] {
        auto* progress = shownWindow<CRunningDlg>();
        if (!shown) {
            if (progress) shown = Clock::now();
        } else if (!pressed) {
            // The 300 ms give the job time to get into opening the port, which does not finish by
            // itself because the board there gives no answer.
            if (progress && Clock::now() - *shown > 300ms) {
                pressed = Clock::now();
                click(control<wxButton>(*progress, CRunningDlg::AbortButton));
            }
        } else if (!progress) {
            tookToEnd = Clock::now() - *pressed;
            return true;
        }
        return false;
    });
    JobSeen seen;
    read(silentPort, folder / "silent.adf", seen);
    // Needed before the time check: tookToEnd starts at zero, so without a press it would pass as
    // under a second.
    ASSERT_TRUE(pressed);
    EXPECT_LT(tookToEnd, 1s);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(seen.completions.empty());
}

TEST_F(DialogOnComPorts, AVerifiedAdfWriteEndsWithItsPictureAndReadsBack) {
    selectPort(writePort);
    choose(dialog->diskTypeList(), 1);
    control<wxCheckBox>(dialog->writePage(), CWriteToDiskPage::VerifyBox).SetValue(true);
    control<wxTextCtrl>(dialog->writePage(), CWriteToDiskPage::FileNameEdit).SetValue(fixture("dd-random.adf").wstring());
    JobSeen seen;
    seen.screenshot = "windows-write-verified";
    run(control<wxButton>(dialog->writePage(), CWriteToDiskPage::StartButton), seen);
    EXPECT_EQ(seen.completions, std::vector<CompletionKind>{CompletionKind::WriteVerified});
    EXPECT_TRUE(messages.shown.empty());

    // run() has returned, so the job is over and the test can open the port itself. Reading back
    // through the imager checks the disk's content independently of the job's own verify.
    DiskImager imager;
    ASSERT_TRUE(imager.openAndPrepareDrive(writePort));
    ASSERT_EQ(imager.diskToADF((folder / "back.adf").wstring(), false, 80, {}), ReadDiskResult::Success);
    EXPECT_EQ(bytesOf(folder / "back.adf"), bytesOf(fixture("dd-random.adf")));
}

// The settings dialog shows the board's values; Enter on a focused Cancel (a real key, which
// the system's dialog handling gives to the focused button) writes nothing, and Save writes
// them back.
TEST_F(DialogOnComPorts, TheBoardSettingsDialogCancelsWithEnterOnCancelAndSaves) {
    selectPort(writePort);
    std::optional<BoardSettingValues> shown;
    for (int press : {int(wxID_CANCEL), int(wxID_OK)}) {
        SCOPED_TRACE(press == wxID_OK ? "Save" : "Enter on Cancel");
        bool keyed = false;
        int ticks = 0;
        Watcher watch([&] {
            auto* settingsDialog = shownWindow<CEEPromDialog>();
            if (!settingsDialog) return false;
            // True on the first tick of each round, so shown ends up with the values read in the
            // Save round. If box 3 is off on the board, both rounds turn it on in the dialog:
            // Cancel drops that, Save writes it, and the last look must find it on.
            if (!shown || ticks == 0) {
                shown = settingsDialog->values();
                settingsDialog->box(3).SetValue(!shown->at(3));
            }
            if (press == wxID_OK) {
                saveScreenshot(*settingsDialog, "windows-board-settings");
                click(control<wxButton>(*settingsDialog, wxID_OK));
                return true;
            }
            // wxMSW keeps a dialog modal until its loop has ended: the return code tells.
            if (settingsDialog->GetReturnCode() == wxID_CANCEL) return true;
            if (++ticks == 1) settingsDialog->FindWindow(wxID_CANCEL)->SetFocus();
            // A simulated key goes to whatever has the focus, and SetFocus may take effect later.
            // Enter is therefore sent only once Cancel is seen to have the focus, and keyed keeps
            // it to a single press.
            if (!keyed && wxWindow::FindFocus() == settingsDialog->FindWindow(wxID_CANCEL)) {
                keyed = true;
                wxUIActionSimulator().Char(WXK_RETURN);
            }
            if (ticks > 600) {
                ADD_FAILURE() << "Enter on Cancel did not end the dialog";
                settingsDialog->EndModal(wxID_CANCEL);
                return true;
            }
            return false;
        });
        click(control<wxButton>(*dialog, CTarvelinWinDlg::ConfigButton));
        ASSERT_TRUE(shown);
    }
    EXPECT_TRUE(messages.shown.empty());
    // The Cancel left the slow-seeking setting as it was, the Save turned it over once.
    std::optional<BoardSettingValues> after;
    // Opens the dialog a third time to get the values afresh, and leaves it without saving.
    Watcher look([&] {
        auto* settingsDialog = shownWindow<CEEPromDialog>();
        if (!settingsDialog) return false;
        after = settingsDialog->values();
        settingsDialog->EndModal(wxID_CANCEL);
        return true;
    });
    click(control<wxButton>(*dialog, CTarvelinWinDlg::ConfigButton));
    ASSERT_TRUE(after);
    EXPECT_NE(after->at(3), shown->at(3)) << "Save wrote nothing";
}

// The read-error question is the system's own message box with its three buttons; a press of
// each comes back as its answer.
TEST_F(DialogOnComPorts, TheReadErrorQuestionIsTheSystemsAbortRetryIgnoreBox) {
    // The real message boxes, not the recorded ones the fixture gives to the dialog.
    MessageBoxes boxes;
    const MessageBoxText question = readErrorQuestion();
    for (const auto& [button, expected] : {std::pair{IDABORT, MessageAnswer::Abort}, std::pair{IDRETRY, MessageAnswer::Retry},
                                           std::pair{IDIGNORE, MessageAnswer::Ignore}}) {
        SCOPED_TRACE(button);
        bool threeButtons = false;
        int ticks = 0;
        // The init-capture is needed because a structured binding cannot be captured by a lambda's
        // default capture before C++20.
        Watcher press([&, button = button] {
            // #32770 is the window class of the system's dialogs, message boxes included; the
            // caption picks out this one. Until it appears the watcher keeps looking, and gives up
            // after 600 ticks.
            const HWND box = FindWindowW(L"#32770", question.caption.c_str());
            if (!box) return ++ticks > 600;
            threeButtons = GetDlgItem(box, IDABORT) && GetDlgItem(box, IDRETRY) && GetDlgItem(box, IDIGNORE);
            if (button == IDIGNORE) saveScreenshot(*dialog, "windows-read-error-question", false);
            // A button press reaches its dialog as this WM_COMMAND. It is posted, not sent, so the
            // callback returns before the box handles it and closes, which lets ask() return with
            // the answer.
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
            return true;
        });
        EXPECT_EQ(boxes.ask(dialog, question), expected);
        EXPECT_TRUE(threeButtons);
    }
}

// The registry of the private Wine prefix keeps the choices across runs: the first run closes
// the main dialog with "HD" chosen (the close box keeps the choices), the second
// (MORVANE_TEST_SECOND_RUN set) opens it again and finds "HD".
TEST(RegistrySettings, TheChoicesSurviveARestart) {
    REQUIRE_DISPLAY();
    const std::unique_ptr<SettingsStore> store = openUserSettings();
    const bool secondRun = !environment("MORVANE_TEST_SECOND_RUN").empty();
    // Starting from "DD" means that an "HD" found by the second run can only come from the choice
    // made below.
    if (!secondRun) store->write(L"DiskSize", L"1");  // "DD", whatever an earlier run left
    RecordedMessages messages;
    MainDialogServices services;
    services.settings = store.get();
    services.messages = &messages;
    services.listPorts = [] { return std::vector<std::wstring>{L"COM21"}; };
    services.watchDevices = false;
    auto* dialog = new CTarvelinWinDlg(nullptr, std::move(services));
    if (secondRun) {
        EXPECT_EQ(dialog->diskTypeList().GetStringSelection(), L"HD");
    } else {
        choose(dialog->diskTypeList(), 2);
        dialog->Close();
    }
    // The store and the messages are declared before the dialog and still exist while the events
    // run, so its deferred deletion finds them in place.
    dialog->Destroy();
    runEventsFor(20ms);
    // The first run has only stored the choice and checked nothing, so it reports itself as
    // skipped, not passed.
    if (!secondRun) GTEST_SKIP() << "stored; the second run reads them back";
}

}  // namespace
