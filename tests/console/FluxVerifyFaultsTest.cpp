// WRITE VERIFY of flux images on a virtual board that changes what it stores after a write:
// one byte of one sector's data, a whole sector, or a whole track that keeps the old disk's
// flux (a write that did not take). Each sector it leaves reads with a good checksum over
// other data, so only a verify that compares the data sees it. With answers, without them, and
// when a rewrite puts it right.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeCapsSession.h"
#include "imagefile/CapsLibrary.h"
#include "tests/console/ProgramOnBoard.h"
#include "tests/support/TurnedImages.h"

namespace Tarvelin {
namespace {

using namespace testing;
using Kind = sim::StoredFault::Kind;

const std::string SourceAdf = (Fixtures / "dd-random.adf").string();

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
    return n;
}

struct Case {
    const char* name;
    Kind kind;
    int writes;  // changed writes of the track, -1 every one
    std::vector<std::string> extra;  // options
    std::string input;               // the answers
    int exitCode;
    size_t questions;
    const char* finalText;
    int unverified;  // sectors of the image that did not read back, -1 when the job ends before the count
};

const char* const VerifyErrors = "\nFile written to disk but there were errors during verification";
const char* const Written = "\nFile written to disk";
const char* const Aborted = "\nWriting aborted";

const Case Cases[] = {
    {"ByteSkipped", Kind::Byte, -1, {}, "s", 3, 1, VerifyErrors, 1},
    {"SectorSkipped", Kind::Sector, -1, {}, "s", 3, 1, VerifyErrors, 1},
    // The old disk's sectors, checksums good, under a write that did not take.
    {"TrackSkipped", Kind::Track, -1, {}, "s", 3, 1, VerifyErrors, 11},
    {"TrackRetriedThenSkipped", Kind::Track, -1, {}, "rs", 3, 2, VerifyErrors, 11},
    {"ByteUnattended", Kind::Byte, -1, {"--on-error", "ignore"}, "", 3, 1, VerifyErrors, 1},
    {"TrackUnattended", Kind::Track, -1, {"--on-error", "ignore"}, "", 3, 1, VerifyErrors, 11},
    {"SectorNobodyAnswers", Kind::Sector, -1, {}, "", 1, 1, Aborted, -1},
    // A rewrite puts it right: the stale copy read before must not stand in its way.
    {"ByteOnTheFirstWriteOnly", Kind::Byte, 1, {}, "", 0, 0, Written, 0},
    {"TrackOnTheFirstTwoWrites", Kind::Track, 2, {}, "", 0, 0, Written, 0},
};

// From "Verified: X of the Y good sectors the image holds": Y - X; -1 without the line.
int unverifiedIn(const std::string& output) {
    const size_t at = output.find("\nVerified: ");
    if (at == std::string::npos) return -1;
    const size_t of = output.find(" of the ", at);
    if (of == std::string::npos) return -1;
    return std::stoi(output.substr(of + 8)) - std::stoi(output.substr(at + 11));
}

std::string padded(const char* text) {
    const std::string t = text;
    return t == Written ? t + std::string(63, ' ') : t == Aborted ? t + std::string(68, ' ') : t + std::string(22, ' ');
}

TEST(FluxVerifyFaults, AStoredSectorWithOtherDataNeverVerifies) {
    TempDir dir;
    const std::string image = (dir / "four.scp").string();
    ASSERT_TRUE(saveTurnedScp(SourceAdf, 3, [](int t) { return 2500 * uint64_t(t) + 400; }, image));
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.name);
        sim::VirtualBoard board;
        // The disk in the drive is an old one, formatted: its sectors read good.
        ASSERT_TRUE(startBoard(
            board, [&](sim::BoardConfig& config) { config.drive.stored.push_back({1, 0, 6, c.kind, c.writes}); },
            "dd-formatted.adf"));
        ProgramOptions options;
        options.input = c.input;
        std::vector<std::string> words = {image, "WRITE", "VERIFY"};
        words.insert(words.end(), c.extra.begin(), c.extra.end());
        const ProgramRun run = runOnBoard(board, words, options);
        EXPECT_EQ(run.exitCode, c.exitCode) << tailOf(run.output);
        EXPECT_EQ(count(run.output, "Disk write verify error on track 1, Lower side."), c.questions)
            << tailOf(run.output);
        EXPECT_EQ(count(run.output, "verify error on track"), c.questions);
        EXPECT_NE(run.output.find(padded(c.finalText)), std::string::npos) << tailOf(run.output);
        if (c.unverified >= 0) {
            EXPECT_EQ(unverifiedIn(run.output), c.unverified) << tailOf(run.output);
        }
    }
}

// The IPF writer verifies the same way.
TEST(FluxVerifyFaults, AnIpfTrackWithAChangedByteIsAskedAbout) {
    TempDir dir;
    fakecaps::FakeCapsSession fake;
    ASSERT_TRUE(ipfImage(bytesOf(SourceAdf), 3, 100150, 0, 2.0 / 3).writeTo((dir / "four.ipf").string()));
    ProgramOptions options;
    options.environment = {{CapsLibrary::LibraryOverrideVariable, MORVANE_FAKE_CAPS}};
    options.input = "s";
    sim::VirtualBoard board;
    ASSERT_TRUE(startBoard(
        board, [](sim::BoardConfig& config) { config.drive.stored.push_back({1, 1, 2, Kind::Byte, -1}); },
        "dd-formatted.adf"));
    const ProgramRun run = runOnBoard(board, {(dir / "four.ipf").string(), "WRITE", "VERIFY"}, options);
    EXPECT_EQ(run.exitCode, 3) << tailOf(run.output);
    EXPECT_EQ(count(run.output, "Disk write verify error on track 1, Upper side."), 1u) << tailOf(run.output);
    EXPECT_EQ(unverifiedIn(run.output), 1) << tailOf(run.output);
}

}  // namespace
}  // namespace Tarvelin
