// --bad-sector-filler: sectors never found hold the filler instead of zeros, in a read and in a
// conversion; a merge and --info take a sector holding it for missing.
#include <gtest/gtest.h>

#include "base/BadSectorFiller.h"
#include "base/Sha256.h"
#include "report/ReadReport.h"
#include "tests/console/SectorMapChecks.h"

namespace Tarvelin {
namespace {

using namespace testing;
using Kind = sim::SectorFault::Kind;

size_t offsetOf(int track, int sector) { return (size_t(track) * 11 + size_t(sector)) * 512; }
Bytes sectorAt(const Bytes& adf, int track, int sector) {
    return {adf.begin() + long(offsetOf(track, sector)), adf.begin() + long(offsetOf(track, sector) + 512)};
}
bool holdsFiller(const Bytes& adf, int track, int sector) {
    return holdsBadSectorFiller(std::span<const uint8_t>(adf).subspan(offsetOf(track, sector), 512));
}

TEST(BadSectorFiller, AReadFillsOnlyTheSectorsNeverFound) {
    const Bytes source = bytesOf(Fixtures / "dd-random.adf");
    for (bool filler : {false, true}) {
        SCOPED_TRACE(filler ? "filler" : "zeros");
        TempDir dir;
        sim::VirtualBoard board;
        // Sector 4 of track 11 never found, sector 6 of track 20 found with a bad checksum.
        ASSERT_TRUE(startBoard(board, [](sim::BoardConfig& c) {
            c.drive.sectors = {{5, 1, 4, Kind::Missing, 1}, {10, 0, 6, Kind::Bad, 1}};
        }));
        std::vector<std::string> arguments = {(dir / "out.adf").string(), "--retries", "1", "--on-error", "ignore"};
        if (filler) arguments.push_back("--bad-sector-filler");
        const ProgramRun run = runOnBoard(board, arguments);
        ASSERT_EQ(run.exitCode, 3) << tailOf(run.output);
        const Bytes out = bytesOf(dir / "out.adf");
        ASSERT_EQ(out.size(), source.size());
        EXPECT_EQ(holdsFiller(out, 11, 4), filler);
        if (!filler) {
            EXPECT_TRUE(sectorAt(out, 11, 4) == Bytes(512, 0));
        }
        EXPECT_FALSE(holdsFiller(out, 20, 6)) << "a bad copy keeps its data";
        Bytes rest = out, expected = source;
        for (Bytes* b : {&rest, &expected}) {
            std::fill_n(b->begin() + long(offsetOf(11, 4)), 512, uint8_t(0));
            std::fill_n(b->begin() + long(offsetOf(20, 6)), 512, uint8_t(0));
        }
        EXPECT_TRUE(rest == expected);
    }
}

TEST(BadSectorFiller, AConversionFillsATrackTheImageLacks) {
    TempDir dir;
    ASSERT_EQ(runProgram(Program, {"--convert", (Fixtures / "dd-random.adf").string(), (dir / "d.scp").string()}).exitCode, 0);
    Bytes scp = bytesOf(dir / "d.scp");
    std::fill_n(scp.begin() + 16 + 4 * 7, 4, uint8_t(0));  // track 7 is not in the image
    writeBytes(dir / "d.scp", scp);
    const ProgramRun run = runProgram(Program, {"--convert", (dir / "d.scp").string(), (dir / "d.adf").string(), "--bad-sector-filler"});
    EXPECT_EQ(run.exitCode, 3) << run.output;
    const Bytes out = bytesOf(dir / "d.adf"), source = bytesOf(Fixtures / "dd-random.adf");
    for (int s = 0; s < 11; ++s) EXPECT_TRUE(holdsFiller(out, 7, s)) << s;
    EXPECT_TRUE(sectorAt(out, 8, 0) == sectorAt(source, 8, 0));
}

// An earlier image whose report calls every sector good, yet one holds the filler (as an image
// another tool made would): the merge reads that track again and gets the sector right.
TEST(BadSectorFiller, AMergeTakesTheFillerForMissing) {
    TempDir dir;
    Bytes earlier = bytesOf(Fixtures / "dd-random.adf");
    fillBadSector(std::span<uint8_t>(earlier).subspan(offsetOf(30, 2), 512));
    writeBytes(dir / "first.adf", earlier);
    SectorMap map(false, 80);
    for (int t = 0; t < map.trackCount(); ++t) {
        map.track(t).done = true;
        map.track(t).sectors.fill(SectorState::Good);
    }
    const ReportFacts facts{"read", "first.adf", "disk", "success", 0, {}, sha256Hex(earlier.data(), earlier.size())};
    ASSERT_TRUE(writeReport((dir / "first.json").wstring(), map, facts));

    sim::VirtualBoard board;
    ASSERT_TRUE(startBoard(board));
    const ProgramRun run = runOnBoard(board, {(dir / "second.adf").string(), "--merge", (dir / "first.adf").string()});
    EXPECT_EQ(run.exitCode, 0) << tailOf(run.output);
    EXPECT_TRUE(bytesOf(dir / "second.adf") == bytesOf(Fixtures / "dd-random.adf"));
    EXPECT_GE(board.readsOfTrack(15, 0), 1u);
    EXPECT_EQ(board.readsOfTrack(15, 1), 0u);
}

}  // namespace
}  // namespace Tarvelin
