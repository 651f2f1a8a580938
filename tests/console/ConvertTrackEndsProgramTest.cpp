// Morvane --convert of flux whose sectors are not all followed by a sync: the last sector of
// every track as the ADF writer leaves it on a board, a sector whose next sync is worn away,
// the last sector of a track written part way. Every sector the disk holds reads good and
// exact, and the exit code says so.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/console/SectorMapChecks.h"
#include "tests/conversion/DegradedDisks.h"

namespace Tarvelin::testing {
namespace {

struct Expected {
    int good = 0;
    int missing = 0;
    int exitCode = 0;
};

// Converts the image and checks the map's counts and every sector the disk holds against the
// source.
void expectConverted(const TempDir& dir, const Bytes& image, const Bytes& source, bool hd,
                     const std::vector<AbsentSector>& absent, const Expected& expected) {
    writeBytes(dir / "in.scp", image);
    ProgramOptions options;
    options.timeoutSeconds = RunLimitSeconds;
    const ProgramRun run = runProgram(
        Program, {"--convert", (dir / "in.scp").string(), (dir / "out.adf").string(), "--quiet"}, options);
    EXPECT_EQ(run.exitCode, expected.exitCode) << tailOf(run.output);
    EXPECT_NE(run.output.find("Sectors: " + std::to_string(expected.good) + " good, 0 bad checksum, " +
                              std::to_string(expected.missing) + " missing\n"),
              std::string::npos)
        << tailOf(run.output);
    Bytes adf = bytesOf(dir / "out.adf");
    ASSERT_EQ(adf.size(), source.size());
    Bytes held = source;
    const size_t sectors = hd ? 22 : 11;
    for (const AbsentSector& a : absent) {
        const size_t at = (size_t(a.track) * sectors + size_t(a.sector)) * SectorDataBytes;
        std::fill_n(held.begin() + long(at), SectorDataBytes, 0);
    }
    EXPECT_TRUE(adf == held);
}

TEST(ConvertTrackEnds, EverySectorOnTheDiskIsGoodWhetherOrNotASyncFollowsIt) {
    struct Case {
        const char* what;
        const char* adf;
        bool hd;
        Degradation drive;
    };
    const Case cases[] = {
        {"the ADF writer's tracks from anywhere, their end over their start", "dd-random.adf", false,
         {.shape = TrackShape::AdfWriter, .randomCut = true, .jitter = 0.04}},
        {"the ADF writer's tracks from the index, HD", "hd-random.adf", true,
         {.shape = TrackShape::AdfWriterAligned, .jitter = 0.04}},
        {"the ADF writer's tracks, three revolutions, 3% slow", "dd-random.adf", false,
         {.revolutions = 3, .shape = TrackShape::AdfWriter, .randomCut = true, .jitter = 0.04, .speed = 1.03}},
        {"one sector of each track with its sync worn away", "dd-random.adf", false,
         {.shape = TrackShape::ScratchedSync, .randomCut = true, .jitter = 0.04}},
        {"each track written part way", "dd-random.adf", false,
         {.shape = TrackShape::PartlyFormatted, .randomCut = true, .jitter = 0.04}},
        {"each track of zeros written part way", "dd-formatted.adf", false,
         {.shape = TrackShape::PartlyFormatted, .jitter = 0.04}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const Bytes source = bytesOf(Fixtures / c.adf);
        ASSERT_FALSE(source.empty());
        std::vector<AbsentSector> absent;
        const Bytes image = degradedScp(source, c.hd, c.drive, 0, &absent);
        const int sectors = 160 * (c.hd ? 22 : 11), missing = int(absent.size());
        expectConverted(dir, image, source, c.hd, absent, {sectors - missing, missing, missing > 0 ? 3 : 0});
    }
}

// What a user who writes an ADF to a disk and reads it back as flux gets: the virtual board
// keeps the flux as the board's writes put it on the disk, and saves it or streams it.
TEST(ConvertTrackEnds, AnAdfWrittenToTheVirtualBoardReadsBackWholeAsFlux) {
    struct Case {
        const char* adf;
        bool hd;
        double rpm;
    };
    for (const Case& c : {Case{"dd-random.adf", false, 300}, Case{"dd-random.adf", false, 308},
                          Case{"hd-random.adf", true, 294}}) {
        SCOPED_TRACE(std::string(c.adf) + " at " + std::to_string(c.rpm) + " rpm");
        TempDir dir;
        sim::VirtualBoard board;
        board.loadBlank(c.hd);
        ASSERT_TRUE(startBoard(board, [&](sim::BoardConfig& config) { config.drive.rpm = c.rpm; }, nullptr));
        const ProgramRun write = runOnBoard(board, {(Fixtures / c.adf).string(), "WRITE", "--quiet"});
        ASSERT_EQ(write.exitCode, 0) << tailOf(write.output);
        ASSERT_TRUE(board.saveScp((dir / "written.scp").string()));
        const Bytes source = bytesOf(Fixtures / c.adf);
        const int sectors = 160 * (c.hd ? 22 : 11);
        expectConverted(dir, bytesOf(dir / "written.scp"), source, c.hd, {}, {sectors, 0, 0});
        // The same disk read as flux: the map after the capture decodes it likewise.
        const ProgramRun read = runOnBoard(board, {(dir / "read.scp").string(), "--quiet"});
        EXPECT_EQ(read.exitCode, 0) << tailOf(read.output);
        EXPECT_NE(read.output.find("Sectors: " + std::to_string(sectors) + " good, 0 bad checksum, 0 missing\n"),
                  std::string::npos)
            << tailOf(read.output);
    }
}

}  // namespace
}  // namespace Tarvelin::testing
