// The dialog program's disk jobs against the virtual board, without windows: what the user
// is shown from the board's first answer to the job's one message or picture, the questions
// asked and how their answers steer the job, and where Abort stops it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "FakeCapsSession.h"
#include "PortHoldingChild.h"
#include "RecordingJobWindows.h"
#include "base/Gzip.h"
#include "base/WideText.h"
#include "gui/logic/DiskJobRules.h"
#include "gui/logic/FileSaving.h"
#include "gui/logic/ImageFileNames.h"
#include "sim/VirtualBoard.h"
#include "tests/support/AmigaImageWriter.h"

namespace {

using namespace Tarvelin;
using namespace morvane_test;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The folder comes from MORVANE_FIXTURES_DIR, a string the build must define, so the tests do not
// depend on the directory they are run from.
std::string fixture(const char* name) { return std::string(MORVANE_FIXTURES_DIR) + "/" + name; }

// Reads the file whole and unconverted. A file that cannot be opened gives an empty vector rather
// than an error, because the iterator of a failed stream already equals the end iterator.
Bytes bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

class DiskJobs : public ::testing::Test {
protected:
    // Gives each test a folder of its own, so images from one test cannot be mistaken for output
    // of another. mkdtemp writes the final name over the X characters, so the pattern has to be a
    // writable array and not a pointer to a literal.
    void SetUp() override {
        char pattern[] = "/tmp/morvane-gui-jobs-XXXXXX";
        folder = mkdtemp(pattern);
    }
    // The board is stopped before the folder goes. The error_code form of remove_all keeps a
    // failed removal from throwing out of the teardown.
    void TearDown() override {
        board.stop();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // Starts the board with the given settings and points both job pages at its device, whose path
    // is read once the board is up. A test that later assigns a fresh RecordingJobWindows loses
    // these ports and has to set the one it needs again. A failed assertion here returns from
    // start() only; the body of the test goes on.
    void start(const sim::BoardConfig& config = {}) {
        board.setConfig(config);
        std::string error;
        ASSERT_TRUE(board.start(&error)) << error;
        windows.read.port = windows.write.port = fromUtf8(board.devicePath());
    }
    // The fixture's SCP image with its last track moved to 5: a flux write that ends in a second.
    fs::path shortScp() {
        Bytes image = bytesOf(fixture("dd-random.scp"));
        // Byte 7 of an SCP header is the number of the last track. With 5 there, tracks 0 to 5 are
        // in use, which is why the SCP write tests expect a last position of 5. The flux data of
        // the later tracks stays in the file, unused.
        image[7] = 5;
        const fs::path path = folder / "short.scp";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), long(image.size()));
        return path;
    }
    // The first six tracks of a fixture: a write that ends in a second.
    fs::path shortAdf(const char* source = "dd-random.adf") {
        const Bytes whole = bytesOf(fixture(source));
        const fs::path path = folder / "short.adf";
        // A double density track is 11 sectors of 512 bytes, 5632 bytes, so this writes 33792
        // bytes: cylinders 0 to 2, both sides. The source must be at least that long. Each call
        // writes the same short.adf again.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(whole.data()), 6 * 5632);
        return path;
    }
    // Fills in the read page and runs the job on the calling thread, so everything it showed can
    // be checked once this returns. The disk type is 0 for Auto, 1 for DD and 2 for HD. Fields not
    // set here, such as fluxFallback and manyDisks, keep what the test put in them.
    void read(int diskType, const fs::path& file, int formatIndex = 0, int cylinders = 80) {
        windows.read.diskType = diskType;
        windows.read.fileName = file.wstring();
        windows.read.formatIndex = formatIndex;
        windows.read.cylinders = cylinders;
        runReadJob(windows, upgradeNoteShown, abort);
    }
    // Fills in the write page and runs the job to its end, with the disk types of read(). The
    // image kind follows from the extension, compared exactly in lower case; .adf and .adz leave
    // both flags false. What the file holds plays no part here, which lets a test hand over plain
    // text named .scp.
    void write(int diskType, const fs::path& file) {
        windows.write.diskType = diskType;
        windows.write.fileName = file.wstring();
        const std::wstring extension = file.extension().wstring();
        windows.write.isSCP = extension == L".scp";
        windows.write.isIPF = extension == L".ipf";
        runWriteJob(windows, abort);
    }

    fs::path folder;
    sim::VirtualBoard board;
    RecordingJobWindows windows;
    // Shared by all reads of one test, as one run of the program would share it: once a read has
    // shown the firmware note, later reads in that test see the flag set and stay quiet.
    std::atomic<bool> upgradeNoteShown{false};
    AbortRequest abort;
};

TEST_F(DiskJobs, AReadOfAFixtureShowsEveryTrackAndEndsWithTheReadCompletePicture) {
    start();
    ASSERT_TRUE(board.loadScp(fixture("dd-formatted.scp")));
    const fs::path out = folder / "disk.adf";
    read(1, out);
    EXPECT_EQ(windows.statuses, (std::vector<std::wstring>{L"Opening COM port and setting up device...",
                                                           L"Reading DD disk and saving to ADF image file..."}));
    // 80 cylinders with two sides each make a bar of 160 steps.
    EXPECT_EQ(windows.ranges, std::vector<int>{160});
    ASSERT_FALSE(windows.tracks.empty());
    const TrackProgress& first = windows.tracks.front();
    EXPECT_EQ(first.operation, CallbackOperation::PreparingInterface);
    EXPECT_EQ(first.side, DiskSurface::Lower);
    EXPECT_EQ(first.position, 0);
    int lastPosition = 0;
    for (const TrackProgress& track : windows.tracks) {
        // Positions may repeat, since one track can be reported more than once, but they must not
        // go back. Each one is cylinder times two, plus one for the upper side: cylinder 79, upper
        // side, gives 159.
        EXPECT_GE(track.position, lastPosition);
        EXPECT_EQ(track.position, track.cylinder * 2 + (track.side == DiskSurface::Upper ? 1 : 0));
        // Every report of a track has its counts; the one before the first track has none.
        EXPECT_EQ(track.hasSectorCounts, track.operation != CallbackOperation::PreparingInterface);
        lastPosition = track.position;
    }
    EXPECT_EQ(lastPosition, 159);  // one step short of the bar's end
    EXPECT_EQ(windows.tracks.back().totalSectors, 11);
    EXPECT_TRUE(windows.messages.empty());
    EXPECT_TRUE(windows.questions.empty());
    EXPECT_EQ(windows.completions, std::vector<CompletionKind>{CompletionKind::ReadComplete});
    // The whole image is compared byte for byte, so a sector stored in the wrong place fails here
    // even when all counts above were right.
    EXPECT_EQ(bytesOf(out), bytesOf(fixture("dd-formatted.adf")));
}

TEST_F(DiskJobs, AutoAsksTheBoardForTheDensityAndAbortAtTheFirstCallbackShowsNothing) {
    start();
    ASSERT_TRUE(board.loadScp(fixture("hd-random.scp")));
    // The condition holds from the start, so the job is aborted at its first callback. By then the
    // density has been asked for and the bar set, which is as much as this test needs.
    windows.abortWhen = [](const RecordingJobWindows&) { return true; };
    read(0, folder / "disk.adf", 0, 82);
    EXPECT_EQ(windows.statuses, (std::vector<std::wstring>{L"Opening COM port and setting up device...",
                                                           L"Checking disk density...",
                                                           L"Reading HD disk and saving to ADF image file..."}));
    // The range follows the cylinders asked for, 82 times two, and not the usual 80.
    EXPECT_EQ(windows.ranges, std::vector<int>{164});
    EXPECT_TRUE(windows.tracks.empty());  // an aborting callback changes nothing on screen
    EXPECT_TRUE(windows.endedSilently());
    // No track was read before the Abort, so there is nothing to keep and no image may be left
    // behind.
    EXPECT_FALSE(fs::exists(folder / "disk.adf"));
    EXPECT_FALSE(upgradeNoteShown);
}

TEST_F(DiskJobs, TheUpgradeNoteComesBeforeTheFirstReadOfTheRunWithFirmware18Only) {
    sim::BoardConfig config;
    config.firmware.minor = 8;
    start(config);
    // A high density disk is put in on purpose: the read below still announces DD, which shows
    // that the board was not asked for the density.
    board.loadBlank(true);
    // Ends each job at its first callback. The note and the status lines come earlier, so they are
    // still recorded.
    windows.abortWhen = [](const RecordingJobWindows&) { return true; };
    write(0, shortAdf());  // writes never show it
    EXPECT_TRUE(windows.messages.empty());
    read(0, folder / "disk.adf");
    ASSERT_EQ(windows.messages.size(), 1u);
    EXPECT_EQ(windows.messages[0].caption, L"Firmware Upgrade Note");
    // Firmware 1.8 cannot tell the density: "Auto" reads DD without asking.
    EXPECT_EQ(windows.statuses.back(), L"Reading DD disk and saving to ADF image file...");
    // The windows are not replaced between the two reads, so a count that stays at one means that
    // the second read added no note.
    read(0, folder / "disk.adf");
    EXPECT_EQ(windows.messages.size(), 1u);
    EXPECT_TRUE(upgradeNoteShown);
}

// An Abort after some tracks keeps what was read, and the end picture says how much that is
// and where: under the name given where there was no file, beside the old file (which is kept
// whole) where there was one. Told to end meanwhile, the program shows nothing.
TEST_F(DiskJobs, AbortIsHonouredAtTheNextCallbackAndThePictureSaysWhatTheFileHoldsAndWhere) {
    start();
    ASSERT_TRUE(board.loadScp(fixture("dd-random.scp")));
    const fs::path file = folder / "disk.adf";
    const Bytes source = bytesOf(fixture("dd-random.adf"));
    struct Case {
        const char* name;
        bool oldFile;
        // The program was told to end while the job ran. The file checks apply to this case too;
        // only the picture and its note are left out.
        bool ending;
    };
    for (const Case& c : {Case{"no file before", false, false}, Case{"an old file", true, false},
                          Case{"an old file, the program ending", true, true}}) {
        SCOPED_TRACE(c.name);
        // Both possible outputs of the case before are removed. A leftover disk.adf would count as
        // an old file and send the read to the other name.
        for (const fs::path& earlier : {file, folder / "disk.interrupted.adf"}) fs::remove(earlier);
        const std::string oldText = "the user's old image";
        if (c.oldFile) std::ofstream(file, std::ios::binary) << oldText;
        windows = RecordingJobWindows();
        windows.read.port = fromUtf8(board.devicePath());
        windows.ending = c.ending;
        // Becomes true once ten progress reports have been recorded, so the Abort takes effect at
        // the following callback, and that callback must add no eleventh report.
        windows.abortWhen = [](const RecordingJobWindows& seen) { return seen.tracks.size() >= 10; };
        read(1, file);
        EXPECT_EQ(windows.tracksWhenAbortSeen, 10);
        EXPECT_EQ(windows.tracks.size(), 10u);  // nothing more was shown after the Abort
        EXPECT_TRUE(windows.messages.empty());
        // The head shows where reading stopped: further in than cylinder 5 would mean that tracks
        // were still being read after the Abort.
        EXPECT_LE(board.drive().cylinder, 5);
        const fs::path image = c.oldFile ? folder / "disk.interrupted.adf" : file;
        const Bytes kept = bytesOf(image);
        // The kept file must consist of whole tracks, at least one and fewer than the full disk.
        // How many there are is left open, because ten reports need not mean ten finished tracks.
        // The comparison that follows shows that they are the disk's first tracks, in order.
        ASSERT_TRUE(kept.size() % 5632 == 0 && kept.size() >= 5632 && kept.size() < source.size()) << kept.size();
        EXPECT_TRUE(std::equal(kept.begin(), kept.end(), source.begin()));
        if (c.oldFile) {
            EXPECT_EQ(bytesOf(file), Bytes(oldText.begin(), oldText.end()));
        }
        if (c.ending) {
            EXPECT_TRUE(windows.completions.empty());
            continue;
        }
        EXPECT_EQ(windows.completions, std::vector<CompletionKind>{CompletionKind::ReadPartial});
        // The number in the note is worked out from the file itself, so the text has to agree with
        // what was saved: a file of 45056 bytes must be announced as 8 of 160 tracks.
        std::wstring note = L"Aborted: the file holds " + std::to_wstring(kept.size() / 5632) + L" of 160 tracks.\n" +
                            image.wstring();
        if (c.oldFile) note += L"\ndisk.adf is kept as it was.";
        EXPECT_EQ(windows.notes, std::vector<std::wstring>{note});
    }
}

TEST_F(DiskJobs, ATrackThatKeepsFailingAsksAfterTwentyRetriesUntilIgnored) {
    sim::BoardConfig config;
    // The fault sits on cylinder 1, side 0, sector 3. Tracks are counted as cylinder times two
    // plus side, so the checks below look at track 2.
    config.drive.sectors.push_back({1, 0, 3, sim::SectorFault::Kind::Bad, 1});
    start(config);
    ASSERT_TRUE(board.loadScp(fixture("dd-random.scp")));
    // The question is already in the list when the answer is asked for, so a size of one means the
    // first question. That one gets Retry and the next gets Ignore, which ends the job.
    windows.answer = [this](const MessageBoxText&) {
        return windows.questions.size() == 1 ? MessageAnswer::Retry : MessageAnswer::Ignore;
    };
    read(1, folder / "disk.adf");
    ASSERT_EQ(windows.questions.size(), 2u);  // Retry starts a fresh count, which runs out again
    EXPECT_EQ(windows.questions[0].text, readErrorQuestion().text + L"Cylinder 1, Lower side: sector 3 has a bad checksum.");
    // The map shown as the question came has the track's bad sector, though the image does not
    // hold the track yet.
    const auto shownBefore = std::find_if(windows.maps.begin(), windows.maps.end(),
                                          [](const SectorMap& map) { return map.track(2).done; });
    ASSERT_NE(shownBefore, windows.maps.end());
    EXPECT_EQ(shownBefore->state(1, 0, 3), SectorState::BadChecksum);
    // One of the eleven sectors of the track is bad, which leaves ten good.
    EXPECT_EQ(shownBefore->track(2).totals(11).good, 10);
    EXPECT_EQ(windows.questions[0].caption, L"Disk Read Errors");
    EXPECT_EQ(windows.questions[0].buttons, MessageButtons::AbortRetryIgnore);
    EXPECT_EQ(windows.completions, std::vector<CompletionKind>{CompletionKind::ReadPartial});
    EXPECT_TRUE(windows.messages.empty());
}

TEST_F(DiskJobs, WithTheFluxFallbackAnIgnoredTrackIsFilledFromItsFlux) {
    // A sector the board's own read never gets right, but whose flux is clean.
    sim::BoardConfig config;
    config.drive.sectors.push_back({1, 0, 3, sim::SectorFault::Kind::FluxOnly, 0});
    start(config);
    ASSERT_TRUE(board.loadScp(fixture("dd-random.scp")));
    // Ignore is what makes the job turn to the flux. The question still comes once, but the disk
    // ends as complete and not partial, because the sector is recovered afterwards.
    windows.answer = [](const MessageBoxText&) { return MessageAnswer::Ignore; };
    windows.read.fluxFallback = true;
    read(1, folder / "disk.adf");
    EXPECT_EQ(windows.questions.size(), 1u);
    EXPECT_EQ(windows.completions, std::vector<CompletionKind>{CompletionKind::ReadComplete});
    EXPECT_EQ(bytesOf(folder / "disk.adf"), bytesOf(fixture("dd-random.adf")));
    ASSERT_FALSE(windows.maps.empty());
    // The final map records where each sector came from. Without this check, a read in which the
    // board got the sector right by itself would pass the image comparison too.
    EXPECT_EQ(windows.maps.back().track(2).origins[3], SectorOrigin::Flux);
}

// Both sides of the limit: retries 0 to 20 only report, the first call with 21 asks.
TEST(DiskJobsReadCallback, AsksAfterExactlyTwentyRetries) {
    RecordingJobWindows windows;
    windows.answer = [](const MessageBoxText&) { return MessageAnswer::Retry; };
    // The callback is called directly, with no board and no job behind it, so the retry number can
    // be set exactly. One callback object serves all calls, as it would within a job.
    const ReadCallback callback = guiReadCallback(windows);
    for (int retry = 0; retry <= 20; ++retry) {
        EXPECT_EQ(callback(4, DiskSurface::Lower, retry, 10, 1, 11, CallbackOperation::RereadingCylinder),
                  WriteResponse::Continue)
            << retry;
        EXPECT_TRUE(windows.questions.empty()) << "asked at retry " << retry;
    }
    // The user's Retry has to come back to the engine as the Retry response; Continue would let it
    // go on with its own count.
    EXPECT_EQ(callback(4, DiskSurface::Lower, 21, 10, 1, 11, CallbackOperation::RereadingCylinder), WriteResponse::Retry);
    EXPECT_EQ(windows.questions.size(), 1u);
}

TEST_F(DiskJobs, AReadHandsOverItsSectorMapAsEachTrackReachesTheImage) {
    start();
    ASSERT_TRUE(board.loadScp(fixture("dd-badsector.scp")));
    windows.answer = [](const MessageBoxText&) { return MessageAnswer::Ignore; };
    read(1, folder / "disk.adf");
    EXPECT_EQ(windows.completions, std::vector<CompletionKind>{CompletionKind::ReadPartial});
    // The empty map first, then one more track each time, the bad track once more as its
    // question comes (with its failing sector, before it reaches the image), and the whole disk
    // before the picture.
    ASSERT_EQ(windows.maps.size(), 162u);
    for (size_t n = 0; n < windows.maps.size(); ++n) {
        const SectorMap& map = windows.maps[n];
        ASSERT_EQ(map.trackCount(), 160);
        // The bad sector is on cylinder 5, side 0, which is track 10. Map 10 has tracks 0 to 9
        // done. Map 11 comes with the question and already shows track 10, so 11 are done. Map 12
        // comes as that track reaches the image and still has 11, and from there on the count is
        // one behind the index: map 13 has 12.
        const int tracks = n + 1 == windows.maps.size() ? 160 : n <= 11 ? int(n) : int(n) - 1;
        for (int t = 0; t < map.trackCount(); ++t) ASSERT_EQ(map.track(t).done, t < tracks) << n << " " << t;
    }
    EXPECT_EQ(windows.maps[11].state(5, 0, 5), SectorState::BadChecksum);
    const SectorMap& last = windows.maps.back();
    EXPECT_EQ(last.state(5, 0, 5), SectorState::BadChecksum);
    const SectorTotals totals = last.totals();
    // 160 tracks of 11 sectors are 1760, less the one bad sector.
    EXPECT_EQ(totals.good, 1759);
    EXPECT_EQ(totals.bad, 1);

    // A flux capture shows the sectors its flux decodes to, the same map, and its bad sector
    // makes it partial too.
    windows.maps.clear();
    read(1, folder / "disk.scp", 1);
    EXPECT_EQ(windows.completions.back(), CompletionKind::ReadPartial);
    // One fewer than for the ADF read: the empty map and 160 tracks, with no extra map for a
    // question.
    ASSERT_EQ(windows.maps.size(), 161u);
    EXPECT_EQ(windows.maps.back().state(5, 0, 5), SectorState::BadChecksum);
    EXPECT_EQ(windows.maps.back().totals().good, 1759);
}

TEST_F(DiskJobs, PortsThatDoNotOpenAreReportedBeforeAnythingElse) {
    // The board has not been started yet, so this part runs without any device. Only the opening
    // status may appear, and no bar range is set.
    windows.read.port = L"/dev/morvane-no-such-port";
    read(1, folder / "disk.adf");
    EXPECT_EQ(windows.statuses, std::vector<std::wstring>{L"Opening COM port and setting up device..."});
    ASSERT_EQ(windows.messages.size(), 1u);
    EXPECT_EQ(windows.messages[0].caption, L"Error");
    EXPECT_EQ(windows.messages[0].text, L"Unable to open COM port:\r\n\r\nThe specified COM port was not found.");
    EXPECT_TRUE(windows.ranges.empty());

    start();
    // Another process keeps the board's port open for as long as this object lives, so it has to
    // outlast the write below. A port in use has its own report in the windows and is not shown as
    // a message box.
    PortHoldingChild holder(board.devicePath(), true);
    ASSERT_TRUE(holder.ok());
    // The message about the missing port is dropped, so that the empty list checked at the end
    // speaks for the write alone.
    windows.messages.clear();
    write(1, shortAdf());
    EXPECT_EQ(windows.portInUseReports, 1);
    EXPECT_TRUE(windows.messages.empty());
}

// An empty drive is named at once, for every job and disk type, rather than by a read that
// gives up on its first track many seconds later.
TEST_F(DiskJobs, AnEmptyDriveIsNamedBeforeAnyTrackIsTried) {
    sim::BoardConfig config;
    config.drive.noDisk = true;
    start(config);
    // Both source images are made before the cases run, so the folder listing at the end can tell
    // them from anything a job created.
    const fs::path adf = shortAdf(), scp = shortScp();
    const struct {
        const char* name;
        // Each job is a function run inside the loop, after the windows have been replaced. That
        // is why the many disks case sets its flag within its own function: set earlier, it would
        // be lost.
        std::function<void()> job;
    } cases[] = {
        {"ADF read, DD", [&] { read(1, folder / "disk.adf"); }},
        {"ADF read, Auto", [&] { read(0, folder / "disk.adf"); }},
        {"SCP read, HD", [&] { read(2, folder / "disk.scp", 1); }},
        {"many disks", [&] {
             windows.read.manyDisks = true;
             read(1, folder / "any.adf");
         }},
        {"ADF write, DD", [&] { write(1, adf); }},
        {"SCP write, Auto", [&] { write(0, scp); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        windows = RecordingJobWindows();
        windows.read.port = windows.write.port = fromUtf8(board.devicePath());
        const auto began = std::chrono::steady_clock::now();
        c.job();
        // The bound is generous for a job that asks about the disk first, and too short for one
        // that runs through the retries of a track.
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
        ASSERT_EQ(windows.messages.size(), 1u);
        EXPECT_EQ(windows.messages[0].text, L"No disk in drive");
        EXPECT_EQ(windows.messages[0].caption, L"Error");
        EXPECT_TRUE(windows.tracks.empty());
        EXPECT_TRUE(windows.completions.empty());
        EXPECT_TRUE(windows.questions.empty());
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"short.adf", "short.scp"}));  // no image was begun
}

TEST_F(DiskJobs, AReadIntoAFileThatCannotBeCreatedSaysSo) {
    start();
    board.loadBlank(false);
    // The parent folder does not exist, so creating the image fails although port and disk are in
    // order.
    read(1, folder / "no-such-folder" / "disk.adf");
    ASSERT_EQ(windows.messages.size(), 1u);
    EXPECT_EQ(windows.messages[0].text, L"Unable to open the specified file to write to it.");
    EXPECT_EQ(windows.messages[0].caption, L"Output File Error");
    EXPECT_TRUE(windows.completions.empty());
}

TEST_F(DiskJobs, AWriteReadsItsOptionsOnceAndShowsVerifiedOrUnverified) {
    start();
    board.loadBlank(false);
    const fs::path adf = shortAdf();
    write(1, adf);
    // The options are read once for each job, so a change made by the user during a write cannot
    // alter it halfway.
    EXPECT_EQ(windows.optionReads, 1);
    // The bar covers the whole disk even though the image has only six tracks; the write ends at
    // position 5 and the bar stops there.
    EXPECT_EQ(windows.ranges, std::vector<int>{160});
    EXPECT_EQ(windows.statuses.back(), L"Writing ADF file to DD disk...");
    EXPECT_EQ(windows.completions, std::vector<CompletionKind>{CompletionKind::WriteVerified});
    ASSERT_FALSE(windows.tracks.empty());
    EXPECT_FALSE(windows.tracks.front().hasSectorCounts);
    EXPECT_EQ(windows.tracks.back().position, 5);

    // The same windows record the second write as well, so only the last completion is checked for
    // it.
    windows.options.verify = false;
    write(1, adf);
    EXPECT_EQ(windows.completions.back(), CompletionKind::WriteUnverified);
    EXPECT_TRUE(windows.messages.empty());
}

TEST_F(DiskJobs, AVerifyErrorAsksAndIgnoreGivesTheWithErrorsPicture) {
    sim::BoardConfig config;
    // Sector 4 of cylinder 1, side 0, cannot be found when the track is read back, so verifying
    // fails. The question and the closing note both name the track as cylinder 1, Lower side.
    config.drive.sectors.push_back({1, 0, 4, sim::SectorFault::Kind::Missing, 1});
    start(config);
    board.loadBlank(false);
    windows.answer = [](const MessageBoxText&) { return MessageAnswer::Ignore; };
    write(1, shortAdf());
    ASSERT_EQ(windows.questions.size(), 1u);
    EXPECT_EQ(windows.questions[0].text,
              L"Verify error writing track.\r\n\r\nCylinder 1, Lower side does not read back as written.");
    EXPECT_EQ(windows.questions[0].caption, L"Disk Write Error");
    EXPECT_EQ(windows.completions, std::vector<CompletionKind>{CompletionKind::WriteWithErrors});
    EXPECT_EQ(windows.notes, std::vector<std::wstring>{L"Did not verify: cylinder 1, Lower side."});
}

TEST_F(DiskJobs, WriteRefusalsAndFailuresEachGiveTheirOneBox) {
    struct Case {
        const char* name;
        int diskType;
        const char* file;  // "short" for the short DD image, "extended" for an extended ADF
        bool protectedDisk;
        bool hdDisk;
        const wchar_t* caption;
        const wchar_t* text;
        // Tells the two kinds of refusal apart. True means that the job ended before any progress
        // was shown and before the write options were read; false means that at least one progress
        // report came first and the options were read once.
        bool beforeTheEngine;
    };
    const Case cases[] = {
        {"protected", 1, "short", true, false, L"I/O Error",
         L"An error occured communicating with the Arduino interface:\r\n\r\n"
         L"Unable to write to the disk.  The disk is write protected.",
         false},
        {"missing", 1, "missing.adf", false, false, L"Input File Error",
         L"Unable to open the specified file to read from it.", false},
        {"extended", 1, "extended", false, false, L"ADF File Error", L"Extended ADF files are not currently supported.",
         false},
        {"forcedHD", 2, "short", false, false, L"ADF File Mismatch",
         L"You have forced the disk to be HD, but a DD ADF file supplied.", false},
        {"detectedDD", 0, "hd-random.adf", false, false, L"ADF File Mismatch",
         L"Disk in drive was detected as DD, but an HD ADF file supplied.", false},
        {"detectedHD", 0, "short", false, true, L"ADF File Mismatch",
         L"Disk in drive was detected as HD, but a DD ADF file supplied.", false},
        {"scpForcedHD", 2, "game.scp", false, false, L"Error", L"SCP writing is only supported for DD media.", true},
        {"ipfForcedHD", 2, "game.ipf", false, false, L"Error", L"IPF writing is only supported for DD media.", true},
    };
    // Without a library the forced HD case for IPF would end with the message about the missing
    // library instead of the one about DD media. The session has to stay alive for the whole loop.
    fakecaps::FakeCapsSession caps;  // the library an IPF write looks for first
    ASSERT_TRUE(caps.loaded());
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The disk is put in anew for each case, and protection is set each time, also to false,
        // so that the protected case does not carry over into the next one.
        board.loadBlank(c.hdDisk);
        board.setWriteProtected(c.protectedDisk);
        fs::path file;
        // Two names stand for files made here. Other names are looked for among the fixtures
        // first, and one not found there becomes a path in the test folder where nothing is
        // created. That is how the missing file case gets its missing file.
        if (std::string(c.file) == "short") {
            file = shortAdf();
        } else if (std::string(c.file) == "extended") {
            file = folder / "extended.adf";
            // The eight letters at the start mark an extended ADF; the zeros only give the file
            // some length, 608 bytes in all.
            std::ofstream(file, std::ios::binary) << "UAE--ADF" << std::string(600, '\0');
        } else if (fs::exists(fixture(c.file))) {
            file = fixture(c.file);
        } else {
            file = folder / c.file;
        }
        windows = RecordingJobWindows();
        windows.write.port = fromUtf8(board.devicePath());
        write(c.diskType, file);
        ASSERT_EQ(windows.messages.size(), 1u);
        EXPECT_EQ(windows.messages[0].caption, c.caption);
        EXPECT_EQ(windows.messages[0].text, c.text);
        EXPECT_EQ(windows.messages[0].icon, MessageIcon::Warning);
        EXPECT_TRUE(windows.completions.empty());
        EXPECT_EQ(windows.tracks.empty(), c.beforeTheEngine);
        EXPECT_EQ(windows.optionReads, c.beforeTheEngine ? 0 : 1);
    }
}

// ADZ, the read page's third format: the read compresses the disk, a write takes one, and one
// that is no sound gzip image is refused before the port is opened.
TEST_F(DiskJobs, AnAdzIsReadIntoAndWrittenFromAndADamagedOneIsRefusedBeforeThePortOpens) {
    start();
    ASSERT_TRUE(board.loadScp(fixture("dd-formatted.scp")));
    const fs::path adz = folder / "disk.adz";
    read(1, adz, ReadFormatAdz);
    EXPECT_EQ(windows.statuses.back(), L"Reading DD disk and saving to ADZ image file...");
    EXPECT_EQ(windows.completions, std::vector<CompletionKind>{CompletionKind::ReadComplete});
    Bytes image;
    // The limit of 1 << 21 is 2097152 bytes, well above the 901120 bytes of a DD image with 160
    // tracks of 5632.
    ASSERT_EQ(gunzip(bytesOf(adz), 1 << 21, image), GunzipResult::Ok);
    EXPECT_EQ(image, bytesOf(fixture("dd-formatted.adf")));

    board.loadBlank(false);
    windows = RecordingJobWindows();
    windows.write.port = fromUtf8(board.devicePath());
    write(1, adz);
    EXPECT_EQ(windows.completions, std::vector<CompletionKind>{CompletionKind::WriteVerified});
    EXPECT_TRUE(windows.messages.empty());

    // Counted after the good write, so any byte the refused write sends to the board shows up as a
    // difference at the end.
    const size_t sentBefore = board.bytesFromPc().size();
    Bytes packed = bytesOf(adz);
    // A gzip file ends with eight bytes, a checksum and then the unpacked length. Taking off four
    // removes the length alone, so even an image whose compressed data is all there has to be
    // refused.
    packed.resize(packed.size() - 4);
    const fs::path cut = folder / "cut.adz";
    std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(packed.data()), long(packed.size()));
    windows = RecordingJobWindows();
    windows.write.port = fromUtf8(board.devicePath());
    write(1, cut);
    ASSERT_EQ(windows.messages.size(), 1u);
    EXPECT_EQ(windows.messages[0].caption, L"Input File Error");
    EXPECT_EQ(windows.messages[0].text, L"The ADZ file cannot be used:\r\n\r\n" + cut.wstring() +
                                            L" is cut off: it ends inside its compressed data.");
    EXPECT_TRUE(windows.statuses.empty()) << "the port was opened";
    EXPECT_EQ(board.bytesFromPc().size(), sentBefore) << "the board was touched";
}

// "Save the files..." is offered after a read into ADF and into ADZ, not SCP, and saves the
// same files from either image.
TEST_F(DiskJobs, TheFilesOfAReadIntoAdfOrAdzAreOfferedAndSaved) {
    Tarvelin::testing::AmigaImageWriter writer({true, false, false, true, "Offered"});
    // 3000 bytes take up six sectors of 512, so saving the file has to follow several blocks and
    // not just one. The file lies inside a directory, so the folder has to be created as well.
    const Bytes letter(3000, 7);
    writer.addFile(writer.addDirectory(writer.root(), "Work"), "letter", letter);
    start();
    board.loadAdfBytes(writer.image(), false);
    const struct {
        const char* name;
        int format;
        CompletionKind end;
        bool offered;
    } cases[] = {{"disk.adf", 0, CompletionKind::ReadComplete, true},
                 {"disk.adz", ReadFormatAdz, CompletionKind::ReadComplete, true},
                 {"disk.scp", ReadFormatScp, CompletionKind::ScpReadComplete, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        windows = RecordingJobWindows();
        windows.read.port = fromUtf8(board.devicePath());
        // The file extension and the format are given separately to read(); each row of the table
        // has to keep the two in step.
        read(1, folder / c.name, c.format);
        EXPECT_EQ(windows.completions, std::vector<CompletionKind>{c.end});
        if (!c.offered) {
            EXPECT_TRUE(windows.filesOffered.empty());
            continue;
        }
        ASSERT_EQ(windows.filesOffered, std::vector<std::wstring>{(folder / c.name).wstring()});
        // Each image gets a target folder of its own, such as disk.adf.files. With a shared one,
        // the letter saved from the ADF could hide a failure with the ADZ.
        const fs::path files = folder / (std::string(c.name) + ".files");
        const MessageBoxText box = saveFilesOfRead(windows.filesOffered[0], windows.maps.back(), files.wstring());
        EXPECT_EQ(box.caption, L"Files Saved") << box.text;
        EXPECT_EQ(bytesOf(files / "Work" / "letter"), letter);
    }
}

// A disk protected from the start is refused earlier, with an I/O Error box. Here protection
// appears only once the job is under way, and the box has another caption and text.
TEST_F(DiskJobs, ProtectionFirstSeenAtATrackWriteIsAWriteProtectionError) {
    start();
    board.loadBlank(false);
    // The tab is moved after writing was enabled, as the first track is written.
    windows.abortWhen = [this](const RecordingJobWindows& seen) {
        if (!seen.tracks.empty() && seen.tracks.back().operation == CallbackOperation::ReadingFile) {
            sim::DriveFaults faults = board.config().drive;
            faults.writeProtected = true;
            board.setDriveFaults(faults);
        }
        return false;
    };
    write(1, shortAdf());
    ASSERT_EQ(windows.messages.size(), 1u);
    EXPECT_EQ(windows.messages[0].caption, L"Write Protection Error");
    EXPECT_EQ(windows.messages[0].text, L"Unable to write to the disk.  Disk is write protected.");
}

TEST_F(DiskJobs, AnIpfImageIsWrittenAsDoubleDensityWithoutAskingTheBoard) {
    fakecaps::FakeCapsSession caps;
    ASSERT_TRUE(caps.loaded());
    fakecaps::Image image;
    // Cylinders 0 and 1 with two sides are four tracks, so the last position reported below is 3.
    image.highestCylinder = 1;
    image.adfPath = fixture("dd-random.adf");
    image.adfOverlap = 1000;
    const fs::path ipf = caps.writeImage(image, "game.ipf");
    start();
    board.loadBlank(false);
    write(0, ipf);
    // The disk type is Auto, yet no line about checking the density appears between these two.
    EXPECT_EQ(windows.statuses, (std::vector<std::wstring>{L"Opening COM port and setting up device...",
                                                           L"Writing IPF file to disk..."}));
    EXPECT_TRUE(windows.messages.empty());
    EXPECT_EQ(windows.completions, std::vector<CompletionKind>{CompletionKind::WriteVerified});
    EXPECT_EQ(windows.tracks.back().position, 3);

    // Without the library the write ends before the port is opened, naming where it looked.
    setenv(CapsLibrary::LibraryOverrideVariable, (folder / "no-such-library.so").c_str(), 1);
    windows = RecordingJobWindows();
    windows.write.port = fromUtf8(board.devicePath());
    // Taken before the job so that the comparison at the end shows that the board served no
    // command. The empty status list shows the same from the user's side.
    const uint64_t served = board.commandsServed();
    write(0, ipf);
    ASSERT_EQ(windows.messages.size(), 1u);
    EXPECT_EQ(windows.messages[0].caption, L"IPF Error");
    EXPECT_EQ(windows.messages[0].text,
              L"IPF CAPSImg from Software Preservation Society Library is Missing or there was an error with the file"
              L"\r\n\r\nLooked for the file MORVANE_CAPS_LIBRARY names: " + (folder / "no-such-library.so").wstring() + L".");
    EXPECT_TRUE(windows.statuses.empty());
    EXPECT_EQ(board.commandsServed(), served);
}

TEST_F(DiskJobs, AnScpImageIsWrittenWithoutAskingTheBoardAndRefusedOnAnHdDisk) {
    start();
    board.loadBlank(false);
    const fs::path scp = shortScp();
    // Without verifying, nothing is read back, so the write ends with the unverified picture. The
    // verified SCP write has its own test further down.
    windows.options.verify = false;
    write(0, scp);
    EXPECT_EQ(windows.statuses, (std::vector<std::wstring>{L"Opening COM port and setting up device...",
                                                           L"Writing SCP file to disk..."}));
    EXPECT_TRUE(windows.messages.empty());
    EXPECT_EQ(windows.completions, std::vector<CompletionKind>{CompletionKind::WriteUnverified});
    EXPECT_EQ(windows.tracks.back().position, 5);
    EXPECT_EQ(board.lastWrite().command, 'W');

    struct Case {
        const char* name;
        bool hdDisk;
        const char* content;  // nullptr: the short image
        const wchar_t* caption;
        const wchar_t* text;
    };
    // The first row fails because of the disk, with a good image; the second because of the image,
    // with a suitable disk. The text file is still treated as SCP because its name ends in .scp,
    // and is refused only when its content is looked at.
    for (const Case& c : {Case{"hd disk", true, nullptr, L"SCP File Error", L"SCP writing is only supported for DD disks and images."},
                          Case{"no image", false, "not an SCP file at all", L"File Error", L"Unsupported or incompatiable SCP file"}}) {
        SCOPED_TRACE(c.name);
        board.loadBlank(c.hdDisk);
        fs::path file = scp;
        if (c.content) {
            file = folder / "other.scp";
            std::ofstream(file, std::ios::binary) << c.content;
        }
        windows = RecordingJobWindows();
        windows.write.port = fromUtf8(board.devicePath());
        write(0, file);
        ASSERT_EQ(windows.messages.size(), 1u);
        EXPECT_EQ(windows.messages[0].caption, c.caption);
        EXPECT_EQ(windows.messages[0].text, c.text);
    }
}

}  // namespace

// A verified SCP write on a board that stores one byte of a sector otherwise (its checksum
// still good): the question comes for that track, Ignore gives the with-errors picture; a
// board whose first write of the track only is changed verifies after the rewrite. With the
// clean box the tracks are written freshly encoded, and verify just as well.
TEST_F(DiskJobs, AVerifiedScpWriteAsksAboutASectorStoredWithOtherData) {
    struct Case {
        const char* name;
        // How many writes of the track are stored with the changed byte: -1 for all of them, 1 for
        // the first alone. In the last case the rewrite is stored correctly, so the user is asked
        // nothing and the picture says verified.
        int writes;
        bool clean;
        size_t questions;
        CompletionKind completion;
    };
    for (const Case& c : {Case{"every write", -1, false, 1, CompletionKind::WriteWithErrors},
                          Case{"every write, clean", -1, true, 1, CompletionKind::WriteWithErrors},
                          Case{"first write only", 1, false, 0, CompletionKind::WriteVerified}}) {
        SCOPED_TRACE(c.name);
        // The board of the case before is still running, and each case needs a start with its own
        // settings.
        board.stop();
        sim::BoardConfig config;
        // The fault is on cylinder 1, side 0, sector 4. That is track 2, within the six tracks of
        // the short image, so the write does reach it.
        config.drive.stored.push_back({1, 0, 4, sim::StoredFault::Kind::Byte, c.writes});
        ASSERT_TRUE(board.loadAdf(fixture("dd-formatted.adf")));
        // Replaced before start(), which then fills in the ports. In the other order the fresh
        // windows would have no port to open.
        windows = RecordingJobWindows();
        start(config);
        windows.options.verify = true;
        windows.options.clean = c.clean;
        windows.answer = [](const MessageBoxText&) { return MessageAnswer::Ignore; };
        write(0, shortScp());
        EXPECT_EQ(windows.questions.size(), c.questions);
        EXPECT_EQ(windows.completions, std::vector<CompletionKind>{c.completion});
    }
}
