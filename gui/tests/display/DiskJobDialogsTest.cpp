// The disk jobs through the dialog program's own windows, against the virtual board: the
// Start buttons open the progress dialog, whose worker runs the job; the job's questions and
// messages reach the test's message boxes, and its completion picture is shown (and saved as
// a screenshot) before the test closes it.
#include <wx/checkbox.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "FakeCapsSession.h"
#include "WindowTest.h"
#include "base/WideText.h"
#include "gui/CompleteDialog.h"
#include "gui/ReadFromDiskPage.h"
#include "gui/RunningDlg.h"
#include "gui/SectorMapPanel.h"
#include "gui/TarvelinWinDlg.h"
#include "gui/WriteToDiskPage.h"
#include "gui/logic/WaveSound.h"
#include "imaging/DiskImager.h"
#include "imaging/FluxConversion.h"
#include "logic/MemorySettings.h"
#include "sim/VirtualBoard.h"

namespace {

using namespace Tarvelin;
using namespace morvane_test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

std::string fixture(const char* name) { return std::string(MORVANE_FIXTURES_DIR) + "/" + name; }

// A file that can't be opened gives an empty vector and no error, so a job that wrote no file
// shows up as a difference from the fixture's bytes.
Bytes bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A note as its words run, whatever lines the picture broke it into to fit its width.
std::wstring flat(std::wstring text) {
    std::erase_if(text, [](wchar_t c) { return c == L' ' || c == L'\n'; });
    return text;
}

// What the test saw of one job, and what it does while the job runs.
struct JobWatch {
    std::string screenshot;         // the completion picture is saved under this name
    std::string runningScreenshot;  // the progress dialog, once past the middle of the disk
    // A negative value means that the key or button is never used. The watcher sets both positions
    // back to -1 once they have served, so each acts once per job.
    int abortAt = -1;               // Abort is pressed once the bar reaches this position
    int enterAt = -1;               // Enter is pressed once the bar reaches this position
    bool abortWithEscape = false;

    std::vector<wxString> titles;
    int range = -1;
    int position = -1;
    int positionAtAbort = -1;
    bool abortButtonGreyedAtOnce = false;
    bool shownAfterEnter = false;
    std::wstring status, operation, cylinder, side, sectors;
    std::vector<CompletionKind> completions;
    std::vector<std::optional<SectorMap>> completionMaps;  // what each completion picture kept
    std::vector<std::wstring> completionNotes;    // the lines under each picture, empty for none
    std::vector<std::wstring> completionDamaged;  // the damaged files under each picture
    std::wstring operationBehindPicture;          // what the progress dialog said meanwhile
    int mapTracksSeen = -1;  // tracks complete on the progress dialog's map when last looked at
    bool countersShown = false;       // the sector counters, when last looked at
    bool countersEverShown = false;
};

class DiskJobDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_DISPLAY();
        char pattern[] = "/tmp/morvane-gui-dialog-jobs-XXXXXX";
        folder = mkdtemp(pattern);
        std::string error;
        ASSERT_TRUE(board.start(&error)) << error;
        openDialog();
    }
    // boxes: the message boxes the dialog shows, the test's recorded ones unless given.
    void openDialog(bool watchEnding = false, UserMessages* boxes = nullptr) {
        if (dialog) dialog->Destroy();
        MainDialogServices services;
        services.settings = &settings;
        services.messages = boxes ? boxes : &messages;
        services.listPorts = [this] { return std::vector<std::wstring>{fromUtf8(board.devicePath())}; };
        services.watchDevices = false;
        services.watchEnding = watchEnding;
        services.audio = &audio;
        dialog = new CTarvelinWinDlg(nullptr, std::move(services));
        dialog->Show();
        runEventsFor(50ms);
    }
    void TearDown() override {
        if (dialog) dialog->Destroy();
        if (displayReady()) runEventsFor(10ms);
        std::error_code ec;
        if (!folder.empty()) fs::remove_all(folder, ec);
    }

    CReadFromDiskPage& readPage() { return dialog->readPage(); }
    CWriteToDiskPage& writePage() { return dialog->writePage(); }
    wxCheckBox& writeBox(int id) { return control<wxCheckBox>(writePage(), id); }

    // The numbers are positions in the lists. For the disk type 0 is Auto, 1 is DD and 2 is HD;
    // for the format 0 is ADF and 1 is SCP.
    void read(int diskType, const fs::path& file, JobWatch& watch, int format = 0) {
        choose(dialog->diskTypeList(), diskType);
        choose(control<wxChoice>(readPage(), CReadFromDiskPage::FormatList), format);
        // ChangeValue sets the text without a text event, while SetValue in write sends one, as
        // typing would.
        control<wxTextCtrl>(readPage(), CReadFromDiskPage::FileNameEdit).ChangeValue(file.wstring());
        run(control<wxButton>(readPage(), CReadFromDiskPage::StartButton), watch);
    }
    void write(int diskType, const fs::path& file, JobWatch& watch) {
        choose(dialog->diskTypeList(), diskType);
        control<wxTextCtrl>(writePage(), CWriteToDiskPage::FileNameEdit).SetValue(file.wstring());
        run(control<wxButton>(writePage(), CWriteToDiskPage::StartButton), watch);
    }

    // What the progress dialog shows now.
    static void observe(CRunningDlg& progress, JobWatch& watch) {
        if (watch.titles.empty() || watch.titles.back() != progress.GetTitle()) watch.titles.push_back(progress.GetTitle());
        auto& bar = control<wxGauge>(progress, CRunningDlg::ProgressBar);
        auto text = [&](int id) { return control<wxStaticText>(progress, id).GetLabel().ToStdWstring(); };
        watch.range = bar.GetRange();
        watch.position = bar.GetValue();
        watch.status = text(CRunningDlg::StatusText);
        watch.operation = text(CRunningDlg::OperationText);
        watch.cylinder = text(CRunningDlg::CylinderText);
        watch.side = text(CRunningDlg::SideText);
        watch.sectors = text(CRunningDlg::SectorsText);
        watch.countersShown = control<wxStaticText>(progress, CRunningDlg::SectorsText).IsShown() &&
                              control<wxStaticText>(progress, CRunningDlg::SectorsLabel).IsShown() &&
                              control<wxStaticText>(progress, CRunningDlg::PartialSectorsText).IsShown();
        watch.countersEverShown = watch.countersEverShown || watch.countersShown;
        if (const SectorMap* map = progress.sectorMap()) {
            watch.mapTracksSeen = 0;
            for (int t = 0; t < map->trackCount(); ++t) watch.mapTracksSeen += map->track(t).done ? 1 : 0;
        }
    }

    // Presses start; returns when the job's progress dialog has ended.
    void run(wxButton& start, JobWatch& watch) {
        const auto began = std::chrono::steady_clock::now();
        bool runningShot = watch.runningScreenshot.empty();
        Watcher watcher([&] {
            if (auto* done = shownWindow<CCompleteDialog>()) {
                // The progress dialog stays up under the picture with the job's last report: the
                // watcher may not have looked at it since, on a busy machine.
                if (auto* progress = shownWindow<CRunningDlg>()) {
                    observe(*progress, watch);
                    watch.operationBehindPicture = watch.operation;
                }
                watch.completions.push_back(done->kind());
                auto* kept = dynamic_cast<SectorMapPanel*>(done->FindWindow(CCompleteDialog::SectorMapView));
                watch.completionMaps.push_back(kept ? std::optional<SectorMap>(kept->map()) : std::nullopt);
                auto label = [done](int id) {
                    auto* shown = dynamic_cast<wxStaticText*>(done->FindWindow(id));
                    return shown ? shown->GetLabel().ToStdWstring() : std::wstring();
                };
                watch.completionNotes.push_back(flat(label(CCompleteDialog::NoteView)));
                watch.completionDamaged.push_back(label(CCompleteDialog::DamagedFilesView));
                if (!watch.screenshot.empty()) saveScreenshot(*done, watch.screenshot);
                done->EndModal(wxID_OK);
                return false;
            }
            auto* progress = shownWindow<CRunningDlg>();
            if (!progress) return false;
            observe(*progress, watch);
            if (!runningShot && watch.position >= 90) {
                runningShot = true;
                saveScreenshot(*progress, watch.runningScreenshot, false);
            }
            if (watch.enterAt >= 0 && watch.position >= watch.enterAt) {
                watch.enterAt = -1;
                pressKey(*progress, WXK_RETURN);
                watch.shownAfterEnter = progress->IsShown() && progress->IsModal();
            }
            const bool overdue = std::chrono::steady_clock::now() - began > 90s;
            if ((watch.abortAt >= 0 && watch.position >= watch.abortAt) || overdue) {
                if (overdue) ADD_FAILURE() << "the job ran for more than 90 s: aborted";
                watch.abortAt = -1;
                watch.positionAtAbort = watch.position;
                if (watch.abortWithEscape) pressKey(*progress, WXK_ESCAPE);
                else click(control<wxButton>(*progress, CRunningDlg::AbortButton));
                watch.abortButtonGreyedAtOnce = !control<wxButton>(*progress, CRunningDlg::AbortButton).IsEnabled();
            }
            return false;
        });
        click(start);
        EXPECT_EQ(shownWindow<CRunningDlg>(), nullptr) << "the progress dialog is still up";
    }

    fs::path folder;
    sim::VirtualBoard board;
    MemorySettings settings;
    RecordedMessages messages;
    RecordedAudio audio;
    // A plain pointer, because a wxWidgets top-level window is ended with Destroy and not deleted
    // by its holder. It stays null if SetUp stops early, which TearDown checks.
    CTarvelinWinDlg* dialog = nullptr;
};

TEST_F(DiskJobDialogs, AFixtureReadToAdfEndsWithTheReadCompletePictureAndItsSound) {
    ASSERT_TRUE(board.loadScp(fixture("dd-formatted.scp")));
    JobWatch watch;
    watch.screenshot = "job-read-complete";
    watch.runningScreenshot = "running-read";
    read(1, folder / "disk.adf", watch);
    EXPECT_EQ(watch.titles, std::vector<wxString>{L"Read Disk to ADF"});
    EXPECT_EQ(watch.range, 160);
    EXPECT_EQ(watch.position, 159);
    EXPECT_EQ(watch.status, L"Reading DD disk and saving to ADF image file...");
    EXPECT_EQ(watch.cylinder, L"79");
    EXPECT_EQ(watch.side, L"Upper");
    EXPECT_EQ(watch.sectors, L"0/11");  // reported before the last track was read
    EXPECT_TRUE(watch.countersShown);
    EXPECT_EQ(watch.completions, std::vector<CompletionKind>{CompletionKind::ReadComplete});
    // Behind the picture the progress dialog says what the job waits for.
    EXPECT_EQ(watch.operationBehindPicture, L"Finished: waiting for the picture to be closed...");
    EXPECT_EQ(watch.mapTracksSeen, 160);  // the progress dialog's map, whole at the end
    ASSERT_EQ(watch.completionMaps.size(), 1u);
    ASSERT_TRUE(watch.completionMaps[0].has_value());
    EXPECT_EQ(watch.completionMaps[0]->totals().good, 1760);
    EXPECT_EQ(watch.mapTracksSeen, 160);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(bytesOf(folder / "disk.adf"), bytesOf(fixture("dd-formatted.adf")));
    // The sound went to the audio layer decoded, as it was made.
    ASSERT_EQ(audio.played.size(), 1u);
    EXPECT_EQ(audio.played[0], completionChime());
}

TEST_F(DiskJobDialogs, AnHdReadFoundByAutoKeepsTheMapOfBothSidesTwentyTwoSectorsEach) {
    ASSERT_TRUE(board.loadScp(fixture("hd-random.scp")));
    JobWatch watch;
    watch.screenshot = "job-read-hd";
    watch.runningScreenshot = "running-read-hd";
    // The type is left on Auto, so the HD in the status text comes from what was found in the
    // drive.
    read(0, folder / "disk.adf", watch);
    EXPECT_EQ(watch.status, L"Reading HD disk and saving to ADF image file...");
    EXPECT_EQ(watch.completions, std::vector<CompletionKind>{CompletionKind::ReadComplete});
    ASSERT_EQ(watch.completionMaps.size(), 1u);
    ASSERT_TRUE(watch.completionMaps[0].has_value());
    EXPECT_TRUE(watch.completionMaps[0]->hd());
    // 80 cylinders, two sides and 22 sectors per track make 3520, twice the count of a DD disk.
    EXPECT_EQ(watch.completionMaps[0]->totals().good, 80 * 2 * 22);
    EXPECT_EQ(bytesOf(folder / "disk.adf"), bytesOf(fixture("hd-random.adf")));
}

// "Read many disks" through the page's box: no completion picture per disk but the question
// for the next one, and the image in the file name's folder under the disk's own name.
TEST_F(DiskJobDialogs, ReadManyDisksAsksForTheNextDiskAndNamesTheImage) {
    ASSERT_TRUE(board.loadScp(fixture("dd-random.scp")));
    JobWatch watch;
    // The map is whole when the question comes: the dialog is looked at then, as the job may
    // end before the watcher's next look.
    std::wstring statusAtQuestion, operationAtQuestion;
    messages.answer = [&](const MessageBoxText&) {
        if (auto* progress = shownWindow<CRunningDlg>()) observe(*progress, watch);
        statusAtQuestion = watch.status;
        operationAtQuestion = watch.operation;
        return MessageAnswer::Cancel;
    };
    // The box turns the file name into a folder, with its label and its picker.
    control<wxTextCtrl>(readPage(), CReadFromDiskPage::FileNameEdit).ChangeValue((folder / "any name.adf").wstring());
    auto& many = control<wxCheckBox>(readPage(), CReadFromDiskPage::ManyDisksBox);
    many.SetValue(true);
    wxCommandEvent ticked(wxEVT_CHECKBOX, many.GetId());
    ticked.SetInt(1);
    many.ProcessWindowEvent(ticked);
    EXPECT_EQ(control<wxStaticText>(readPage(), CReadFromDiskPage::FileNameLabel).GetLabel(), L"Folder:");
    EXPECT_EQ(control<wxTextCtrl>(readPage(), CReadFromDiskPage::FileNameEdit).GetValue(), folder.wstring());
    read(1, folder, watch);
    EXPECT_TRUE(watch.completions.empty());
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(messages.asked[0].box.caption, L"Read many disks");
    EXPECT_EQ(messages.asked[0].box.buttons, MessageButtons::OkCancel);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text,
              L"1 disk was read into " + folder.wstring() + L":\n1. disk-1.adf (not an AmigaDOS disk): read cleanly");
    EXPECT_EQ(bytesOf(folder / "disk-1.adf"), bytesOf(fixture("dd-random.adf")));
    EXPECT_EQ(watch.mapTracksSeen, 160);
    // While the next disk is awaited, no cylinder is being read.
    EXPECT_EQ(statusAtQuestion, L"Waiting for the next disk...");
    EXPECT_EQ(operationAtQuestion, L"Waiting for your answer...");
}

TEST_F(DiskJobDialogs, AFixtureReadToScpEndsWithTheScpPictureAndTheFluxDecodesToTheSource) {
    ASSERT_TRUE(board.loadScp(fixture("dd-random.scp")));
    JobWatch watch;
    watch.screenshot = "job-read-scp";
    watch.runningScreenshot = "running-read-scp";
    read(0, folder / "disk.scp", watch, 1);
    EXPECT_EQ(watch.titles, std::vector<wxString>{L"Read Disk to SCP"});
    EXPECT_EQ(watch.range, 160);
    EXPECT_EQ(watch.position, 159);
    EXPECT_EQ(watch.status, L"Reading DD disk and saving to SCP image file...");
    EXPECT_EQ(watch.completions, std::vector<CompletionKind>{CompletionKind::ScpReadComplete});
    // A capture has no sector counts of its own: the map has them, and the counters show none.
    EXPECT_FALSE(watch.countersEverShown);
    EXPECT_EQ(watch.operationBehindPicture, L"Finished: waiting for the picture to be closed...");
    // The picture keeps the map of the sectors the flux decodes to.
    ASSERT_EQ(watch.completionMaps.size(), 1u);
    ASSERT_TRUE(watch.completionMaps[0].has_value());
    EXPECT_EQ(watch.completionMaps[0]->totals().good, 1760);
    EXPECT_EQ(watch.mapTracksSeen, 160);
    EXPECT_TRUE(messages.shown.empty());
    const fs::path back = folder / "back.adf";
    const ScpToAdfOutcome decoded = convertScpToAdf((folder / "disk.scp").wstring(), back.wstring(), DensityChoice::DD);
    EXPECT_EQ(decoded.result, ConversionResult::Success);
    EXPECT_EQ(decoded.facts.revolutions, 3);
    EXPECT_EQ(bytesOf(back), bytesOf(fixture("dd-random.adf")));
}

TEST_F(DiskJobDialogs, ABadSectorBringsTheReadErrorQuestionAndIgnoreGivesThePartialPicture) {
    sim::BoardConfig config = board.config();
    config.drive.sectors.push_back({40, 1, 7, sim::SectorFault::Kind::Bad, 1});
    board.setConfig(config);
    ASSERT_TRUE(board.loadScp(fixture("dd-random.scp")));
    // The track's bad sector is on the progress dialog's map when the question comes, though
    // the track has not reached the image.
    std::optional<SectorMap> mapAtQuestion;
    std::wstring operationAtQuestion;
    messages.answer = [&](const MessageBoxText&) {
        if (auto* progress = shownWindow<CRunningDlg>(); progress && progress->sectorMap()) {
            mapAtQuestion = *progress->sectorMap();
            operationAtQuestion = control<wxStaticText>(*progress, CRunningDlg::OperationText).GetLabel().ToStdWstring();
        }
        return MessageAnswer::Ignore;
    };
    JobWatch watch;
    watch.screenshot = "job-read-partial";
    read(1, folder / "disk.adf", watch);
    ASSERT_EQ(messages.asked.size(), 1u);
    EXPECT_EQ(messages.asked[0].box.caption, L"Disk Read Errors");
    EXPECT_EQ(messages.asked[0].box.text,
              L"Disk has checksum errors/missing/damaged data.\r\n\r\nCylinder 40, Upper side: sector 7 has a bad checksum.");
    ASSERT_TRUE(mapAtQuestion);
    EXPECT_EQ(mapAtQuestion->state(40, 1, 7), SectorState::BadChecksum);
    EXPECT_EQ(mapAtQuestion->totals().bad, 1);  // what the legend counts
    EXPECT_EQ(mapAtQuestion->totals().good, 82 * 11 - 1);  // 81 tracks read, and 10 of the track asked about
    EXPECT_EQ(operationAtQuestion, L"Waiting for your answer...");
    EXPECT_EQ(messages.asked[0].box.buttons, MessageButtons::AbortRetryIgnore);
    EXPECT_EQ(watch.completions, std::vector<CompletionKind>{CompletionKind::ReadPartial});
    EXPECT_TRUE(messages.shown.empty());
    // The picture keeps the disk's map, the one bad sector where the board put it.
    ASSERT_EQ(watch.completionMaps.size(), 1u);
    ASSERT_TRUE(watch.completionMaps[0].has_value());
    const SectorMap& map = *watch.completionMaps[0];
    EXPECT_EQ(map.state(40, 1, 7), SectorState::BadChecksum);
    EXPECT_EQ(map.totals().good, 1759);
    EXPECT_EQ(map.totals().bad, 1);
}

// A read that the board or the drive ends between two tracks: the partial picture with the map
// of what was read, then a box that says why and how many tracks the file holds.
TEST_F(DiskJobDialogs, AReadCutShortBetweenTracksSaysWhyAndHowMuchWasRead) {
    ASSERT_TRUE(board.loadScp(fixture("dd-random.scp")));
    // How many commands the board serves from the port's opening until a read has sought
    // cylinder 3 and selected its lower side.
    uint64_t toCylinder3 = 0;
    {
        const uint64_t start = board.commandsServed();
        DiskImager imager;
        ASSERT_TRUE(imager.openAndPrepareDrive(fromUtf8(board.devicePath())));
        imager.link().checkForDisk();  // as the dialog's read does before its first track
        imager.diskToADF((folder / "dry.adf").wstring(), false, 4,
                         [&](int cylinder, DiskSurface side, int retry, int, int, int, CallbackOperation) {
                             if (cylinder == 3 && side == DiskSurface::Lower && retry == 0 && !toCylinder3)
                                 toCylinder3 = board.commandsServed() - start;
                             return WriteResponse::Continue;
                         });
    }
    ASSERT_GT(toCylinder3, 2u);

    struct Case {
        const char* name;
        std::function<void(sim::BoardConfig&)> fault;
        const wchar_t* text;
    };
    const Case cases[] = {
        {"the drive cannot reach cylinder 3", [](sim::BoardConfig& c) { c.drive.seekFailCylinder = 3; },
         L"An error occured communicating with the Arduino interface:\r\n\r\n"},
        // The board's last answer is the track before the seek: it never answers the seek.
        {"the board stops answering at the seek to cylinder 3",
         [&](sim::BoardConfig& c) { c.link.silenceAfterCommands = int64_t(board.commandsServed() + toCylinder3 - 2); },
         L"The Arduino interface stopped answering:\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::BoardConfig config = board.config();
        c.fault(config);
        board.setConfig(config);
        messages.shown.clear();
        JobWatch watch;
        watch.screenshot = "job-read-cut-short";
        read(1, folder / "disk.adf", watch);
        EXPECT_EQ(watch.completions, std::vector<CompletionKind>{CompletionKind::ReadPartial});
        ASSERT_EQ(watch.completionMaps.size(), 1u);
        ASSERT_TRUE(watch.completionMaps[0].has_value());
        EXPECT_EQ(watch.completionMaps[0]->totals().good, 6 * 11);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].caption, L"I/O Error");
        EXPECT_EQ(messages.shown[0].icon, MessageIcon::Warning);
        const std::wstring& text = messages.shown[0].text;
        EXPECT_EQ(text.rfind(c.text, 0), 0u) << toUtf8(text);
        const std::wstring tail = L"\r\n\r\nOnly 6 of 160 tracks were read.";
        EXPECT_TRUE(text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
            << toUtf8(text);
        const Bytes source = bytesOf(fixture("dd-random.adf"));
        EXPECT_EQ(bytesOf(folder / "disk.adf"), Bytes(source.begin(), source.begin() + 6 * 5632));
        config = board.config();
        config.drive.seekFailCylinder = sim::DriveFaults{}.seekFailCylinder;
        board.setConfig(config);
    }
}

// Abort stops the job at its next callback; the tracks read stay, and the end picture says how
// many the file holds and where it is. A file that was there before is kept whole, the tracks
// read going beside it.
TEST_F(DiskJobDialogs, EnterLeavesTheJobRunningAndAbortEndsItAtTheNextCallbackSayingWhatTheFileHolds) {
    ASSERT_TRUE(board.loadScp(fixture("dd-random.scp")));
    const Bytes source = bytesOf(fixture("dd-random.adf"));
    const std::string oldText = "the user's old image";
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape, over an old file" : "Abort button");
        const fs::path file = folder / (escape ? "old.adf" : "disk.adf");
        if (escape) std::ofstream(file, std::ios::binary) << oldText;
        JobWatch watch;
        watch.enterAt = 6;
        watch.abortAt = 20;
        watch.abortWithEscape = escape;
        if (escape) watch.screenshot = "job-read-aborted";
        read(1, file, watch);
        EXPECT_TRUE(watch.shownAfterEnter);
        EXPECT_TRUE(watch.abortButtonGreyedAtOnce);
        ASSERT_GE(watch.positionAtAbort, 20);
        EXPECT_LE(watch.position, watch.positionAtAbort + 1);  // a report on its way still lands
        EXPECT_TRUE(messages.shown.empty());
        EXPECT_TRUE(messages.asked.empty());
        EXPECT_LE(board.drive().cylinder, watch.positionAtAbort / 2 + 1);

        const fs::path image = escape ? folder / "old.interrupted.adf" : file;
        const Bytes kept = bytesOf(image);
        ASSERT_TRUE(kept.size() >= 20 / 2 * 5632 && kept.size() < source.size() && kept.size() % 5632 == 0)
            << kept.size() << " bytes";
        EXPECT_TRUE(std::equal(kept.begin(), kept.end(), source.begin()));
        if (escape) {
            EXPECT_EQ(bytesOf(file), Bytes(oldText.begin(), oldText.end()));
        }
        EXPECT_EQ(watch.completions, std::vector<CompletionKind>{CompletionKind::ReadPartial});
        std::wstring note = L"Aborted: the file holds " + std::to_wstring(kept.size() / 5632) + L" of 160 tracks.\n" +
                            image.wstring();
        if (escape) note += L"\nold.adf is kept as it was.";
        EXPECT_EQ(watch.completionNotes, std::vector<std::wstring>{flat(note)});
    }
}

// A board that does not answer holds the opening of the port for many seconds: Abort ends the
// attempt at once and shows nothing, for a read and a write alike.
TEST_F(DiskJobDialogs, AbortWhileThePortOpensEndsAtOnceAndShowsNothing) {
    using Clock = std::chrono::steady_clock;
    for (bool reading : {true, false}) {
        SCOPED_TRACE(reading ? "read" : "write");
        sim::BoardConfig config = board.config();
        config.link.silent = true;
        board.setConfig(config);
        board.loadBlank(false);
        std::optional<Clock::time_point> shown, pressed;
        Clock::duration tookToEnd{};
        Watcher abort([&] {
            auto* progress = shownWindow<CRunningDlg>();
            if (!shown) {
                if (progress) shown = Clock::now();
            } else if (!pressed) {
                if (progress && Clock::now() - *shown > 300ms) {  // well into the opening
                    pressed = Clock::now();
                    click(control<wxButton>(*progress, CRunningDlg::AbortButton));
                }
            } else if (!progress) {
                tookToEnd = Clock::now() - *pressed;
                return true;
            }
            return false;
        });
        JobWatch watch;
        if (reading) read(1, folder / "disk.adf", watch);
        else write(1, fixture("dd-random.adf"), watch);
        ASSERT_TRUE(pressed);
        EXPECT_LT(tookToEnd, 1s);
        // The attempt left behind ends once its port goes, and shows nothing either.
        board.stop();
        ASSERT_TRUE(board.start());
        dialog->refreshPortList();
        dialog->portList().SetSelection(0);
        runEventsFor(300ms);
        EXPECT_TRUE(messages.shown.empty());
        EXPECT_TRUE(messages.asked.empty());
        EXPECT_TRUE(watch.completions.empty());
        EXPECT_FALSE(fs::exists(folder / "disk.adf"));
    }
}

// Told from outside to end while a read runs, by a signal or by the display going away: the
// job ends through its own path, as an aborted read, so no unfinished file is left behind and
// the image holds whole tracks of the disk.
TEST_F(DiskJobDialogs, ASignalOrALostDisplayEndsTheJobThroughItsPathLeavingNoUnfinishedFile) {
    ASSERT_TRUE(board.loadScp(fixture("dd-random.scp")));
    struct sigaction current {};
    for (bool signalled : {true, false}) {
        SCOPED_TRACE(signalled ? "SIGTERM" : "lost display");
        openDialog(true);
        if (signalled && (sigaction(SIGTERM, nullptr, &current) != 0 || current.sa_handler == SIG_DFL))
            GTEST_SKIP() << "SIGTERM was not free to handle";
        const fs::path file = folder / "disk.adf";
        std::ofstream(file, std::ios::binary) << "the user's old image";
        bool told = false;
        Watcher end([&] {
            auto* progress = shownWindow<CRunningDlg>();
            if (!progress || control<wxGauge>(*progress, CRunningDlg::ProgressBar).GetValue() < 20) return false;
            told = true;
            if (signalled) {
                std::raise(SIGTERM);
            } else {
                dialog->endForLostDisplay();
                progress->EndModal(wxID_OK);  // which the program, its display gone, never does
            }
            return true;
        });
        JobWatch watch;
        read(1, file, watch);
        EXPECT_TRUE(told);
        EXPECT_TRUE(watch.completions.empty());
        EXPECT_TRUE(messages.shown.empty());
        if (signalled) {
            EXPECT_TRUE(runEventsUntil([&] { return !dialog->IsShown(); }, 2s)) << "the program did not end";
        }
        EXPECT_FALSE(fs::exists(folder / "disk.adf.partial"));
        EXPECT_FALSE(fs::exists(folder / "disk.interrupted.adf.partial"));
        // The old image stays whole; the tracks read are beside it, as an interrupted console
        // read leaves them.
        const Bytes old = bytesOf(file);
        EXPECT_EQ(std::string(old.begin(), old.end()), "the user's old image");
        const Bytes kept = bytesOf(folder / "disk.interrupted.adf");
        const Bytes source = bytesOf(fixture("dd-random.adf"));
        EXPECT_TRUE(kept.size() >= 20 / 2 * 5632 && kept.size() < source.size() && kept.size() % 5632 == 0 &&
                    std::equal(kept.begin(), kept.end(), source.begin()))
            << kept.size() << " bytes";
        fs::remove(folder / "disk.interrupted.adf");
    }
}

TEST_F(DiskJobDialogs, AVerifiedAdfWriteEndsWithTheVerifiedPictureAndTheDiskReadsBack) {
    board.loadBlank(false);
    writeBox(CWriteToDiskPage::VerifyBox).SetValue(true);
    JobWatch watch;
    watch.screenshot = "complete-write-verified";
    watch.runningScreenshot = "running-write";
    write(0, fixture("dd-random.adf"), watch);
    EXPECT_EQ(watch.titles, std::vector<wxString>{L"Write ADF to Disk"});
    EXPECT_EQ(watch.range, 160);
    EXPECT_EQ(watch.status, L"Writing ADF file to DD disk...");  // "Auto": the board said DD
    EXPECT_EQ(watch.completions, std::vector<CompletionKind>{CompletionKind::WriteVerified});
    EXPECT_FALSE(watch.countersEverShown);  // a write has no sector counts
    EXPECT_EQ(watch.operationBehindPicture, L"Finished: waiting for the picture to be closed...");
    EXPECT_TRUE(messages.shown.empty());

    DiskImager imager;
    ASSERT_TRUE(imager.openAndPrepareDrive(fromUtf8(board.devicePath())));
    ASSERT_EQ(imager.diskToADF((folder / "back.adf").wstring(), false, 80, {}), ReadDiskResult::Success);
    EXPECT_EQ(bytesOf(folder / "back.adf"), bytesOf(fixture("dd-random.adf")));
}

TEST_F(DiskJobDialogs, AnIpfWriteThroughTheCapsLibraryEndsWithThePictureOfItsVerifyBox) {
    fakecaps::FakeCapsSession caps;
    ASSERT_TRUE(caps.loaded());
    fakecaps::Image image;
    // Cylinders 0 to 2 with two sides each are six tracks, so the last position expected below is
    // 2 * 2 + 1 = 5.
    image.highestCylinder = 2;
    image.adfPath = fixture("dd-random.adf");
    image.adfOverlap = 1000;
    const fs::path ipf = caps.writeImage(image, "game.ipf");
    board.loadBlank(false);
    // Set explicitly, because the picture at the end depends on this box: without verification it
    // must be the unverified one.
    writeBox(CWriteToDiskPage::VerifyBox).SetValue(false);
    JobWatch watch;
    watch.screenshot = "complete-write-ipf";
    write(0, ipf, watch);
    EXPECT_EQ(watch.titles, std::vector<wxString>{L"Write IPF to Disk"});
    EXPECT_EQ(watch.status, L"Writing IPF file to disk...");
    EXPECT_EQ(watch.position, 5);
    EXPECT_EQ(watch.completions, std::vector<CompletionKind>{CompletionKind::WriteUnverified});
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(DiskJobDialogs, WriteProtectionMissingAndExtendedFilesAndDensityMismatchesGiveTheirBoxes) {
    const fs::path shortAdf = folder / "short.adf";
    {
        // 5632 bytes are one DD track, 11 sectors of 512, so the file holds the first four tracks.
        // That is enough for a DD file and keeps the case short.
        const Bytes whole = bytesOf(fixture("dd-random.adf"));
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete on disk before a job opens it.
        std::ofstream(shortAdf, std::ios::binary).write(reinterpret_cast<const char*>(whole.data()), 4 * 5632);
    }
    const fs::path extended = folder / "extended.adf";
    // The eight letters are the signature by which an extended ADF is told from a plain one; the
    // zero bytes after them just give the file a body.
    std::ofstream(extended, std::ios::binary) << "UAE--ADF" << std::string(600, '\0');
    struct Case {
        const char* name;
        int diskType;
        fs::path file;
        // The state of the disk put into the drive for the case, which is separate from the type
        // chosen in the list.
        bool protectedDisk, hdDisk;
        const wchar_t* caption;
        const wchar_t* text;
    };
    // Each case is built to hit one refusal. In "forced" the list says HD against a DD file, in
    // "detected" the drive's DD disk stands against an HD file. The last case names a file that
    // this test never creates, so the density has to be refused before the file is opened.
    const Case cases[] = {
        {"protected", 1, shortAdf, true, false, L"I/O Error",
         L"An error occured communicating with the Arduino interface:\r\n\r\n"
         L"Unable to write to the disk.  The disk is write protected."},
        {"missing", 1, folder / "missing.adf", false, false, L"Input File Error",
         L"Unable to open the specified file to read from it."},
        {"extended", 1, extended, false, false, L"ADF File Error", L"Extended ADF files are not currently supported."},
        {"forced", 2, shortAdf, false, false, L"ADF File Mismatch",
         L"You have forced the disk to be HD, but a DD ADF file supplied."},
        {"detected", 0, fixture("hd-random.adf"), false, false, L"ADF File Mismatch",
         L"Disk in drive was detected as DD, but an HD ADF file supplied."},
        {"scp on forced HD", 2, folder / "game.scp", false, true, L"Error", L"SCP writing is only supported for DD media."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board.loadBlank(c.hdDisk);
        // Set in each round, since the first case protects the disk and the later ones need it
        // writable.
        board.setWriteProtected(c.protectedDisk);
        // The recorder is shared by the cases, so it is emptied to make the count of one below
        // belong to this case.
        messages.shown.clear();
        JobWatch watch;
        write(c.diskType, c.file, watch);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].caption, c.caption);
        EXPECT_EQ(messages.shown[0].text, c.text);
        EXPECT_EQ(messages.shown[0].icon, MessageIcon::Warning);
        // A refused job must end with its warning alone and show no completion picture.
        EXPECT_TRUE(watch.completions.empty());
    }
}

TEST_F(DiskJobDialogs, AnScpWriteEndsWithThePictureOfItsVerifyBox) {
    Bytes image = bytesOf(fixture("dd-random.scp"));
    image[7] = 7;  // the image ends at track 7: a short write
    const fs::path scp = folder / "game.scp";
    std::ofstream(scp, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), long(image.size()));
    board.loadBlank(false);
    // Verification is on here, unlike in the IPF test, so the two together cover both pictures
    // that the box chooses between.
    writeBox(CWriteToDiskPage::VerifyBox).SetValue(true);
    JobWatch watch;
    watch.screenshot = "complete-write-scp";
    write(1, scp, watch);
    EXPECT_EQ(watch.titles, std::vector<wxString>{L"Write SCP to Disk"});
    EXPECT_EQ(watch.status, L"Writing SCP file to disk...");
    EXPECT_EQ(watch.range, 160);
    // Track 7 is the last in the shortened image, so the bar stops there although its range still
    // covers the whole disk.
    EXPECT_EQ(watch.position, 7);
    EXPECT_EQ(watch.completions, std::vector<CompletionKind>{CompletionKind::WriteVerified});
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(board.lastWrite().command, 'W');
    // Asks the board itself what came last, so the end of the write is confirmed from the drive's
    // side as well as from the progress bar.
    EXPECT_EQ(board.lastWrite().track, 7);
}

}  // namespace
