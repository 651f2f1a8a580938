// What the dialog program tells the user at the edges of a job, against the virtual board: a
// file name whose ending does not fit the format, an SCP read of a damaged disk, the read and
// verify questions naming their track (with the failing sectors on the map before the read's
// question), the tracks a write could not verify, and an empty drive, a port where no board
// answers and a missing CAPS library said before any wait. The real question boxes are checked
// with the window manager's idea of the active window, and answered with real keys.
#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "ActiveWindow.h"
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
#include "sim/VirtualBoard.h"
#include "tests/support/AmigaImageWriter.h"

namespace {

using namespace Tarvelin;
using namespace morvane_test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

std::string fixture(const char* name) { return std::string(MORVANE_FIXTURES_DIR) + "/" + name; }

Bytes bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A note as its words run, whatever lines the picture broke it into to fit its width.
std::wstring flat(std::wstring text) {
    std::erase_if(text, [](wchar_t c) { return c == L' ' || c == L'\n'; });
    return text;
}

// An AmigaDOS disk whose one file spans a block the board will not read.
struct Volume {
    Bytes image;
    uint32_t damagedBlock = 0;
};

Volume volumeWithAFile() {
    Tarvelin::testing::AmigaImageWriter writer({false, false, false, true, "Work"});
    const uint32_t tools = writer.addDirectory(writer.root(), "Tools");
    const uint32_t icon = writer.addFile(tools, "IconEdit", Bytes(20000, 0x3C));
    return {writer.image(), writer.dataBlocks(icon)[5]};
}

sim::SectorFault badBlock(uint32_t block) {
    return {int(block / 22), int(block / 11 % 2), int(block % 11), sim::SectorFault::Kind::Bad, 1};
}

struct Ending {
    std::vector<CompletionKind> completions;
    std::vector<std::optional<SectorMap>> maps;
    std::vector<std::wstring> notes, damaged;
    bool progressShown = false;
};

class JobMessages : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_DISPLAY();
        char pattern[] = "/tmp/morvane-gui-job-messages-XXXXXX";
        folder = mkdtemp(pattern);
        std::string error;
        ASSERT_TRUE(board.start(&error)) << error;
        openDialog();
    }
    void TearDown() override {
        if (dialog) dialog->Destroy();
        if (displayReady()) runEventsFor(10ms);
        std::error_code ec;
        if (!folder.empty()) fs::remove_all(folder, ec);
    }
    // boxes: the message boxes the dialog shows; the recorded ones unless the test wants the
    // real ones on the screen.
    void openDialog(UserMessages* boxes = nullptr) {
        if (dialog) dialog->Destroy();
        MainDialogServices services;
        services.settings = &settings;
        services.messages = boxes ? boxes : &messages;
        services.listPorts = [this] { return std::vector<std::wstring>{fromUtf8(board.devicePath())}; };
        services.watchDevices = false;
        services.audio = &audio;
        dialog = new CTarvelinWinDlg(nullptr, std::move(services));
        dialog->Show();
        runEventsFor(50ms);
    }

    CReadFromDiskPage& readPage() { return dialog->readPage(); }
    wxTextCtrl& readName() { return control<wxTextCtrl>(readPage(), CReadFromDiskPage::FileNameEdit); }

    // Presses start; returns when the job's progress dialog has ended, each completion picture
    // closed as it came.
    Ending run(wxButton& start) {
        Ending ending;
        const auto began = std::chrono::steady_clock::now();
        Watcher watcher([&] {
            if (auto* done = shownWindow<CCompleteDialog>()) {
                ending.completions.push_back(done->kind());
                auto* kept = dynamic_cast<SectorMapPanel*>(done->FindWindow(CCompleteDialog::SectorMapView));
                ending.maps.push_back(kept ? std::optional<SectorMap>(kept->map()) : std::nullopt);
                auto label = [done](int id) {
                    auto* shown = dynamic_cast<wxStaticText*>(done->FindWindow(id));
                    return shown ? shown->GetLabel().ToStdWstring() : std::wstring();
                };
                ending.notes.push_back(flat(label(CCompleteDialog::NoteView)));
                ending.damaged.push_back(label(CCompleteDialog::DamagedFilesView));
                if (!screenshot.empty()) saveScreenshot(*done, screenshot);
                done->EndModal(wxID_OK);
                return false;
            }
            if (auto* progress = shownWindow<CRunningDlg>()) {
                ending.progressShown = true;
                if (std::chrono::steady_clock::now() - began > 90s) {
                    ADD_FAILURE() << "the job ran for more than 90 s: aborted";
                    click(control<wxButton>(*progress, CRunningDlg::AbortButton));
                }
            }
            return false;
        });
        click(start);
        EXPECT_EQ(shownWindow<CRunningDlg>(), nullptr) << "the progress dialog is still up";
        return ending;
    }
    Ending read(int diskType, const std::wstring& name, int format = 0) {
        choose(dialog->diskTypeList(), diskType);
        choose(control<wxChoice>(readPage(), CReadFromDiskPage::FormatList), format);
        readName().ChangeValue(name);
        return run(control<wxButton>(readPage(), CReadFromDiskPage::StartButton));
    }
    Ending write(int diskType, const fs::path& file) {
        choose(dialog->diskTypeList(), diskType);
        control<wxTextCtrl>(dialog->writePage(), CWriteToDiskPage::FileNameEdit).SetValue(file.wstring());
        return run(control<wxButton>(dialog->writePage(), CWriteToDiskPage::StartButton));
    }
    // Watches for a real box titled title to take the keyboard, saves it over the dialog
    // behind it (the progress dialog, else the main dialog), and presses key in it. seen tells
    // whether it ever came.
    std::unique_ptr<Watcher> answerWithKey(const std::string& title, const std::string& shot, const std::string& key,
                                           bool& seen) {
        return std::make_unique<Watcher>(
            [=, this, &seen] {
                if (activeWindowName() != title) return false;
                seen = true;
                runEventsFor(300ms);  // drawn in full before the picture is taken
                if (CRunningDlg* progress = shownWindow<CRunningDlg>()) saveActiveWindowOver(*progress, shot);
                else saveActiveWindowOver(*dialog, shot);
                pressKeyInActiveWindow(key);
                return true;
            },
            50ms);
    }

    fs::path folder;
    sim::VirtualBoard board;
    MemorySettings settings;
    RecordedMessages messages;
    RecordedAudio audio;
    CTarvelinWinDlg* dialog = nullptr;
    std::string screenshot;  // the completion pictures are saved under this name
};

// A name typed after the format was chosen keeps whatever ending it was given: Start puts it
// right when the user agrees, for every format; Cancel leaves the name and starts nothing.
TEST_F(JobMessages, ANameThatDoesNotFitItsFormatIsPutRightOnStartOrTheReadDoesNotStart) {
    ASSERT_TRUE(board.loadScp(fixture("dd-random.scp")));
    struct Case {
        const char* name;
        int format;
        std::string typed;
        MessageAnswer answer;
        std::string read;  // the file the disk went to; empty: no read
        const wchar_t* question;  // its first line; nullptr: no question
    };
    const Case cases[] = {
        {"adf name, SCP chosen", 1, "disk.adf", MessageAnswer::Ok, "disk.scp", L"Save to: SCP, but the file name ends in .adf."},
        {"scp name, ADF chosen", 0, "other.scp", MessageAnswer::Ok, "other.adf", L"Save to: ADF, but the file name ends in .scp."},
        {"no ending", 0, "plain", MessageAnswer::Ok, "plain.adf", L"Save to: ADF, but the file name has no ending."},
        {"cancelled", 1, "kept.adf", MessageAnswer::Cancel, "", L"Save to: SCP, but the file name ends in .adf."},
        {"fits", 1, "fits.SCP", MessageAnswer::Ok, "fits.SCP", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.asked.clear();
        messages.answer = [&c](const MessageBoxText&) { return c.answer; };
        const std::wstring typed = (folder / c.typed).wstring();
        const Ending ending = read(1, typed, c.format);
        ASSERT_EQ(messages.asked.size(), c.question ? 1u : 0u);
        if (c.question) {
            const MessageBoxText& box = messages.asked[0].box;
            EXPECT_EQ(box.text.substr(0, box.text.find(L'\n')), c.question);
            EXPECT_EQ(box.caption, L"File Name");
            EXPECT_EQ(box.buttons, MessageButtons::OkCancel);
        }
        EXPECT_EQ(ending.progressShown, !c.read.empty());
        EXPECT_EQ(readName().GetValue().ToStdWstring(), c.read.empty() ? typed : (folder / c.read).wstring());
        if (c.read.empty()) {
            EXPECT_FALSE(fs::exists(folder / c.typed));
            continue;
        }
        const Bytes image = bytesOf(folder / c.read);
        ASSERT_GT(image.size(), 3u);
        EXPECT_EQ(std::string(image.begin(), image.begin() + 3) == "SCP", c.format == 1);
        EXPECT_EQ(image.size() == 901120, c.format == 0);
        if (c.read != c.typed) {
            EXPECT_FALSE(fs::exists(folder / c.typed));
        }
    }
    // "Read many disks" names each image after its volume, with the format's ending: the field
    // holds the folder, and is not asked about.
    messages.asked.clear();
    messages.answer = [](const MessageBoxText&) { return MessageAnswer::Cancel; };
    control<wxCheckBox>(readPage(), CReadFromDiskPage::ManyDisksBox).SetValue(true);
    fs::create_directory(folder / "many");
    read(1, (folder / "many").wstring(), 1);
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(messages.asked[0].box.caption, L"Read many disks");
    EXPECT_TRUE(fs::exists(folder / "many" / "disk-1.scp"));
}

// The question as the user meets it: a real box that has the keyboard, Enter taking the name
// it offers and Escape going back to the page.
TEST_F(JobMessages, TheFileNameQuestionHasTheKeyboardEnterTakesTheNameAndEscapeGoesBack) {
    ASSERT_TRUE(board.loadScp(fixture("dd-random.scp")));
    MessageBoxes boxes;
    openDialog(&boxes);
    for (const char* key : {"Escape", "Return"}) {
        SCOPED_TRACE(key);
        bool seen = false;
        const auto answer = answerWithKey("File Name", "question-file-name", key, seen);
        const Ending ending = read(1, (folder / "disk.adf").wstring(), 1);
        if (!seen) GTEST_SKIP() << "the box never got the keyboard (no window manager on this display?)";
        const bool taken = std::string(key) == "Return";
        EXPECT_EQ(ending.progressShown, taken);
        EXPECT_EQ(readName().GetValue().ToStdWstring(), (folder / (taken ? "disk.scp" : "disk.adf")).wstring());
        EXPECT_EQ(fs::exists(folder / "disk.scp"), taken);
        EXPECT_FALSE(fs::exists(folder / "disk.adf"));
    }
}

// One rule for every front end: a track whose AmigaDOS sectors do not all decode makes an SCP
// read partial, and the picture says so over the map and the files the damage hit.
TEST_F(JobMessages, AnScpReadOfADamagedDiskEndsWithThePartialPictureItsMapAndTheDamagedFiles) {
    const Volume volume = volumeWithAFile();
    board.loadAdfBytes(volume.image, false);
    sim::BoardConfig config = board.config();
    config.drive.sectors = {badBlock(volume.damagedBlock)};
    board.setConfig(config);
    screenshot = "job-read-scp-partial";
    const Ending ending = read(1, (folder / "disk.scp").wstring(), 1);
    EXPECT_EQ(ending.completions, std::vector<CompletionKind>{CompletionKind::ReadPartial});
    ASSERT_EQ(ending.maps.size(), 1u);
    ASSERT_TRUE(ending.maps[0]);
    const sim::SectorFault bad = badBlock(volume.damagedBlock);
    EXPECT_EQ(ending.maps[0]->state(bad.cylinder, bad.head, bad.sector), SectorState::BadChecksum);
    EXPECT_EQ(ending.maps[0]->totals().bad, 1);
    EXPECT_EQ(ending.damaged, std::vector<std::wstring>{L"Hit by bad or missing sectors:\n    Tools/IconEdit"});
    EXPECT_TRUE(messages.shown.empty());
}

// The read question as the user meets it: the failing sector already red on the map behind
// it, the line under the question naming cylinder, side and sector, and the box holding the
// keyboard with Abort as its default. Enter aborts, and the end picture says what the file holds.
TEST_F(JobMessages, TheReadQuestionHasTheKeyboardOverAMapThatShowsTheFailingSector) {
    sim::BoardConfig config = board.config();
    config.drive.sectors = {{1, 1, 3, sim::SectorFault::Kind::Bad, 1}};
    board.setConfig(config);
    ASSERT_TRUE(board.loadScp(fixture("dd-random.scp")));
    MessageBoxes boxes;
    openDialog(&boxes);
    std::optional<SectorMap> mapAtQuestion;
    std::wstring questionText;
    bool seen = false;
    Watcher look([&] {
        wxDialog* box = nullptr;
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* d = dynamic_cast<wxDialog*>(window); d && d->IsShown() && d->GetTitle() == L"Disk Read Errors") box = d;
        if (!box) return false;
        if (auto* progress = shownWindow<CRunningDlg>(); progress && progress->sectorMap())
            mapAtQuestion = *progress->sectorMap();
        for (wxWindow* child : box->GetChildren())
            if (auto* text = dynamic_cast<wxStaticText*>(child)) questionText = text->GetLabel().ToStdWstring();
        return true;
    });
    const auto answer = answerWithKey("Disk Read Errors", "question-read-error", "Return", seen);
    screenshot = "job-read-aborted-at-question";
    const Ending ending = read(1, (folder / "disk.adf").wstring());
    if (!seen) GTEST_SKIP() << "the box never got the keyboard (no window manager on this display?)";
    ASSERT_TRUE(mapAtQuestion);
    EXPECT_EQ(mapAtQuestion->state(1, 1, 3), SectorState::BadChecksum);
    EXPECT_EQ(mapAtQuestion->totals().bad, 1);
    EXPECT_EQ(questionText, L"Disk has checksum errors/missing/damaged data.\n\nCylinder 1, Upper side: sector 3 has a bad checksum.");
    // Enter pressed the focused default, Abort: three tracks were read.
    EXPECT_EQ(ending.completions, std::vector<CompletionKind>{CompletionKind::ReadPartial});
    EXPECT_EQ(ending.notes, std::vector<std::wstring>{flat(L"Aborted: the file holds 3 of 160 tracks.\n" +
                                                           (folder / "disk.adf").wstring())});
    EXPECT_EQ(bytesOf(folder / "disk.adf").size(), 3u * 5632);
}

// The verify question names the track that does not read back, and the picture at the end the
// tracks the user let go; the real box has the keyboard.
TEST_F(JobMessages, AVerifyErrorNamesTheTrackAndThePictureTheTracksThatDidNotVerify) {
    sim::BoardConfig config = board.config();
    config.drive.sectors = {{2, 1, 4, sim::SectorFault::Kind::Missing, 1}};
    board.setConfig(config);
    board.loadBlank(false);
    const fs::path adf = folder / "short.adf";
    {
        const Bytes whole = bytesOf(fixture("dd-random.adf"));
        std::ofstream(adf, std::ios::binary).write(reinterpret_cast<const char*>(whole.data()), 8 * 5632);
    }
    control<wxCheckBox>(dialog->writePage(), CWriteToDiskPage::VerifyBox).SetValue(true);
    messages.answer = [](const MessageBoxText&) { return MessageAnswer::Ignore; };
    screenshot = "job-write-with-errors";
    Ending ending = write(1, adf);
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(messages.asked[0].box.text,
              L"Verify error writing track.\r\n\r\nCylinder 2, Upper side does not read back as written.");
    EXPECT_EQ(ending.completions, std::vector<CompletionKind>{CompletionKind::WriteWithErrors});
    EXPECT_EQ(ending.notes, std::vector<std::wstring>{flat(L"Did not verify: cylinder 2, Upper side.")});

    MessageBoxes boxes;
    openDialog(&boxes);
    control<wxCheckBox>(dialog->writePage(), CWriteToDiskPage::VerifyBox).SetValue(true);
    bool seen = false;
    const auto answer = answerWithKey("Disk Write Error", "question-verify-error", "Return", seen);
    ending = write(1, adf);
    if (!seen) GTEST_SKIP() << "the box never got the keyboard (no window manager on this display?)";
    EXPECT_TRUE(ending.completions.empty());  // Enter pressed Abort, the default
}

// An empty drive and a missing CAPS library are said at once, before anything waits: no read
// that gives up on its first track after many seconds, no port opened for an IPF image that
// cannot be read.
TEST_F(JobMessages, AnEmptyDriveAndAMissingCapsLibraryAreSaidBeforeAnyWait) {
    sim::BoardConfig config = board.config();
    config.drive.noDisk = true;
    board.setConfig(config);
    const auto began = std::chrono::steady_clock::now();
    Ending ending = read(1, (folder / "disk.adf").wstring());
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, L"No disk in drive");
    EXPECT_EQ(messages.shown[0].caption, L"Error");
    EXPECT_TRUE(ending.completions.empty());
    EXPECT_FALSE(fs::exists(folder / "disk.adf"));

    const fs::path ipf = folder / "game.ipf";
    std::ofstream(ipf) << "an image";
    const std::string library = (folder / "no-such-caps-library.so").string();
    setenv(CapsLibrary::LibraryOverrideVariable, library.c_str(), 1);
    messages.shown.clear();
    const uint64_t served = board.commandsServed();
    ending = write(0, ipf);
    unsetenv(CapsLibrary::LibraryOverrideVariable);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, L"IPF Error");
    EXPECT_EQ(messages.shown[0].text,
              L"IPF CAPSImg from Software Preservation Society Library is Missing or there was an error with the file"
              L"\r\n\r\nLooked for the file MORVANE_CAPS_LIBRARY names: " + fromUtf8(library) + L".");
    EXPECT_EQ(board.commandsServed(), served);  // the port was never opened
}

// A port that opens but where nothing answers: the opening's own words, then a line that says
// what that means.
TEST_F(JobMessages, APortWhereNoBoardAnswersSaysSo) {
    sim::BoardConfig config = board.config();
    config.link.silent = true;
    board.setConfig(config);
    read(1, (folder / "disk.adf").wstring());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, L"Error");
    EXPECT_EQ(messages.shown[0].text,
              L"Unable to open COM port:\r\n\r\n"
              L"An unknown error occured attempting to open access to the specified COM port.\r\n\r\n"
              L"The port opened, but no board answered on it: is this the board's port, and is the board powered?");
}

}  // namespace
