/*
 * Runs diskToADF against a board that serves synthetic tracks, and compares the written file, the
 * callback calls, the seeks and the read count with what each test predicts. A test supplies a
 * function that builds the track for a cylinder, head and read number through trackWith, which can
 * spoil one sector. The fixture's recorder logs each callback call and can answer it, steering the
 * job to skip, retry or abort. The drive must be opened with openAndPrepareDrive before a job can
 * read. Expected files come from expectedAdf, which uses the same pattern numbers as trackWith.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "imaging/DiskImager.h"
#include "tests/imaging/DiskToAdfTestBoard.h"

namespace Tarvelin {
namespace {

using testing::DiskBoard;
using testing::SeekRecord;

DiskSurface sideOf(int head) { return head == 1 ? DiskSurface::Upper : DiskSurface::Lower; }

// The data cleanTrack puts into each sector, in ADF order.
std::vector<uint8_t> expectedAdf(int cylinders, bool hd) {
    const int sectors = hd ? HdSectorsPerTrack : DdSectorsPerTrack;
    std::vector<uint8_t> adf;
    for (int c = 0; c < cylinders; ++c)
        for (int head : {0, 1})
            for (int n = 0; n < sectors; ++n) {
                // Must match the number used in trackWith. The 22 sectors of an HD track stay
                // below the head step of 50, so no two sectors share a number: cylinder 1, head 1,
                // sector 5 gives 155.
                auto data = testing::patternData(c * 100 + head * 50 + n);
                adf.insert(adf.end(), data.begin(), data.end());
            }
    return adf;
}

// A file that cannot be opened gives an empty vector rather than an error, so it shows up as a
// size or content mismatch.
std::vector<uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Builds the track with sector `number` damaged (bad data), left out, or intact.
enum class Damage { None, BadData, Missing };
// A number of -1 matches no sector and so gives an intact track, whatever the damage says. Sectors
// lie back to back from byte 400, and the rest of the track stays 0xAA filler.
std::vector<uint8_t> trackWith(int cylinder, int head, bool hd, int number, Damage damage) {
    const int sectors = hd ? HdSectorsPerTrack : DdSectorsPerTrack;
    std::vector<uint8_t> track(hd ? HdTrackBytes : DdTrackBytes, 0xAA);
    uint8_t previous = 0xAA;
    for (int n = 0; n < sectors; ++n) {
        auto data = testing::patternData(cylinder * 100 + head * 50 + n);
        std::vector<uint8_t> sector(MfmSectorBytes);
        encodeSector(cylinder, sideOf(head), hd, n, data, sector, previous);
        if (n == number && damage == Damage::BadData) sector[600] ^= 0x04;  // data bit: clock rule stays
        // Filler over the whole sector wipes its sync and header, while the sectors after it keep
        // their positions.
        if (n == number && damage == Damage::Missing) std::fill(sector.begin(), sector.end(), 0xAA);
        // The offset is in bits, hence the factors of 8: sector 0 starts at bit 3200.
        testing::placeBits(track, 400 * 8 + size_t(n) * MfmSectorBytes * 8, sector);
    }
    return track;
}

// One callback call. The fields stand in the order of the callback's parameters, which the brace
// initialisation in recorder relies on.
struct Call {
    int cylinder;
    DiskSurface side;
    int retry, found, bad, total;
    CallbackOperation operation;
};

class DiskToAdf : public ::testing::Test {
protected:
    // The process id keeps test processes running at the same time from sharing one file.
    std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("morvane-read-" + std::to_string(::getpid()) + ".adf");
    // Removing a path that does not exist is no error, so tests that leave no file need no special
    // case.
    void TearDown() override { std::filesystem::remove(file); }

    std::vector<Call> calls;
    // Records every call and answers with the function given (Continue when empty).
    ReadCallback recorder(std::function<WriteResponse(const Call&)> answer = {}) {
        // Holds the fixture by pointer and the answer by copy: a temporary answer is fine, but the
        // callback must not outlive the test.
        return [this, answer](int c, DiskSurface s, int r, int f, int b, int t, CallbackOperation o) {
            // Logged before answering, so the answer function is handed the current call as the
            // last entry.
            calls.push_back({c, s, r, f, b, t, o});
            return answer ? answer(calls.back()) : WriteResponse::Continue;
        };
    }
};

TEST_F(DiskToAdf, PerfectDiskReadsOnceEachTrackSideInOrder) {
    DiskBoard board([](int c, int h, int) { return trackWith(c, h, false, -1, Damage::None); });
    DiskImager imager;
    ASSERT_TRUE(imager.openAndPrepareDrive(board.portName()));
    ASSERT_EQ(imager.diskToADF(file.wstring(), false, 3, recorder()), ReadDiskResult::Success);
    EXPECT_EQ(fileBytes(file), expectedAdf(3, false));
    // One preparing call, then one call for each of the 3 x 2 track sides.
    ASSERT_EQ(calls.size(), 1u + 6u);
    EXPECT_EQ(calls[0].operation, CallbackOperation::PreparingInterface);
    for (size_t i = 1; i < calls.size(); ++i) {
        // Call 1 is cylinder 0 lower, call 2 cylinder 0 upper, call 3 cylinder 1 lower, so odd
        // indexes are the lower side.
        EXPECT_EQ(calls[i].cylinder, int(i - 1) / 2);
        EXPECT_EQ(calls[i].side, (i % 2) ? DiskSurface::Lower : DiskSurface::Upper);
        EXPECT_EQ(calls[i].retry, 0);
        EXPECT_EQ(calls[i].total, 11);
        EXPECT_EQ(calls[i].operation, CallbackOperation::ReadingCylinder);
    }
    EXPECT_EQ(board.reads(), 6);
}

TEST_F(DiskToAdf, HighDensityDiskGivesTwentyTwoSectorsATrack) {
    // The last argument makes the board answer the density question as HD. It does not change the
    // tracks, so trackWith has to be asked for HD as well.
    DiskBoard board([](int c, int h, int) { return trackWith(c, h, true, -1, Damage::None); }, true);
    DiskImager imager;
    ASSERT_TRUE(imager.openAndPrepareDrive(board.portName()));
    bool hd = false;
    ASSERT_EQ(imager.detectDiskDensity(hd), 0);
    EXPECT_TRUE(hd);
    ASSERT_EQ(imager.diskToADF(file.wstring(), true, 2, recorder()), ReadDiskResult::Success);
    EXPECT_EQ(fileBytes(file), expectedAdf(2, true));
    EXPECT_EQ(calls.back().total, 22);
}

TEST_F(DiskToAdf, BadSectorIsRetriedWithTheHeadReseatedThenAcceptedOnSkip) {
    // The damage is there on every read of this track side, so no retry can succeed and only Skip
    // ends it.
    DiskBoard board([](int c, int h, int) { return trackWith(c, h, false, c == 1 && h == 0 ? 5 : -1, Damage::BadData); });
    DiskImager imager;
    ASSERT_TRUE(imager.openAndPrepareDrive(board.portName()));
    auto answer = [](const Call& call) {
        // The callback comes before each read, so Skip at retry 13 governs the fourteenth read.
        return call.cylinder == 1 && call.retry == 13 ? WriteResponse::Skip : WriteResponse::Continue;
    };
    ASSERT_EQ(imager.diskToADF(file.wstring(), false, 2, recorder(answer)), ReadDiskResult::PartialSuccess);

    std::vector<Call> track;
    for (auto& c : calls)
        if (c.cylinder == 1 && c.side == DiskSurface::Lower) track.push_back(c);
    // Retries 0 to 13; the call at 13 answers Skip and the read after it accepts the bad copy.
    ASSERT_EQ(track.size(), 14u);
    for (int r = 0; r < 14; ++r) {
        EXPECT_EQ(track[size_t(r)].retry, r);
        EXPECT_EQ(track[size_t(r)].operation, r == 0 ? CallbackOperation::ReadingCylinder : CallbackOperation::RereadingCylinder);
        // The counts describe earlier reads: nothing before the first, then 10 good sectors and 1
        // bad one.
        EXPECT_EQ(track[size_t(r)].found, r == 0 ? 0 : 10);
        EXPECT_EQ(track[size_t(r)].bad, r == 0 ? 0 : 1);
    }

    // Before the 6th and 12th read: away 30 cylinders with seek mode 0, and back.
    auto seeks = board.seeks();
    std::vector<std::pair<int, int>> got;
    for (auto& s : seeks) got.push_back({s.cylinder, s.seekMode});
    // Changing sides needs no seek, so each cylinder appears once apart from the detours. From
    // cylinder 1 a detour goes to 1 + 30 = 31.
    std::vector<std::pair<int, int>> want = {{0, 1}, {1, 1}, {31, 0}, {1, 1}, {31, 0}, {1, 1}};
    EXPECT_EQ(got, want);

    // The accepted copy's data goes into the file as decoded, everything else is exact.
    auto adf = fileBytes(file);
    auto expected = expectedAdf(2, false);
    ASSERT_EQ(adf.size(), expected.size());
    // Cylinder 1, lower side, sector 5 is sector 27 of the file, at byte 13824.
    size_t sector5 = ((1 * 2 + 0) * 11 + 5) * 512;
    EXPECT_NE(std::vector<uint8_t>(adf.begin() + long(sector5), adf.begin() + long(sector5) + 512),
              std::vector<uint8_t>(expected.begin() + long(sector5), expected.begin() + long(sector5) + 512));
    // Cutting the same 512 bytes from both sides lets the rest be compared exactly.
    adf.erase(adf.begin() + long(sector5), adf.begin() + long(sector5) + 512);
    expected.erase(expected.begin() + long(sector5), expected.begin() + long(sector5) + 512);
    EXPECT_EQ(adf, expected);
}

TEST_F(DiskToAdf, HeadMovesOutwardsFromTheUpperCylinders) {
    DiskBoard board([](int c, int h, int read) {
        // Reads 0 to 5 of both sides of cylinder 45 are bad, enough to reach the detour before the
        // sixth read. The seventh read is intact, so the job still ends in Success.
        return trackWith(c, h, false, c == 45 && read < 6 ? 0 : -1, Damage::BadData);
    });
    DiskImager imager;
    ASSERT_TRUE(imager.openAndPrepareDrive(board.portName()));
    // Start the read on cylinder 45 by reading 46 cylinders with the first 45 answered at once.
    ASSERT_EQ(imager.diskToADF(file.wstring(), false, 46, recorder()), ReadDiskResult::Success);
    bool sawOutward = false;
    auto seeks = board.seeks();
    // Adding 1 to i instead of subtracting from the unsigned size keeps an empty list from
    // wrapping. The detour sought is 45 - 30 = 15.
    for (size_t i = 0; i + 1 < seeks.size(); ++i)
        if (seeks[i].cylinder == 15 && seeks[i].seekMode == 0 && seeks[i + 1].cylinder == 45) sawOutward = true;
    EXPECT_TRUE(sawOutward);
}

TEST_F(DiskToAdf, MissingSectorBecomesZerosOnTheSecondSkip) {
    DiskBoard board([](int c, int h, int) { return trackWith(c, h, false, c == 0 && h == 1 ? 7 : -1, Damage::Missing); });
    DiskImager imager;
    ASSERT_TRUE(imager.openAndPrepareDrive(board.portName()));
    int skips = 0;
    auto answer = [&skips](const Call& call) {
        // Retry 2 comes round twice because the count starts over after a Skip: 0, 1, 2, then 1,
        // 2.
        if (call.side == DiskSurface::Upper && call.retry == 2 && call.operation == CallbackOperation::RereadingCylinder) {
            ++skips;
            return WriteResponse::Skip;
        }
        return WriteResponse::Continue;
    };
    ASSERT_EQ(imager.diskToADF(file.wstring(), false, 1, recorder(answer)), ReadDiskResult::PartialSuccess);
    EXPECT_EQ(skips, 2) << "the first Skip changes nothing for a sector never found";
    auto adf = fileBytes(file);
    auto expected = expectedAdf(1, false);
    // The gap follows the 11 lower-side sectors and 7 upper ones, so it covers bytes 9216 to 9727.
    std::fill(expected.begin() + (11 + 7) * 512, expected.begin() + (11 + 8) * 512, 0);
    EXPECT_EQ(adf, expected);
}

TEST_F(DiskToAdf, FlakySectorIsReadCleanlyByARetry) {
    DiskBoard board([](int c, int h, int read) { return trackWith(c, h, false, read < 3 ? 4 : -1, Damage::BadData); });
    DiskImager imager;
    ASSERT_TRUE(imager.openAndPrepareDrive(board.portName()));
    ASSERT_EQ(imager.diskToADF(file.wstring(), false, 1, recorder()), ReadDiskResult::Success);
    EXPECT_EQ(fileBytes(file), expectedAdf(1, false));
    // Three bad reads and a good fourth on each of the two sides.
    EXPECT_EQ(board.reads(), 8);
}

TEST_F(DiskToAdf, RetryRestartsTheCount) {
    // Reads 0 to 3 are bad and the fifth is good, so the second time the count reaches 2 a clean
    // read follows and the list ends.
    DiskBoard board([](int c, int h, int read) { return trackWith(c, h, false, read < 4 ? 4 : -1, Damage::BadData); });
    DiskImager imager;
    ASSERT_TRUE(imager.openAndPrepareDrive(board.portName()));
    auto answer = [](const Call& call) { return call.retry == 2 ? WriteResponse::Retry : WriteResponse::Continue; };
    ASSERT_EQ(imager.diskToADF(file.wstring(), false, 1, recorder(answer)), ReadDiskResult::Success);
    // Calls of the lower side: retry 0, 1, 2 (Retry), then 1 after the read, ...
    std::vector<int> retries;
    // Index 0 is the preparing call, and the first upper-side call ends the loop.
    for (size_t i = 1; i < calls.size() && calls[i].side == DiskSurface::Lower; ++i) retries.push_back(calls[i].retry);
    EXPECT_EQ(retries, (std::vector<int>{0, 1, 2, 1, 2}));
}

TEST_F(DiskToAdf, AbortKeepsTheTracksReadSoFar) {
    DiskBoard board([](int c, int h, int) { return trackWith(c, h, false, c == 2 && h == 1 ? 1 : -1, Damage::BadData); });
    DiskImager imager;
    ASSERT_TRUE(imager.openAndPrepareDrive(board.portName()));
    // Only the upper side of cylinder 2 ever reaches a third retry, so the job stops there.
    auto answer = [](const Call& call) { return call.retry == 3 ? WriteResponse::Abort : WriteResponse::Continue; };
    ASSERT_EQ(imager.diskToADF(file.wstring(), false, 4, recorder(answer)), ReadDiskResult::Aborted);
    auto expected = expectedAdf(3, false);
    // Five whole tracks come before the aborted one: both sides of cylinders 0 and 1, and the
    // lower side of 2. Nothing of the sixth is written, not even its good sectors.
    expected.resize(5 * 11 * 512);
    EXPECT_EQ(fileBytes(file), expected);
}

TEST_F(DiskToAdf, WithoutACallbackAStubbornTrackEndsAfterTheConsolesLimit) {
    DiskBoard board([](int c, int h, int) {
        // The damage differs by side so one job covers both endings: the lower side has a bad copy
        // to accept, the upper never offers sector 9 at all.
        return trackWith(c, h, false, h == 0 ? 3 : 9, h == 0 ? Damage::BadData : Damage::Missing);
    });
    DiskImager imager;
    ASSERT_TRUE(imager.openAndPrepareDrive(board.portName()));
    ASSERT_EQ(imager.diskToADF(file.wstring(), false, 1, ReadCallback{}), ReadDiskResult::PartialSuccess);
    // Bad copy: retries 0 to 20, then Skip and the read that accepts it. Missing: the same
    // 22 reads, retries 1 to 20 again, then the second Skip fills the gap before its read.
    EXPECT_EQ(board.reads(), 22 + 22 + 20 + 1);
    auto adf = fileBytes(file);
    ASSERT_EQ(adf.size(), 2u * 11 * 512);
    EXPECT_EQ(std::vector<uint8_t>(adf.begin() + (11 + 9) * 512, adf.begin() + (11 + 10) * 512),
              std::vector<uint8_t>(512, 0));
}

TEST_F(DiskToAdf, JobsThatCannotStartLeaveNoFile) {
    DiskImager closed;
    // A closed link is refused before any callback is made.
    EXPECT_EQ(closed.diskToADF(file.wstring(), false, 80, recorder()), ReadDiskResult::CommunicationError);
    EXPECT_TRUE(calls.empty());

    DiskBoard board([](int c, int h, int) { return trackWith(c, h, false, -1, Damage::None); });
    DiskImager imager;
    ASSERT_TRUE(imager.openAndPrepareDrive(board.portName()));
    // 83 is one more than the largest count a job here completes, which is 82.
    EXPECT_EQ(imager.diskToADF(file.wstring(), false, 83, recorder()), ReadDiskResult::CommunicationError);
    // Answers Abort to the very first call, the preparing one, so no track is read.
    EXPECT_EQ(imager.diskToADF(file.wstring(), false, 80, recorder([](const Call&) { return WriteResponse::Abort; })),
              ReadDiskResult::Aborted);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(board.reads(), 0);
    EXPECT_EQ(imager.diskToADF(L"/nonexistent-dir/x.adf", false, 80, recorder()), ReadDiskResult::FileCreateError);
}

TEST_F(DiskToAdf, DiskRemovedDuringAHighDensityReadIsACommunicationError) {
    DiskBoard board([](int c, int h, int) { return trackWith(c, h, true, -1, Damage::None); }, true);
    // Cylinder 0 takes two reads and the lower side of cylinder 1 the third, so the upper side of
    // cylinder 1 meets silence.
    board.removeDiskAfter(3);
    DiskImager imager;
    ASSERT_TRUE(imager.openAndPrepareDrive(board.portName()));
    ASSERT_EQ(imager.diskToADF(file.wstring(), true, 80, recorder()), ReadDiskResult::CommunicationError);
    EXPECT_EQ(imager.link().lastResult(), LinkResult::NoDiskInDrive);
    // The three tracks read before the disk went missing stay in the file.
    EXPECT_EQ(fileBytes(file).size(), 3u * 22 * 512);
}

TEST_F(DiskToAdf, EightyTwoCylindersFillTheLongerImage) {
    DiskBoard board([](int c, int h, int) { return trackWith(c, h, false, -1, Damage::None); });
    DiskImager imager;
    ASSERT_TRUE(imager.openAndPrepareDrive(board.portName()));
    ASSERT_EQ(imager.diskToADF(file.wstring(), false, 82, ReadCallback{}), ReadDiskResult::Success);
    // 82 x 2 x 11 x 512 bytes; 80 cylinders would give 901120.
    EXPECT_EQ(std::filesystem::file_size(file), 923648u);
}

TEST_F(DiskToAdf, AnOldFileIsReplacedOnlyOnceATrackWasRead) {
    const std::vector<uint8_t> old(777, 0x5A);
    // The temporary stream closes at the end of the statement, so the bytes are written before the
    // job starts. A length of 777 cannot be mistaken for an image, whose DD tracks are 5632 bytes
    // each.
    auto writeOld = [&] { std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(old.data()), 777); };
    DiskBoard board([](int c, int h, int) { return trackWith(c, h, false, c == 1 && h == 0 ? 2 : -1, Damage::BadData); });
    DiskImager imager;
    ASSERT_TRUE(imager.openAndPrepareDrive(board.portName()));

    // Abort before the first read: nothing to put in the old file's place.
    writeOld();
    auto abortFirst = [](const Call& call) {
        return call.operation == CallbackOperation::ReadingCylinder ? WriteResponse::Abort : WriteResponse::Continue;
    };
    // Starts at -1 so that the 0 checked below must have been written by the job.
    ReadCoverage coverage{-1, -1};
    EXPECT_EQ(imager.diskToADF(file.wstring(), false, 3, recorder(abortFirst), &coverage), ReadDiskResult::Aborted);
    EXPECT_EQ(fileBytes(file), old);
    EXPECT_EQ(coverage.tracksRead, 0);
    EXPECT_EQ(coverage.tracksWanted, 6);

    // Abort on the third track: the two tracks read take its place.
    auto abortThird = [](const Call& call) {
        return call.cylinder == 1 && call.retry == 3 ? WriteResponse::Abort : WriteResponse::Continue;
    };
    EXPECT_EQ(imager.diskToADF(file.wstring(), false, 3, recorder(abortThird), &coverage), ReadDiskResult::Aborted);
    // The aborted track is the lower side of cylinder 1, so the new file holds cylinder 0 alone.
    auto expected = expectedAdf(1, false);
    EXPECT_EQ(fileBytes(file), expected);
    EXPECT_EQ(coverage.tracksRead, 2);

    // The density command refused: the old file stays too.
    writeOld();
    board.refuseDensity();
    // A refused density command also ends in Aborted, although the recorder answers Continue
    // throughout.
    EXPECT_EQ(imager.diskToADF(file.wstring(), false, 3, recorder(), &coverage), ReadDiskResult::Aborted);
    EXPECT_EQ(fileBytes(file), old);
    // A running total over the three jobs: 0, then 1 + 1 + 3 for the two good tracks and the
    // damaged one, then 0.
    EXPECT_EQ(board.reads(), 5);
}

TEST_F(DiskToAdf, ADirectoryCannotBeTheOutputFile) {
    DiskBoard board([](int c, int h, int) { return trackWith(c, h, false, -1, Damage::None); });
    DiskImager imager;
    ASSERT_TRUE(imager.openAndPrepareDrive(board.portName()));
    // Takes the output path before the job starts, so the refusal has to come before any track is
    // read.
    std::filesystem::create_directory(file);
    EXPECT_EQ(imager.diskToADF(file.wstring(), false, 1, recorder()), ReadDiskResult::FileCreateError);
    EXPECT_TRUE(std::filesystem::is_directory(file));
    EXPECT_EQ(board.reads(), 0);
    // This removes only an empty directory and throws otherwise, so it also shows that the job
    // left nothing inside.
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace Tarvelin
