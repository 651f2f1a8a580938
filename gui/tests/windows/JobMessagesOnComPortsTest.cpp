// What MorvaneWin tells the user at the edges of a job, on Windows (under Wine in CI), against
// the virtual boards scripts/windows-test serves as COM ports: MORVANE_TEST_READ_PORT holds the
// sample disk, MORVANE_TEST_BAD_PORT the same with a sector that never reads (40:1:7),
// MORVANE_TEST_SILENT_PORT never answers, MORVANE_TEST_EMPTY_PORT has no disk in its drive, and
// MORVANE_TEST_VERIFY_PORT a blank disk whose sector 2:1:4 is never found again once written.
// The system's own boxes are checked with the window system's idea of the foreground window
// and answered with real keys. Without the ports the tests are skipped.
#include <wx/checkbox.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "WindowTest.h"
#include "base/WideText.h"
#include "gui/CompleteDialog.h"
#include "gui/ReadFromDiskPage.h"
#include "gui/RunningDlg.h"
#include "gui/SectorMapPanel.h"
#include "gui/TarvelinWinDlg.h"
#include "gui/WriteToDiskPage.h"
#include "imagefile/CapsLibrary.h"
#include "logic/MemorySettings.h"

namespace {

using namespace Tarvelin;
using namespace morvane_test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

std::wstring environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? fromUtf8(value) : std::wstring();
}

Bytes bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A note as its words run, whatever lines the picture broke it into to fit its width.
std::wstring flat(std::wstring text) {
    std::erase_if(text, [](wchar_t c) { return c == L' ' || c == L'\n'; });
    return text;
}

// The system's message box of this caption, while it is up.
HWND systemBox(const std::wstring& caption) { return FindWindowW(L"#32770", caption.c_str()); }

// The texts a box shows, one line each: a plain message box holds its text in one static
// control, a task dialog in several.
std::wstring boxText(HWND box) {
    std::wstring text;
    EnumChildWindows(
        box,
        [](HWND child, LPARAM into) -> BOOL {
            wchar_t kind[32] = {}, line[1024] = {};
            GetClassNameW(child, kind, 32);
            if (lstrcmpiW(kind, L"Static") == 0 && GetWindowTextW(child, line, 1024) > 0)
                *reinterpret_cast<std::wstring*>(into) += std::wstring(line) + L"\n";
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&text));
    return text;
}

// With MORVANE_GUI_SCREENSHOTS set, the screen under a system box and the dialog behind it, as
// BMP (scripts/windows-test makes PNG of it).
void saveBoxOver(HWND box, wxWindow& behind, const std::string& name) {
    const char* folder = std::getenv("MORVANE_GUI_SCREENSHOTS");
    if (!folder || !*folder) return;
    RECT r{};
    GetWindowRect(box, &r);
    wxRect area = wxGetTopLevelParent(&behind)->GetScreenRect();
    area.Union(wxRect(wxPoint(r.left, r.top), wxPoint(r.right - 1, r.bottom - 1)));
    wxBitmap shot(area.width, area.height, 24);
    {
        wxMemoryDC picture(shot);
        wxScreenDC screen;
        picture.Blit(0, 0, area.width, area.height, &screen, area.x, area.y);
    }
    const std::string path = std::string(folder) + "\\" + name + ".bmp";
    if (!shot.SaveFile(path, wxBITMAP_TYPE_BMP)) ADD_FAILURE() << "screenshot failed: " << path;
}

struct Ending {
    std::vector<CompletionKind> completions;
    std::vector<std::optional<SectorMap>> maps;
    std::vector<std::wstring> notes;
    std::wstring operationBehindPicture;
    bool progressShown = false;
    bool countersEverShown = false;
    int positionAtAbort = -1;
};

class JobMessagesOnComPorts : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_DISPLAY();
        readPort = environment("MORVANE_TEST_READ_PORT");
        badPort = environment("MORVANE_TEST_BAD_PORT");
        silentPort = environment("MORVANE_TEST_SILENT_PORT");
        emptyPort = environment("MORVANE_TEST_EMPTY_PORT");
        verifyPort = environment("MORVANE_TEST_VERIFY_PORT");
        fixtures = environment("MORVANE_TEST_FIXTURES");
        if (readPort.empty() || badPort.empty() || silentPort.empty() || emptyPort.empty() || verifyPort.empty() ||
            fixtures.empty())
            GTEST_SKIP() << "no boards on COM ports (MORVANE_TEST_READ_PORT, ..._EMPTY_PORT, ..._VERIFY_PORT)";
        folder = fs::temp_directory_path() / "morvane-gui-windows-messages";
        fs::remove_all(folder);
        fs::create_directories(folder);
        openDialog();
    }
    void TearDown() override {
        if (dialog) dialog->Destroy();
        if (displayReady()) runEventsFor(20ms);
        std::error_code ec;
        if (!folder.empty()) fs::remove_all(folder, ec);
    }
    void openDialog(UserMessages* boxes = nullptr) {
        if (dialog) dialog->Destroy();
        MainDialogServices services;
        services.settings = &settings;
        services.messages = boxes ? boxes : &messages;
        services.listPorts = [this] {
            return std::vector<std::wstring>{readPort, badPort, silentPort, emptyPort, verifyPort};
        };
        services.watchDevices = false;
        services.audio = &audio;
        dialog = new CTarvelinWinDlg(nullptr, std::move(services));
        dialog->Show();
        runEventsFor(300ms);
    }

    fs::path fixture(const char* name) const { return fs::path(fixtures) / name; }
    wxTextCtrl& readName() { return control<wxTextCtrl>(dialog->readPage(), CReadFromDiskPage::FileNameEdit); }

    // Presses start; returns when the job's progress dialog has ended. abortAt: Abort is pressed
    // once the bar reaches it.
    Ending run(wxButton& start, int abortAt = -1) {
        Ending ending;
        const auto began = std::chrono::steady_clock::now();
        Watcher watcher([&] {
            if (auto* done = shownWindow<CCompleteDialog>()) {
                if (auto* progress = shownWindow<CRunningDlg>())
                    ending.operationBehindPicture =
                        control<wxStaticText>(*progress, CRunningDlg::OperationText).GetLabel().ToStdWstring();
                ending.completions.push_back(done->kind());
                auto* kept = dynamic_cast<SectorMapPanel*>(done->FindWindow(CCompleteDialog::SectorMapView));
                ending.maps.push_back(kept ? std::optional<SectorMap>(kept->map()) : std::nullopt);
                auto* note = dynamic_cast<wxStaticText*>(done->FindWindow(CCompleteDialog::NoteView));
                ending.notes.push_back(note ? flat(note->GetLabel().ToStdWstring()) : std::wstring());
                if (!screenshot.empty()) saveScreenshot(*done, screenshot);
                done->EndModal(wxID_OK);
                return false;
            }
            auto* progress = shownWindow<CRunningDlg>();
            if (!progress) return false;
            ending.progressShown = true;
            ending.countersEverShown =
                ending.countersEverShown || control<wxStaticText>(*progress, CRunningDlg::SectorsText).IsShown();
            const int position = control<wxGauge>(*progress, CRunningDlg::ProgressBar).GetValue();
            const bool overdue = std::chrono::steady_clock::now() - began > 150s;
            if ((abortAt >= 0 && ending.positionAtAbort < 0 && position >= abortAt) || overdue) {
                if (overdue) ADD_FAILURE() << "the job ran for more than 150 s: aborted";
                ending.positionAtAbort = position;
                click(control<wxButton>(*progress, CRunningDlg::AbortButton));
            }
            return false;
        });
        click(start);
        return ending;
    }
    Ending read(const std::wstring& port, const fs::path& file, int format = 0, int abortAt = -1) {
        dialog->portList().SetStringSelection(port);
        choose(dialog->diskTypeList(), 1);
        choose(control<wxChoice>(dialog->readPage(), CReadFromDiskPage::FormatList), format);
        readName().ChangeValue(file.wstring());
        return run(control<wxButton>(dialog->readPage(), CReadFromDiskPage::StartButton), abortAt);
    }
    Ending write(const std::wstring& port, const fs::path& file) {
        dialog->portList().SetStringSelection(port);
        choose(dialog->diskTypeList(), 0);
        control<wxTextCtrl>(dialog->writePage(), CWriteToDiskPage::FileNameEdit).SetValue(file.wstring());
        return run(control<wxButton>(dialog->writePage(), CWriteToDiskPage::StartButton));
    }
    // Watches for the system's box of this caption to become the foreground window, saves it
    // over the dialog behind it, and presses Enter there, as a user would.
    std::unique_ptr<Watcher> enterInBox(const std::wstring& caption, const std::string& shot, bool& foreground,
                                        std::wstring& text) {
        return std::make_unique<Watcher>(
            [=, this, &foreground, &text] {
                const HWND box = systemBox(caption);
                if (!box || GetForegroundWindow() != box) return false;
                foreground = true;
                text = boxText(box);
                runEventsFor(200ms);
                if (CRunningDlg* progress = shownWindow<CRunningDlg>()) saveBoxOver(box, *progress, shot);
                else saveBoxOver(box, *dialog, shot);
                wxUIActionSimulator().Char(WXK_RETURN);
                return true;
            },
            20ms);
    }

    std::wstring readPort, badPort, silentPort, emptyPort, verifyPort, fixtures;
    fs::path folder;
    MemorySettings settings;
    RecordedMessages messages;
    RecordedAudio audio;
    CTarvelinWinDlg* dialog = nullptr;
    std::string screenshot;
};

// A name typed with another format's ending: the system's box asks, has the keyboard, and
// Enter reads the disk under the name the format asks for.
TEST_F(JobMessagesOnComPorts, ANameWhoseEndingDoesNotFitIsPutRightWhenTheUserAgrees) {
    MessageBoxes boxes;
    openDialog(&boxes);
    bool foreground = false;
    std::wstring text;
    const auto answer = enterInBox(L"File Name", "windows-question-file-name", foreground, text);
    const Ending ending = read(readPort, folder / "disk.adf", 1);
    EXPECT_TRUE(foreground) << "the box never had the keyboard";
    EXPECT_NE(text.find(L"Save to: SCP, but the file name ends in .adf."), std::wstring::npos) << toUtf8(text);
    EXPECT_TRUE(ending.progressShown);
    EXPECT_EQ(readName().GetValue().ToStdWstring(), (folder / "disk.scp").wstring());
    const Bytes image = bytesOf(folder / "disk.scp");
    ASSERT_GT(image.size(), 3u);
    EXPECT_EQ(std::string(image.begin(), image.begin() + 3), "SCP");
    EXPECT_FALSE(fs::exists(folder / "disk.adf"));
}

// An SCP read of a disk with a bad sector is partial, and shows no sector counters of its own
// while it runs; behind the picture the progress dialog says what the job waits for.
TEST_F(JobMessagesOnComPorts, AnScpReadOfTheBadDiskEndsWithThePartialPictureOverItsMap) {
    screenshot = "windows-read-scp-partial";
    const Ending ending = read(badPort, folder / "bad.scp", 1);
    EXPECT_EQ(ending.completions, std::vector<CompletionKind>{CompletionKind::ReadPartial});
    ASSERT_EQ(ending.maps.size(), 1u);
    ASSERT_TRUE(ending.maps[0]);
    EXPECT_EQ(ending.maps[0]->state(40, 1, 7), SectorState::BadChecksum);
    EXPECT_FALSE(ending.countersEverShown);
    EXPECT_EQ(ending.operationBehindPicture, L"Finished: waiting for the picture to be closed...");
    EXPECT_TRUE(messages.shown.empty());
}

// Abort over an existing image keeps it whole; the tracks read are beside it, and the picture
// says how many and where.
TEST_F(JobMessagesOnComPorts, AbortKeepsTheOldImageAndThePictureSaysWhereTheTracksAre) {
    const fs::path file = folder / "old.adf";
    const std::string oldText = "the user's old image";
    std::ofstream(file, std::ios::binary) << oldText;
    screenshot = "windows-read-aborted";
    const Ending ending = read(readPort, file, 0, 12);
    ASSERT_GE(ending.positionAtAbort, 12);
    EXPECT_EQ(bytesOf(file), Bytes(oldText.begin(), oldText.end()));
    const Bytes kept = bytesOf(folder / "old.interrupted.adf");
    const Bytes source = bytesOf(fixture("dd-random.adf"));
    ASSERT_TRUE(kept.size() >= 6 * 5632 && kept.size() < source.size() && kept.size() % 5632 == 0) << kept.size();
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), source.begin()));
    EXPECT_EQ(ending.completions, std::vector<CompletionKind>{CompletionKind::ReadPartial});
    EXPECT_EQ(ending.notes, std::vector<std::wstring>{flat(L"Aborted: the file holds " + std::to_wstring(kept.size() / 5632) +
                                                           L" of 160 tracks.\n" + (folder / "old.interrupted.adf").wstring() +
                                                           L"\nold.adf is kept as it was.")});
}

// The read question is the system's box, in the foreground over a map that already shows the
// failing sector, and names cylinder, side and sector; Enter is its default, Abort.
TEST_F(JobMessagesOnComPorts, TheReadQuestionNamesTheSectorThatTheMapBehindItShows) {
    MessageBoxes boxes;
    openDialog(&boxes);
    std::optional<SectorMap> mapAtQuestion;
    Watcher look([&] {
        if (!systemBox(L"Disk Read Errors")) return false;
        if (auto* progress = shownWindow<CRunningDlg>(); progress && progress->sectorMap())
            mapAtQuestion = *progress->sectorMap();
        return true;
    });
    bool foreground = false;
    std::wstring text;
    const auto answer = enterInBox(L"Disk Read Errors", "windows-question-read-error", foreground, text);
    const Ending ending = read(badPort, folder / "bad.adf");
    EXPECT_TRUE(foreground) << "the box never had the keyboard";
    EXPECT_NE(text.find(L"Disk has checksum errors/missing/damaged data.\r\n\r\nCylinder 40, Upper side: sector 7 has a bad checksum."),
              std::wstring::npos)
        << toUtf8(text);
    ASSERT_TRUE(mapAtQuestion);
    EXPECT_EQ(mapAtQuestion->state(40, 1, 7), SectorState::BadChecksum);
    EXPECT_EQ(ending.completions, std::vector<CompletionKind>{CompletionKind::ReadPartial});
    EXPECT_EQ(ending.notes, std::vector<std::wstring>{flat(L"Aborted: the file holds 81 of 160 tracks.\n" +
                                                           (folder / "bad.adf").wstring())});
}

// The verify question names its track, and the picture the tracks the user let go.
TEST_F(JobMessagesOnComPorts, AVerifyErrorNamesTheTrackAndThePictureTheTracksThatDidNotVerify) {
    const fs::path adf = folder / "short.adf";
    {
        const Bytes whole = bytesOf(fixture("dd-random.adf"));
        std::ofstream(adf, std::ios::binary).write(reinterpret_cast<const char*>(whole.data()), 8 * 5632);
    }
    control<wxCheckBox>(dialog->writePage(), CWriteToDiskPage::VerifyBox).SetValue(true);
    messages.answer = [](const MessageBoxText&) { return MessageAnswer::Ignore; };
    screenshot = "windows-write-with-errors";
    const Ending ending = write(verifyPort, adf);
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(messages.asked[0].box.text,
              L"Verify error writing track.\r\n\r\nCylinder 2, Upper side does not read back as written.");
    EXPECT_EQ(ending.completions, std::vector<CompletionKind>{CompletionKind::WriteWithErrors});
    EXPECT_EQ(ending.notes, std::vector<std::wstring>{flat(L"Did not verify: cylinder 2, Upper side.")});
}

// An empty drive and a missing CAPS library are said before anything waits; a port where no
// board answers says so after the opening's own words.
TEST_F(JobMessagesOnComPorts, AnEmptyDriveASilentBoardAndAMissingCapsLibraryAreNamed) {
    auto began = std::chrono::steady_clock::now();
    Ending ending = read(emptyPort, folder / "disk.adf");
    EXPECT_LT(std::chrono::steady_clock::now() - began, 8s);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, L"No disk in drive");
    EXPECT_FALSE(fs::exists(folder / "disk.adf"));

    const fs::path ipf = folder / "game.ipf";
    std::ofstream(ipf) << "an image";
    const std::string library = (folder / "no-such-caps.dll").string();
    _putenv_s(CapsLibrary::LibraryOverrideVariable, library.c_str());
    messages.shown.clear();
    began = std::chrono::steady_clock::now();
    ending = write(silentPort, ipf);  // a silent board would hold the opening for 17 seconds
    _putenv_s(CapsLibrary::LibraryOverrideVariable, "");
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, L"IPF Error");
    EXPECT_EQ(messages.shown[0].text,
              L"IPF CAPSImg from Software Preservation Society Library is Missing or there was an error with the file"
              L"\r\n\r\nLooked for the file MORVANE_CAPS_LIBRARY names: " + fromUtf8(library) + L".");

    messages.shown.clear();
    read(silentPort, folder / "silent.adf");
    ASSERT_EQ(messages.shown.size(), 1u);
    const std::wstring line = L"\r\n\r\nThe port opened, but no board answered on it: is this the board's port, and is the board powered?";
    const std::wstring& shown = messages.shown[0].text;
    EXPECT_TRUE(shown.size() > line.size() && shown.compare(shown.size() - line.size(), line.size(), line) == 0)
        << toUtf8(shown);
}

}  // namespace
