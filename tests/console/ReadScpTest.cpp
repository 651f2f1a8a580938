// Reading disks into SCP files with Morvane from the virtual board: the fixtures' flux comes back
// as images laid out as written and holding the source sectors, whose sector map is shown, and a
// capture in trouble ends with its final line and keeps only what it captured.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/WideText.h"
#include "console/ConsoleJobs.h"
#include "tests/console/ProgramOnBoard.h"
#include "tests/imaging/ScpImageCheck.h"

namespace Tarvelin {
namespace {

using namespace testing;

const std::string ScpBanner = "\nCreate SCP file from disk mode\n\n";

bool startWithScp(sim::VirtualBoard& board, const char* scp, const std::function<void(sim::BoardConfig&)>& setUp = {}) {
    if (!board.loadScp((Fixtures / scp).string())) return false;
    sim::BoardConfig config = board.config();
    if (setUp) setUp(config);
    board.setConfig(config);
    return board.start();
}

// The sides the progress lines name, in order, each once. Into a pipe each is a line of its own.
int sidesReported(const std::string& output) {
    std::set<std::string> seen;
    for (size_t at = output.find("Reading "); at != std::string::npos; at = output.find("Reading ", at + 1))
        seen.insert(output.substr(at, output.find("side", at) - at));
    return int(seen.size());
}

struct FixtureCase {
    const char* name;
    const char* scp;
    const char* adf;
    bool hd;
};

class ReadScpFixture : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(ReadScpFixture, WholeDiskHoldsTheSourceSectors) {
    const FixtureCase& c = GetParam();
    sim::VirtualBoard board;
    ASSERT_TRUE(startWithScp(board, c.scp));
    TempDir dir;
    // A whole disk streams about 12 MB: allow for slow (sanitizer) builds on a busy machine.
    ProgramOptions options;
    options.timeoutSeconds = 240;
    const ProgramRun run = runOnBoard(board, {(dir / "disk.scp").string()}, options);
    ASSERT_EQ(run.exitCode, 0) << tailOf(run.output);
    EXPECT_NE(run.output.find(ScpBanner), std::string::npos);
    EXPECT_NE(run.output.find(std::string("\nReading ") + (c.hd ? "HD" : "DD") + " Track 79, Upper side\n"),
              std::string::npos);
    EXPECT_NE(run.output.find(finalLine("File created successfully.")), std::string::npos) << tailOf(run.output);
    EXPECT_EQ(run.output.find("not available"), std::string::npos);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"disk.scp"});
    // The captured flux decodes to every sector, shown as after an ADF read, right before the
    // final line.
    const size_t map = run.output.find("Sector map: ");
    const size_t totals =
        run.output.find(std::string("Sectors: ") + (c.hd ? "3520" : "1760") + " good, 0 bad checksum, 0 missing");
    EXPECT_NE(map, std::string::npos) << tailOf(run.output);
    EXPECT_NE(totals, std::string::npos) << tailOf(run.output);
    EXPECT_LT(totals, run.output.find(finalLine("File created successfully.")));

    const auto tracks = checkScpLayout(bytesOf(dir / "disk.scp"), 80, c.hd, 160, true);
    ASSERT_EQ(tracks.size(), 160u);
    const Bytes adf = bytesOf(Fixtures / c.adf);
    for (int t = 0; t < 160; ++t) expectSourceSectors(tracks[size_t(t)], t, c.hd, adf);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ReadScpFixture,
                         ::testing::Values(FixtureCase{"DdRandom", "dd-random.scp", "dd-random.adf", false},
                                           FixtureCase{"DdFormatted", "dd-formatted.scp", "dd-formatted.adf", false},
                                           FixtureCase{"HdRandom", "hd-random.scp", "hd-random.adf", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Trouble after the density is known: the final line, the link's reason on the line after it,
// and exactly the sides captured before it in the file (none: the old file stays).
TEST(ReadScp, TroubleEndsWithItsLinesAndKeepsWhatWasCaptured) {
    struct Case {
        const char* name;
        std::function<void(sim::BoardConfig&)> setUp;
        std::string lines;   // on standard output
        std::string errors;  // on standard error, each on a line of its own
        int exitCode;
        int tracks;  // -1: all sides reported but the last
    };
    const std::string commError = "Error communicating with the Arduino interface.\n";
    const Case cases[] = {
        {"no index pulses", [](sim::BoardConfig& c) { c.drive.indexMissing = true; }, "",
         commError + "Arduino responded with an error running the ReadTrackStream command.\n", 1, 0},
        {"disk pulled", [](sim::BoardConfig& c) { c.drive.removeDiskAtSeconds = 5; }, "",
         commError + "Error reading response from the Arduino while running command ReadTrackStream.\n", 1, -1},
        // Firmware 1.8 has no density question: the capture runs as double density.
        {"seek fails, firmware 1.8",
         [](sim::BoardConfig& c) {
             c.firmware.minor = 8;
             c.drive.seekFailCylinder = 2;
         },
         finalLine("File created with partial success.") + "\nOnly 4 of 160 tracks were read.", "", 1, 4},
    };
    const Bytes old = oldImage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::VirtualBoard board;
        ASSERT_TRUE(startWithScp(board, "dd-random.scp", c.setUp));
        TempDir dir;
        writeBytes(dir / "disk.scp", old);
        const ProgramRun run = runOnBoard(board, {(dir / "disk.scp").string()});
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.output.find(c.lines), std::string::npos) << tailOf(run.output);
        EXPECT_EQ(run.errors, c.errors);
        EXPECT_EQ(run.output.find("Reading HD"), std::string::npos);
        const int tracks = c.tracks >= 0 ? c.tracks : sidesReported(run.output) - 1;
        if (tracks == 0) {
            EXPECT_TRUE(bytesOf(dir / "disk.scp") == old);
        } else {
            EXPECT_GT(tracks, 0);
            EXPECT_LT(tracks, 160);
            checkScpLayout(bytesOf(dir / "disk.scp"), 80, false, tracks, false);
        }
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"disk.scp"});
    }
}

// Ctrl-C during a capture: the next side's report answers Abort.
class StopAfter : public ConsoleIO {
public:
    explicit StopAfter(int reports) : reports_(reports) {}
    void print(const std::string& text) override {
        output += text;
        if (text.rfind("\rReading ", 0) == 0) --reports_;
    }
    int readKey() override { return ConsoleKey::EndOfInput; }
    bool stopRequested() override { return reports_ <= 0; }
    std::string output;

private:
    int reports_;
};

TEST(ReadScp, StopRequestAbortsAndKeepsTheSidesCaptured) {
    sim::VirtualBoard board;
    ASSERT_TRUE(startWithScp(board, "dd-random.scp"));
    TempDir dir;
    DiskImager imager;
    ASSERT_TRUE(imager.openAndPrepareDrive(fromUtf8(board.devicePath())));
    // The first report and those of sides 0 to 2; the fourth side's is answered Abort.
    StopAfter io(4);
    EXPECT_EQ(readDiskToFile(imager, (dir / "disk.scp").wstring(), io), ExitCode::Failed);
    EXPECT_EQ(io.output.substr(io.output.size() - 80), finalLine("File aborted."));
    checkScpLayout(bytesOf(dir / "disk.scp"), 80, false, 3, false);
}

}  // namespace
}  // namespace Tarvelin
