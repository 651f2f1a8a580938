// The ADF writer against the virtual board: fixture images written with verification, the
// disk saved as SCP and read back must give the same ADF; verification failures and the
// write protection seen at the track write.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/DiskImager.h"
#include "sim/VirtualBoard.h"

namespace Tarvelin {
namespace {

using Bytes = std::vector<uint8_t>;

std::string fixture(const char* name) { return std::string(MORVANE_FIXTURES_DIR) + "/" + name; }
// Widens byte by byte, which is enough for the plain ASCII paths used here.
std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// A file that cannot be opened gives an empty vector, which the size comparison in the round trip
// then reports.
Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// mkstemp reserves a unique name but cannot add an extension here, so its file is removed and only
// the name is used. Nothing exists at the returned path until the test creates it, and the test
// deletes it afterwards.
std::string tempPath(const char* suffix) {
    char name[] = "/tmp/morvane-write-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    std::remove(name);
    return std::string(name) + suffix;
}

// The board is declared before the imager, so the imager is destroyed first and its link goes away
// while the board still exists. Faults belong in the config passed in, or are set later through
// setDriveFaults.
struct SimDrive {
    explicit SimDrive(sim::BoardConfig config = {}) : board(config) {}
    // The order matters: the device path is asked for only after the board has started, and a
    // failed start skips the imager.
    bool open() { return board.start() && imager.openAndPrepareDrive(wide(board.devicePath())); }
    sim::VirtualBoard board;
    DiskImager imager;
};

struct Call {
    int cylinder;
    DiskSurface side;
    bool verifyError;
    CallbackOperation operation;
};

struct RoundTripCase {
    std::string name;
    const char* adf;
    bool hd;
    bool indexAlign;
};

class AdfToDiskRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Writes a fixture to a blank disk, saves that disk as SCP, loads it into a second board and reads
// it back as an ADF. The second drive shares nothing with the first except the SCP file, so equal
// bytes mean that the data really reached the simulated disk.
TEST_P(AdfToDiskRoundTrip, WrittenDiskReadsBackAsTheSameAdf) {
    const RoundTripCase& c = GetParam();
    const std::string scp = tempPath(".scp");
    const std::string adf = tempPath(".adf");
    {
        SimDrive drive;
        drive.board.loadBlank(c.hd);
        ASSERT_TRUE(drive.open());
        int verifyQuestions = 0;
        const WriteDiskResult result = drive.imager.adfToDisk(
            wide(fixture(c.adf)), c.hd, Verify{true}, Precomp{true}, EraseFirst{false}, IndexAlign{c.indexAlign},
            [&](int, DiskSurface, bool verifyError, CallbackOperation) {
                // Adds one for each call that reports a verify error. The answer is Continue
                // either way, so a question would show in this count rather than stop the write.
                verifyQuestions += verifyError;
                return WriteResponse::Continue;
            });
        ASSERT_EQ(result, WriteDiskResult::Success) << drive.imager.link().lastResultText();
        EXPECT_EQ(verifyQuestions, 0);
        const sim::WriteRecord last = drive.board.lastWrite();
        // HD tracks go out with the command '>' and DD tracks with '}', which is the one that
        // carries precompensation marks.
        EXPECT_EQ(last.command, c.hd ? '>' : '}');
        // The last track is on cylinder 79, where precompensation is on.
        if (!c.hd) {
            EXPECT_GT(last.earlyMarks + last.lateMarks, 0);
        }
        EXPECT_EQ(last.indexAligned, c.indexAlign);
        // Saved inside the scope, because the written disk disappears with the drive.
        ASSERT_TRUE(drive.board.saveScp(scp));
    }
    SimDrive reader;
    ASSERT_TRUE(reader.board.loadScp(scp));
    ASSERT_TRUE(reader.open());
    EXPECT_EQ(reader.imager.diskToADF(wide(adf), c.hd, 80, {}), ReadDiskResult::Success);
    const Bytes expected = readFile(fixture(c.adf));
    const Bytes got = readFile(adf);
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "the read-back ADF differs from " << c.adf;
    std::remove(scp.c_str());
    std::remove(adf.c_str());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, AdfToDiskRoundTrip,
                         ::testing::Values(RoundTripCase{"ddRandomAligned", "dd-random.adf", false, true},
                                           RoundTripCase{"ddRandomUnaligned", "dd-random.adf", false, false},
                                           RoundTripCase{"ddFormattedAligned", "dd-formatted.adf", false, true},
                                           RoundTripCase{"hdRandomAligned", "hd-random.adf", true, true},
                                           // 25598 bytes, 204.8 ms: the write runs over its own lead-in.
                                           RoundTripCase{"hdRandomUnaligned", "hd-random.adf", true, false}),
                         [](const auto& info) { return info.param.name; });

// Three cylinders of the random fixture: enough for a track in the middle to fail.
std::string shortAdf() {
    const Bytes whole = readFile(fixture("dd-random.adf"));
    const std::string path = tempPath(".adf");
    // Six tracks of 11 * 512 = 5632 bytes make 33792 bytes, two sides on each of three cylinders.
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // its path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(whole.data()), 6 * 5632);
    return path;
}

struct NeverVerifiesCase {
    std::string name;
    bool wrongData;  // the read-back holds other data with good checksums, else one sector is missing
    int reverifiesPerAttempt;  // a missing sector is read for ten times; a wrong one is complete at once
};

// Track 1 lower of another disk: good sectors with the right headers but other data.
sim::Track otherDataTrack() {
    sim::VirtualBoard other;
    Bytes data(6 * 5632);
    // A fixed byte pattern (3, 10, 17 and so on, wrapping at 256) that differs from the random
    // fixture while still encoding into sectors with good checksums.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
    other.loadAdfBytes(data, false);
    // Taken from the same cylinder and side that it will replace, so the sector headers fit and
    // only the data is wrong. It is returned by value and outlives the local board.
    return other.track(1, 0);
}

class AdfToDiskNeverVerifies : public ::testing::TestWithParam<NeverVerifiesCase> {};

TEST_P(AdfToDiskNeverVerifies, AsksAfterFiveAttempts) {
    sim::BoardConfig config;
    // The fault is on cylinder 1, side 0, sector 4. It has to be in the config before the drive is
    // built from it. The wrong data case leaves the drive without faults and swaps the track in
    // the callback instead.
    if (!GetParam().wrongData) config.drive.sectors.push_back({1, 0, 4, sim::SectorFault::Kind::Missing, 1});
    SimDrive drive(config);
    const sim::Track substitute = otherDataTrack();
    drive.board.loadBlank(false);
    ASSERT_TRUE(drive.open());
    const std::string adf = shortAdf();
    std::vector<Call> calls;
    int questions = 0;
    const WriteDiskResult result = drive.imager.adfToDisk(
        wide(adf), false, Verify{true}, Precomp{true}, EraseFirst{false}, IndexAlign{true},
        [&](int c, DiskSurface s, bool verifyError, CallbackOperation op) {
            // Records each call before answering it, so the counts below cover both series of
            // attempts.
            calls.push_back({c, s, verifyError, op});
            // Every fresh write is read back as the other disk's track.
            if (GetParam().wrongData && op == CallbackOperation::VerifyingCylinder && c == 1 && s == DiskSurface::Lower)
                drive.board.setTrack(1, 0, substitute);
            if (!verifyError) return WriteResponse::Continue;
            // The first question starts a new series; the second skips the track.
            return ++questions == 1 ? WriteResponse::Retry : WriteResponse::Skip;
        });
    EXPECT_EQ(result, WriteDiskResult::VerifyErrors);
    EXPECT_EQ(questions, 2);
    int writes = 0, rewrites = 0, verifies = 0, reverifies = 0;
    for (const Call& call : calls) {
        // Only the failing track is counted; the others verify normally and would blur the
        // numbers.
        if (call.cylinder != 1 || call.side != DiskSurface::Lower) continue;
        writes += call.operation == CallbackOperation::WritingCylinder;
        rewrites += call.operation == CallbackOperation::RewritingCylinder;
        verifies += call.operation == CallbackOperation::VerifyingCylinder;
        // A call that asks about a verify error is a question and not another read, so it is left
        // out.
        reverifies += call.operation == CallbackOperation::ReverifyingCylinder && !call.verifyError;
    }
    // Two series of five attempts, each verified with ten reads.
    EXPECT_EQ(writes, 2);
    // Each series is one write followed by four rewrites, so the Retry answer gives 2 writes and 2
    // * 4 = 8 rewrites, ten attempts in all.
    EXPECT_EQ(rewrites, 8);
    EXPECT_EQ(verifies, 10);
    // With a missing sector this is 10 * 10 = 100 repeated reads. With wrong data it is 0: all
    // sectors are found at the first read, so reading again would not help.
    EXPECT_EQ(reverifies, 10 * GetParam().reverifiesPerAttempt);
    // The tracks after the bad one are still written.
    EXPECT_EQ(calls.back().cylinder, 2);
    // The short file ends with cylinder 2, upper side. Skip gives up one track, not the rest of
    // the disk.
    EXPECT_EQ(calls.back().side, DiskSurface::Upper);
    std::remove(adf.c_str());
}

INSTANTIATE_TEST_SUITE_P(SectorFaults, AdfToDiskNeverVerifies,
                         ::testing::Values(NeverVerifiesCase{"wrongData", true, 0},
                                           NeverVerifiesCase{"missing", false, 10}),
                         [](const auto& info) { return info.param.name; });

TEST(AdfToDiskSim, NoCallbackAcceptsAnUnverifiedTrackSilently) {
    sim::BoardConfig config;
    config.drive.sectors.push_back({0, 1, 2, sim::SectorFault::Kind::Bad, 1});
    SimDrive drive(config);
    drive.board.loadBlank(false);
    ASSERT_TRUE(drive.open());
    const std::string adf = shortAdf();
    // With an empty callback there is nobody to ask, so the bad track is accepted and the result
    // is Success. With a callback that answers Skip, as in the test above, it is VerifyErrors.
    EXPECT_EQ(drive.imager.adfToDisk(wide(adf), false, Verify{true}, Precomp{true}, EraseFirst{false},
                                     IndexAlign{true}, {}),
              WriteDiskResult::Success);
    std::remove(adf.c_str());
}

TEST(AdfToDiskSim, FlakyReadBackVerifiesOnALaterRead) {
    sim::BoardConfig config;
    config.drive.sectors.push_back({2, 0, 7, sim::SectorFault::Kind::Flaky, 3});
    SimDrive drive(config);
    drive.board.loadBlank(false);
    ASSERT_TRUE(drive.open());
    const std::string adf = shortAdf();
    int questions = 0;
    // The sector on cylinder 2, side 0 fails at first and is read correctly later. Success without
    // a single question shows that the writer repeats the check by itself before it involves the
    // callback.
    EXPECT_EQ(drive.imager.adfToDisk(wide(adf), false, Verify{true}, Precomp{true}, EraseFirst{false},
                                     IndexAlign{true}, [&](int, DiskSurface, bool verifyError, CallbackOperation) {
                                         questions += verifyError;
                                         return WriteResponse::Continue;
                                     }),
              WriteDiskResult::Success);
    EXPECT_EQ(questions, 0);
    std::remove(adf.c_str());
}

TEST(AdfToDiskSim, ProtectionSeenAtTheTrackWriteIsWriteProtected) {
    SimDrive drive;
    drive.board.loadBlank(false);
    ASSERT_TRUE(drive.open());
    const std::string adf = shortAdf();
    // The tab is moved after writing was enabled.
    const WriteDiskResult result = drive.imager.adfToDisk(
        wide(adf), false, Verify{true}, Precomp{true}, EraseFirst{false}, IndexAlign{true},
        [&](int, DiskSurface, bool, CallbackOperation op) {
            // This call comes just before the track is sent, so the protection is in place when
            // the write command arrives but was not there when writing was enabled.
            if (op == CallbackOperation::WritingCylinder) {
                // Changes a copy of the current faults and sets it back, so that other fault
                // settings stay as they are.
                sim::DriveFaults faults = drive.board.config().drive;
                faults.writeProtected = true;
                drive.board.setDriveFaults(faults);
            }
            return WriteResponse::Continue;
        });
    EXPECT_EQ(result, WriteDiskResult::WriteProtected);
    // The link keeps the precise reason next to the result of the whole job.
    EXPECT_EQ(drive.imager.link().lastResult(), LinkResult::DiskWriteProtected);
    std::remove(adf.c_str());
}

TEST(AdfToDiskSim, OldFirmwareWritesPlainAndVerifies) {
    sim::BoardConfig config;
    config.firmware.minor = 7;
    SimDrive drive(config);
    drive.board.loadBlank(false);
    ASSERT_TRUE(drive.open());
    const std::string adf = shortAdf();
    EXPECT_EQ(drive.imager.adfToDisk(wide(adf), false, Verify{true}, Precomp{true}, EraseFirst{false},
                                     IndexAlign{true}, {}),
              WriteDiskResult::Success);
    // Precompensation was asked for, yet with firmware minor version 7 the DD track goes out with
    // '>' and not '}'. The request is dropped without an error.
    EXPECT_EQ(drive.board.lastWrite().command, '>');
    std::remove(adf.c_str());
}

}  // namespace
}  // namespace Tarvelin
