// The IPF writer on the virtual board with the fake CAPS library: which tracks it writes and
// reports, how every failure ends and what it gives back to the library on the way out, and
// how long it keeps the library.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "FakeCapsSession.h"
#include "base/WideText.h"
#include "imaging/DiskImager.h"
#include "sim/VirtualBoard.h"

namespace Tarvelin {
namespace {

using fakecaps::FakeCapsSession;
using Names = std::vector<std::string>;

const std::string FixtureAdf = std::string(MORVANE_FIXTURES_DIR) + "/dd-random.adf";
// Widens byte by byte, so it gives the right name only for ASCII paths. A UTF-8 sequence of two
// bytes would become two wide characters, which is why the test with a non-ASCII name uses
// fromUtf8 instead.
std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// One call of the progress callback. The equality is needed twice: to find the report at which to
// abort and to compare whole report lists.
struct Report {
    int cylinder;
    DiskSurface side;
    bool operator==(const Report&) const = default;
};

// Cylinder 0, both sides, as AmigaDOS tracks of the fixture, spliced in the gap before sector 0.
fakecaps::Image adfImage(uint32_t lowest = 0, uint32_t highest = 0) {
    // The head range is left at the defaults of fakecaps::Image. The expected calls and reports
    // count on those defaults covering both sides.
    fakecaps::Image image;
    image.lowestCylinder = lowest;
    image.highestCylinder = highest;
    image.adfPath = FixtureAdf;
    image.adfOverlap = 1000;
    return image;
}

// Every track undescribed: the library has no data for any of them.
fakecaps::Image emptyImage(uint32_t lowest, uint32_t highest, uint32_t lowestHead = 0, uint32_t highestHead = 1) {
    fakecaps::Image image;
    image.lowestCylinder = lowest;
    image.highestCylinder = highest;
    image.lowestHead = lowestHead;
    image.highestHead = highestHead;
    return image;
}

// A short double-density track: intervals of 4, 6 and 8 us, with a weak area.
fakecaps::Track weakTrack(uint32_t cylinder, uint32_t head) {
    // The ones stand at cells 0, 3 and 7, and the next group starts at 9, so the intervals are 3,
    // 4 and 2 cells: 6, 8 and 4 us at 2 us a cell. 200 groups of 9 make 1800 cells.
    std::string cells;
    for (int i = 0; i < 200; ++i) cells += "100100010";
    fakecaps::Track t = fakecaps::Track::fromCells(cylinder, head, cells, 100);
    // Each entry costs the writer one CAPSGetInfo call, numbered from 0. WeakAreaFails needs at
    // least this one entry, or there would be no query to fail.
    t.weakAreas = {{500, 40}};
    return t;
}

// The fake library, a virtual board with a blank disk and an imager whose drive is ready. The
// imager goes first, so the library's last release still finds the fake loaded.
class IpfRig {
public:
    // The configuration and the disk are in place before the board starts and the drive is opened,
    // so the opening already meets the firmware and drive of the test case. A constructor cannot
    // return a failure, so each test asserts started before it goes on.
    explicit IpfRig(sim::BoardConfig config = {}, const char* library = MORVANE_FAKE_CAPS) : fake(library) {
        board.setConfig(config);
        board.loadBlank(false);
        // The drive is opened only if the board came up; either failure leaves started false.
        started = board.start() && imager->openAndPrepareDrive(wide(board.devicePath()));
    }

    WriteDiskResult write(const fakecaps::Image& image, bool eraseFirst = false) {
        return writeFile(fake.writeImage(image), eraseFirst);
    }
    WriteDiskResult writeFile(const std::string& path, bool eraseFirst = false) {
        // Each job's reports stand alone, also when a test runs several jobs on one rig. abortAt
        // is not reset here and stays in force for later jobs.
        reports.clear();
        return imager->ipfToDisk(wide(path), EraseFirst{eraseFirst},
                                 [this](int cylinder, DiskSurface side, bool verifyError, CallbackOperation op) {
                                     EXPECT_FALSE(verifyError);
                                     EXPECT_EQ(op, CallbackOperation::WritingCylinder);
                                     reports.push_back({cylinder, side});
                                     // The report is stored before it is compared, so
                                     // reports.back() is the current call and an aborted track
                                     // still appears in the list. The check of abortAt comes first
                                     // because an empty optional must not be dereferenced.
                                     return abortAt && *abortAt == reports.back() ? WriteResponse::Abort
                                                                                  : WriteResponse::Continue;
                                 });
    }
    // The entry points called so far, in order.
    Names calls() const {
        Names names;
        // A line without arguments has no space: find then returns npos and substr takes the whole
        // line.
        for (const std::string& line : fake.log()) names.push_back(line.substr(0, line.find(' ')));
        return names;
    }
    // Covers what a single job takes: tracks, images and image ids. The reference to the library
    // itself is not counted here, since the imager keeps it between jobs; CapsLibrary::userCount()
    // tells about that.
    void expectNothingHeld() const {
        EXPECT_EQ(fake.lockedTracks(), 0);
        EXPECT_EQ(fake.lockedImages(), 0);
        EXPECT_EQ(fake.imagesInUse(), 0);
    }

    // Members are destroyed from the last to the first, so the fake has to stay declared above the
    // board and the imager.
    FakeCapsSession fake;
    sim::VirtualBoard board;
    // Optional so that a test can end the imager early with reset() and look at the library's log
    // afterwards, or start a new one with emplace() on the same board.
    std::optional<DiskImager> imager{std::in_place};
    bool started = false;
    std::vector<Report> reports;
    // Empty means that no report aborts the job.
    std::optional<Report> abortAt;
};

// The calls of an opening that succeeds. CAPSInit is part of it, so the list fits only the first
// job of an imager.
const Names Opened = {"CAPSInit", "CAPSAddImage", "CAPSLockImage", "CAPSLoadImage", "CAPSGetImageInfo"};
// CAPSExit is not among them: it comes when the imager goes, not at the end of a job.
const Names Closed = {"CAPSUnlockImage", "CAPSRemImage"};

// The left list is taken by value and extended, so the constants used as operands stay unchanged
// and sums can be chained.
Names operator+(Names a, const Names& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

using Prepare = std::function<void(fakecaps::Image&, sim::BoardConfig&)>;
using Arm = std::function<void(IpfRig&)>;  // once the rig runs, before the job

// prepare changes the image and the board's configuration before the rig exists; arm needs the
// running rig, for instance to force a result in the fake. Either may be empty. calls is the
// complete expected list in order, and an empty linkResult leaves the link's last result
// unchecked.
struct FailureCase {
    std::string name;
    Prepare prepare;
    Arm arm;
    WriteDiskResult result;
    Names calls;
    std::optional<LinkResult> linkResult;
    friend void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }
};

class IpfFailure : public ::testing::TestWithParam<FailureCase> {};

// Each row gets a rig of its own, so the log starts with this job's CAPSInit and can be compared
// as a whole. A missing, extra or misplaced release fails the row even if the counts in
// expectNothingHeld come out at zero.
TEST_P(IpfFailure, EndsWithItsResultAndGivesBackWhatItTook) {
    const FailureCase& c = GetParam();
    fakecaps::Image image = adfImage();
    sim::BoardConfig config;
    if (c.prepare) c.prepare(image, config);
    IpfRig rig(config);
    ASSERT_TRUE(rig.started);
    if (c.arm) c.arm(rig);
    EXPECT_EQ(rig.write(image), c.result);
    EXPECT_EQ(rig.calls(), c.calls);
    if (c.linkResult) {
        EXPECT_EQ(rig.imager->link().lastResult(), *c.linkResult) << rig.imager->link().lastResultText();
    }
    rig.expectNothingHeld();
}

// calls() drops the arguments, so this pair of names stands for a track of either side, and twice
// the pair for a cylinder.
const Names TrackLower = {"CAPSLockTrack", "CAPSUnlockTrack"};
// Every track of the range is locked, converted and unlocked before the first is written.
const Names BothSides = TrackLower + TrackLower;

INSTANTIATE_TEST_SUITE_P(
    Rows, IpfFailure,
    ::testing::Values(
        FailureCase{"InitFails", {}, [](IpfRig& rig) { rig.fake.forceResult("CAPSInit", 2); },
                    WriteDiskResult::CapsLibraryMissing, {"CAPSInit"}, {}},
        FailureCase{"NoImageId", {}, [](IpfRig& rig) { rig.fake.forceResult("CAPSAddImage", -1); },
                    WriteDiskResult::CapsLibraryMissing, {"CAPSInit", "CAPSAddImage"}, {}},
        FailureCase{"LockImageFails",
                    [](fakecaps::Image& image, sim::BoardConfig&) {
                        // CAPSAddImage has already given an id, so CAPSRemImage must follow; the
                        // image was never locked, so there is no CAPSUnlockImage.
                        image.failures.push_back({"CAPSLockImage", 6, {}, {}, {}});
                    },
                    {}, WriteDiskResult::CapsLibraryMissing,
                    {"CAPSInit", "CAPSAddImage", "CAPSLockImage", "CAPSRemImage"}, {}},
        // Locked but not loaded: removing the image is all that is given back.
        FailureCase{"LoadImageFails",
                    [](fakecaps::Image& image, sim::BoardConfig&) {
                        image.failures.push_back({"CAPSLoadImage", 10, {}, {}, {}});
                    },
                    {}, WriteDiskResult::CapsLibraryMissing,
                    {"CAPSInit", "CAPSAddImage", "CAPSLockImage", "CAPSLoadImage", "CAPSRemImage"}, {}},
        FailureCase{"ImageInfoFails",
                    [](fakecaps::Image& image, sim::BoardConfig&) {
                        // The image is locked and loaded by now, so both closing calls are due.
                        // The result also changes: from here on the file is blamed, not the
                        // library.
                        image.failures.push_back({"CAPSGetImageInfo", 2, {}, {}, {}});
                    },
                    {}, WriteDiskResult::FileOpenError, Opened + Closed, {}},
        FailureCase{"SeekFails",
                    [](fakecaps::Image& image, sim::BoardConfig& config) {
                        // The image moves to cylinder 1 together with the failing seek. Both
                        // tracks have been locked and unlocked by the time the seek fails.
                        image = adfImage(1, 1);
                        config.drive.seekFailCylinder = 1;
                    },
                    {}, WriteDiskResult::CommunicationError, Opened + BothSides + Closed, LinkResult::SeekFailed},
        FailureCase{"Abort", {}, [](IpfRig& rig) { rig.abortAt = Report{0, DiskSurface::Upper}; },
                    WriteDiskResult::Aborted, Opened + BothSides + Closed, {}},
        FailureCase{"LockTrackFails",
                    [](fakecaps::Image& image, sim::BoardConfig&) {
                        // Limited to cylinder 0, head 1: the lower track passes with its full pair
                        // of calls, then the upper lock fails. A track that was not locked is not
                        // unlocked, hence the single CAPSLockTrack before the image is closed.
                        image.failures.push_back({"CAPSLockTrack", 10, 0, 1, {}});
                    },
                    {}, WriteDiskResult::FileOpenError, Opened + TrackLower + Names{"CAPSLockTrack"} + Closed, {}},
        FailureCase{"WeakAreaFails",
                    [](fakecaps::Image& image, sim::BoardConfig&) {
                        image.tracks.push_back(weakTrack(0, 1));
                        // The query for weak area 0 fails while the upper track is locked, so that
                        // track has to be unlocked before the image is.
                        image.failures.push_back({"CAPSGetInfo", 3, 0, 1, 0});
                    },
                    {}, WriteDiskResult::CapsLibraryMissing,
                    Opened + TrackLower + Names{"CAPSLockTrack", "CAPSGetInfo", "CAPSUnlockTrack"} + Closed, {}},
        // The flux erase of a track without data is refused on a protected disk.
        FailureCase{"EmptyTrackEraseFails",
                    [](fakecaps::Image& image, sim::BoardConfig& config) {
                        image = emptyImage(0, 0);
                        // The protection does not stop the drive from being prepared or the image
                        // from being read: all the library calls are made before the erase is
                        // refused.
                        config.drive.writeProtected = true;
                    },
                    {}, WriteDiskResult::CommunicationError, Opened + BothSides + Closed,
                    LinkResult::DiskWriteProtected},
        // Overrun on both tries: the write fails after its one retry.
        FailureCase{"FluxWriteFailsAfterItsRetry",
                    [](fakecaps::Image&, sim::BoardConfig& config) { config.link.writeStatus = 'Z'; }, {},
                    WriteDiskResult::CommunicationError, Opened + BothSides + Closed, LinkResult::SerialOverrun},
        FailureCase{"FluxWriteTimesOut",
                    [](fakecaps::Image&, sim::BoardConfig& config) { config.link.writeStatus = 'X'; }, {},
                    WriteDiskResult::CommunicationError, Opened + BothSides + Closed, LinkResult::WriteTimeout}),
    [](const auto& info) { return info.param.name; });

TEST(IpfLibrary, MissingIsReportedWithoutAReferenceAndTriedAgainByTheNextJob) {
    IpfRig rig;
    ASSERT_TRUE(rig.started);
    // Changed after the rig is built and still effective, because the library is looked up when a
    // job first needs it, not when the imager is made.
    setenv(CapsLibrary::LibraryOverrideVariable, "/nonexistent/libcapsimage.so.5", 1);
    EXPECT_EQ(rig.write(emptyImage(0, 0)), WriteDiskResult::CapsLibraryMissing);
    // A load that fails must leave no reference behind; the second job then loads the library
    // afresh and raises the count to 1.
    EXPECT_EQ(CapsLibrary::userCount(), 0);
    EXPECT_TRUE(rig.reports.empty());

    setenv(CapsLibrary::LibraryOverrideVariable, MORVANE_FAKE_CAPS, 1);
    EXPECT_EQ(rig.write(emptyImage(0, 0)), WriteDiskResult::Success);
    EXPECT_EQ(CapsLibrary::userCount(), 1);
}

TEST(IpfLibrary, PartialLibraryWithoutCAPSInitIsMissing) {
    IpfRig rig({}, MORVANE_FAKE_CAPS_PARTIAL);
    ASSERT_TRUE(rig.started);
    EXPECT_EQ(rig.write(adfImage()), WriteDiskResult::CapsLibraryMissing);
    // The log stays empty because the job ends at the absent CAPSInit, before any other entry
    // point is called.
    EXPECT_TRUE(rig.calls().empty());
    // It stays loaded, and is exited when the imager goes.
    EXPECT_EQ(CapsLibrary::userCount(), 1);
    rig.imager.reset();
    EXPECT_EQ(rig.calls(), Names{"CAPSExit"});
}

// The imager keeps the library from its first IPF job to its end: later jobs neither load nor
// initialise it again, and its destruction exits and unloads it.
TEST(IpfLibrary, HeldByTheImagerUntilItIsDestroyed) {
    IpfRig rig;
    ASSERT_TRUE(rig.started);
    EXPECT_EQ(CapsLibrary::userCount(), 0);
    EXPECT_EQ(rig.write(emptyImage(0, 0)), WriteDiskResult::Success);
    EXPECT_EQ(rig.write(emptyImage(1, 1)), WriteDiskResult::Success);
    // Two jobs, but one CAPSInit; CAPSAddImage runs once for each image.
    EXPECT_EQ(rig.fake.calls("CAPSInit"), 1u);
    EXPECT_EQ(rig.fake.calls("CAPSAddImage"), 2u);
    EXPECT_EQ(CapsLibrary::userCount(), 1);
    EXPECT_EQ(rig.fake.calls("CAPSExit"), 0u);
    rig.imager.reset();
    EXPECT_EQ(rig.fake.calls("CAPSExit"), 1u);
    EXPECT_EQ(CapsLibrary::userCount(), 0);
    // With the library unloaded, its entry points count as missing again.
    EXPECT_EQ(CapsLibrary::missingEntryPoints().size(), 14u);

    // A failed CAPSInit keeps the library loaded without a second attempt.
    rig.imager.emplace();
    ASSERT_TRUE(rig.imager->openAndPrepareDrive(wide(rig.board.devicePath())));
    rig.fake.forceResult("CAPSInit", 2);
    EXPECT_EQ(rig.write(emptyImage(0, 0)), WriteDiskResult::CapsLibraryMissing);
    EXPECT_EQ(rig.write(emptyImage(0, 0)), WriteDiskResult::CapsLibraryMissing);
    // The fake's counts run on across imagers: one CAPSInit from the first and one from the
    // second, although the second ran two jobs. CAPSAddImage stays at the 2 of the earlier jobs,
    // as neither of the last two got that far.
    EXPECT_EQ(rig.fake.calls("CAPSInit"), 2u);
    EXPECT_EQ(rig.fake.calls("CAPSAddImage"), 2u);
}

// dataTrack chooses between an image with flux to write and one whose tracks are only erased.
// libraryLoaded tells whether the job got past the first version check, which comes before the
// library is loaded.
struct GateCase {
    std::string name;
    int major, minor, build;
    bool dataTrack;
    WriteDiskResult result;
    bool libraryLoaded;
    friend void PrintTo(const GateCase& c, std::ostream* out) { *out << c.name; }
};

class IpfFirmware : public ::testing::TestWithParam<GateCase> {};

TEST_P(IpfFirmware, From1918OnTheJobRuns) {
    const GateCase& c = GetParam();
    sim::BoardConfig config;
    config.firmware.major = c.major;
    config.firmware.minor = c.minor;
    config.firmware.build = c.build;
    IpfRig rig(config);
    ASSERT_TRUE(rig.started);
    EXPECT_EQ(rig.write(c.dataTrack ? adfImage() : emptyImage(0, 0)), c.result)
        << rig.imager->link().lastResultText();
    EXPECT_EQ(rig.fake.calls("CAPSInit"), c.libraryLoaded ? 1u : 0u);
    EXPECT_EQ(CapsLibrary::userCount(), c.libraryLoaded ? 1 : 0);
    // Sets the refusal for old firmware apart from other link failures that end in the same job
    // result.
    if (c.result == WriteDiskResult::CommunicationError) {
        EXPECT_EQ(rig.imager->link().lastResult(), LinkResult::OldFirmware);
    }
    rig.expectNothingHeld();
}

// The version counts as a whole, major before minor before build: 1.8 is refused despite its build
// 30, and 2.0 passes with build 0.
INSTANTIATE_TEST_SUITE_P(
    Versions, IpfFirmware,
    ::testing::Values(GateCase{"v1_9_17", 1, 9, 17, true, WriteDiskResult::FirmwareTooOld, false},
                      GateCase{"v1_8", 1, 8, 30, true, WriteDiskResult::FirmwareTooOld, false},
                      GateCase{"v1_9_18", 1, 9, 18, false, WriteDiskResult::Success, true},
                      // Tracks with data need the flux write of 1.9.21: refused once the image
                      // is read, before the first erase.
                      GateCase{"v1_9_18Data", 1, 9, 18, true, WriteDiskResult::CommunicationError, true},
                      GateCase{"v2_0", 2, 0, 0, true, WriteDiskResult::Success, true}),
    [](const auto& info) { return info.param.name; });

TEST(IpfToDisk, ClosedLinkOrNoDiskStopsBeforeTheLibrary) {
    IpfRig rig;
    ASSERT_TRUE(rig.started);
    {
        // An imager that never opened a port, in a block of its own so that it is gone before the
        // next job.
        DiskImager closed;
        EXPECT_EQ(closed.ipfToDisk(wide(rig.fake.writeImage(adfImage())), EraseFirst{false}, {}),
                  WriteDiskResult::CommunicationError);
    }
    rig.board.removeDisk();
    EXPECT_EQ(rig.write(adfImage()), WriteDiskResult::CommunicationError);
    EXPECT_EQ(rig.imager->link().lastResult(), LinkResult::NoDiskInDrive);
    // The log is shared by both imagers, so this speaks for the closed link as well as for the
    // missing disk.
    EXPECT_TRUE(rig.calls().empty());
    EXPECT_EQ(CapsLibrary::userCount(), 0);
}

struct RangeCase {
    std::string name;
    fakecaps::Image image;
    std::vector<Report> reports;
    friend void PrintTo(const RangeCase& c, std::ostream* out) { *out << c.name; }
};

class IpfRange : public ::testing::TestWithParam<RangeCase> {};

// The images hold no track data, so a job only erases, and the reports show just which tracks the
// range selects. A range with nothing to write still ends in success.
TEST_P(IpfRange, WritesTheImagesTracksUpToCylinder81) {
    const RangeCase& c = GetParam();
    IpfRig rig;
    ASSERT_TRUE(rig.started);
    EXPECT_EQ(rig.write(c.image), WriteDiskResult::Success);
    EXPECT_EQ(rig.reports, c.reports);
    rig.expectNothingHeld();
}

constexpr DiskSurface L = DiskSurface::Lower, U = DiskSurface::Upper;

// The range is cut to the drive, not refused: 80 to 83 gives 80 and 81, and heads 0 to 7 give the
// two sides. A range from 10 down to 4 is not turned round; it is empty.
INSTANTIATE_TEST_SUITE_P(
    Images, IpfRange,
    ::testing::Values(RangeCase{"HighestCylinder83", emptyImage(80, 83), {{80, L}, {80, U}, {81, L}, {81, U}}},
                      RangeCase{"LowestCylinder2", emptyImage(2, 3), {{2, L}, {2, U}, {3, L}, {3, U}}},
                      RangeCase{"UpperHeadOnly", emptyImage(5, 6, 1, 1), {{5, U}, {6, U}}},
                      RangeCase{"LowerHeadOnly", emptyImage(5, 6, 0, 0), {{5, L}, {6, L}}},
                      RangeCase{"HeadsBeyondTheDrive", emptyImage(5, 5, 0, 7), {{5, L}, {5, U}}},
                      RangeCase{"NothingBelow82", emptyImage(82, 83), {}},
                      RangeCase{"HighestBelowLowest", emptyImage(10, 4), {}}),
    [](const auto& info) { return info.param.name; });

// Each track is locked, its weak areas asked for one by one, written and unlocked before the
// next. An undescribed track is only erased (and unlocked too), a track with data is written.
TEST(IpfToDisk, EachTrackInTurnWithTheLibrarysArguments) {
    IpfRig rig;
    ASSERT_TRUE(rig.started);
    // The disk starts with data, so that the empty flux of cylinder 1, lower side, proves an
    // erase. On the rig's blank disk that check could pass without one.
    rig.board.loadAdf(FixtureAdf);
    fakecaps::Image image = adfImage(0, 1);
    image.tracks.push_back(fakecaps::Track::unformatted(1, 0));
    fakecaps::Track weak = weakTrack(1, 1);
    weak.weakAreas.push_back({1200, 30});
    image.tracks.push_back(weak);
    EXPECT_EQ(rig.write(image), WriteDiskResult::Success);
    EXPECT_EQ(rig.reports, (std::vector<Report>{{0, L}, {0, U}, {1, L}, {1, U}}));
    const std::vector<std::string> log = rig.fake.log();
    // The last number of each CAPSGetInfo is the index of the weak area: 0 and 1 for the two
    // entries of the track. The tracks without weak areas have no such call.
    const std::vector<std::string> expected = {
        "CAPSLoadImage 0 0x1b04",     "CAPSGetImageInfo 0",      "CAPSLockTrack 0 0 0 0x1b04",
        "CAPSUnlockTrack 0 0 0",      "CAPSLockTrack 0 0 1 0x1b04", "CAPSUnlockTrack 0 0 1",
        "CAPSLockTrack 0 1 0 0x1b04", "CAPSUnlockTrack 0 1 0",   "CAPSLockTrack 0 1 1 0x1b04",
        "CAPSGetInfo 0 1 1 2 0",      "CAPSGetInfo 0 1 1 2 1",   "CAPSUnlockTrack 0 1 1",
        "CAPSUnlockImage 0",          "CAPSRemImage 0"};
    // The first three lines, CAPSInit, CAPSAddImage and CAPSLockImage, are left out; the third
    // carries the path of the image file. The size has to be asserted first, since begin() + 3 is
    // valid only if the log is that long.
    ASSERT_EQ(log.size(), expected.size() + 3);
    EXPECT_EQ(std::vector<std::string>(log.begin() + 3, log.end()), expected);
    EXPECT_TRUE(rig.board.track(1, 0).flux.empty());
    EXPECT_FALSE(rig.board.track(1, 1).flux.empty());
    const sim::WriteRecord last = rig.board.lastWrite();
    EXPECT_EQ(last.command, 'W');
    // Cylinder 1, upper side: 1 * 2 + 1 = 3.
    EXPECT_EQ(last.track, 3);
    // The track's overlap of 100 cells puts the splice inside the track, so the write does not
    // wait for the index.
    EXPECT_FALSE(last.indexAligned);
    rig.expectNothingHeld();
}

// The library opens the file itself: it gets the name as UTF-8 bytes.
TEST(IpfToDisk, TheLibraryGetsTheNameInUtf8) {
    IpfRig rig;
    ASSERT_TRUE(rig.started);
    const std::string name = rig.fake.writeImage(emptyImage(0, 0), "Spiel \xc3\xa4\xe2\x82\xac.ipf");
    const std::wstring wideName = fromUtf8(name);
    // Makes sure that five bytes of UTF-8 became two wide characters. Otherwise a conversion that
    // only widens bytes, and one that narrows them again, could agree on the name without any
    // UTF-8 involved.
    ASSERT_NE(wideName.find(L"\u00e4\u20ac"), std::wstring::npos);
    EXPECT_EQ(rig.imager->ipfToDisk(wideName, EraseFirst{false}, {}), WriteDiskResult::Success);
    EXPECT_EQ(rig.fake.log().at(2), "CAPSLockImage 0 " + name);
}

// What the library gives is read from files it opens itself; files that are no image, or not
// complete, end with the library's refusal; names that are no file are refused before.
TEST(IpfToDisk, FilesThatAreNoImage) {
    IpfRig rig;
    ASSERT_TRUE(rig.started);
    const std::string dir = rig.fake.dir();
    // The temporary streams close at the end of their statements, so the files are complete before
    // the first job reads them.
    std::ofstream(dir + "/adf.ipf", std::ios::binary) << std::ifstream(FixtureAdf, std::ios::binary).rdbuf();
    std::ofstream(dir + "/empty.ipf");
    const std::string whole = adfImage().text();
    std::ofstream(dir + "/cut.ipf", std::ios::binary) << whole.substr(0, whole.size() / 2);
    // Opening a pipe for reading normally blocks until a writer opens it, and there is none here,
    // so it has to be turned away before such an open.
    ASSERT_EQ(mkfifo((dir + "/pipe.ipf").c_str(), 0600), 0);

    struct Case {
        std::string name;
        WriteDiskResult result;
        bool libraryAsked;
    };
    // A missing file still goes to the library, which refuses it. The pipe and the directory,
    // reached as ".", are refused without asking the library.
    for (const Case& c : {Case{"adf.ipf", WriteDiskResult::CapsLibraryMissing, true},
                          Case{"empty.ipf", WriteDiskResult::CapsLibraryMissing, true},
                          Case{"cut.ipf", WriteDiskResult::CapsLibraryMissing, true},
                          Case{"missing.ipf", WriteDiskResult::CapsLibraryMissing, true},
                          Case{"pipe.ipf", WriteDiskResult::FileOpenError, false},
                          Case{".", WriteDiskResult::FileOpenError, false}}) {
        SCOPED_TRACE(c.name);
        // One rig serves all the cases and the fake's count keeps growing, so only the difference
        // belongs to this case.
        const unsigned before = rig.fake.calls("CAPSLockImage");
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(rig.writeFile(dir + "/" + c.name), c.result);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(rig.fake.calls("CAPSLockImage") - before, c.libraryAsked ? 1u : 0u);
        EXPECT_TRUE(rig.reports.empty());
        rig.expectNothingHeld();
    }
}

}  // namespace
}  // namespace Tarvelin
