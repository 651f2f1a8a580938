// A second read of a bad disk merged with the first: it keeps what the first got right, reads
// only the tracks that were not, and comes out at least as good as either read.
#include <gtest/gtest.h>

#include "base/Sha256.h"
#include "report/ReadReport.h"
#include "tests/console/SectorMapChecks.h"

namespace Tarvelin {
namespace {

using namespace testing;
using Kind = sim::SectorFault::Kind;

// A read of dd-random.adf from a board with one faulty sector, answering Ignore at once.
ProgramRun readWithFault(const sim::SectorFault& fault, std::vector<std::string> arguments,
                         sim::VirtualBoard* keep = nullptr) {
    // Stands in when the caller has no use for the board afterwards. A caller that passes keep can
    // still ask its own board which tracks were read once the run is over.
    sim::VirtualBoard own;
    sim::VirtualBoard& board = keep ? *keep : own;
    // An ASSERT needs a function returning void, so a board that does not start ends here in an
    // empty run, and the caller's checks on the result have to notice.
    if (!startBoard(board, [&](sim::BoardConfig& c) { c.drive.sectors = {fault}; })) return {};
    arguments.insert(arguments.end(), {"--retries", "1", "--on-error", "ignore"});
    return runOnBoard(board, arguments);
}

Bytes sectorOf(const Bytes& adf, int cylinder, int head, int sector) {
    // An ADF holds its sectors by cylinder, then head, then sector, with 11 sectors of 512 bytes
    // to a DD track. Cylinder 3, head 0, sector 2 is sector (3 * 2 + 0) * 11 + 2 = 68, at byte
    // 34816. An HD image has 22 to a track and would need another factor, and the image must reach
    // at + 512.
    const size_t at = ((size_t(cylinder) * 2 + size_t(head)) * 11 + size_t(sector)) * 512;
    return {adf.begin() + long(at), adf.begin() + long(at + 512)};
}

TEST(MergeProgram, TwoReadsWithDifferentBadSectorsGiveACompleteImage) {
    TempDir dir;
    const ProgramRun first = readWithFault({3, 0, 2, Kind::Bad, 1},
                                           {(dir / "first.adf").string(), "--report", (dir / "first.json").string()});
    // Exit 3 shows that the first read ended with its bad sector; without one there would be
    // nothing for the merge to mend.
    ASSERT_EQ(first.exitCode, 3) << tailOf(first.output);

    // The report is found beside the image by its name.
    sim::VirtualBoard board;
    // This fault lies on a track the first read got right, so a merge that leaves such tracks
    // alone never meets it.
    const ProgramRun second = readWithFault(
        {7, 1, 9, Kind::Bad, 1},
        {(dir / "second.adf").string(), "--merge", (dir / "first.adf").string(), "--report", (dir / "second.json").string()},
        &board);
    EXPECT_EQ(second.exitCode, 0) << tailOf(second.output);
    EXPECT_NE(second.output.find(finalLine("File created successfully.")), std::string::npos);
    // Equal to the fixture byte for byte, so cylinder 3, head 0 came from the second read and the
    // faulty track 7 from the first.
    EXPECT_TRUE(bytesOf(dir / "second.adf") == bytesOf(Fixtures / "dd-random.adf"));
    // Only the track the first read got wrong was read again.
    EXPECT_GE(board.readsOfTrack(3, 0), 1u);
    EXPECT_EQ(board.readsOfTrack(7, 1), 0u);
    EXPECT_EQ(board.readsOfTrack(0, 0), 0u);

    const nlohmann::json report = reportOf(dir / "second.json");
    // 80 cylinders * 2 heads * 11 sectors = 1760, so the tracks taken over from the first read
    // count as good along with the one read again.
    EXPECT_EQ(numberIn(report.at("totals"), "good"), 1760);
    EXPECT_EQ(report.at("mergedWith"), (dir / "first.adf").string());
}

TEST(MergeProgram, ASectorBadInBothStaysBadAndOneNeverFoundKeepsTheEarlierCopy) {
    struct Case {
        const char* what;
        Kind second;
    };
    for (Case c : {Case{"bad in both", Kind::Bad}, Case{"bad, then never found", Kind::Missing}}) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_EQ(readWithFault({3, 0, 2, Kind::Bad, 1}, {(dir / "first.adf").string(), "--report", (dir / "r.json").string()})
                      .exitCode,
                  3);
        // The report is called r.json, not first.json, so it has to be named with --merge-report.
        const ProgramRun second = readWithFault({3, 0, 2, c.second, 1}, {(dir / "second.adf").string(), "--merge",
                                                                         (dir / "first.adf").string(), "--merge-report",
                                                                         (dir / "r.json").string()});
        EXPECT_EQ(second.exitCode, 3) << tailOf(second.output);
        // One character stands for each cylinder: three dots, the X of cylinder 3, then 76 dots,
        // 80 in all. The X is expected in both cases, so a sector not found the second time still
        // shows as bad.
        EXPECT_EQ(mapRow(second.output, "Lower side", 2), "...X" + std::string(76, '.'));
        const Bytes merged = bytesOf(dir / "second.adf"), source = bytesOf(Fixtures / "dd-random.adf");
        // The neighbouring sector on the track that was read again has to come out right despite
        // the fault beside it.
        EXPECT_TRUE(sectorOf(merged, 3, 0, 1) == sectorOf(source, 3, 0, 1));
        // With the sector missing, the second read has no data of its own to offer, so the first
        // read's bytes must survive. When both reads have a bad copy, the test leaves open which
        // one is kept.
        if (c.second == Kind::Missing) {
            EXPECT_TRUE(sectorOf(merged, 3, 0, 2) == sectorOf(bytesOf(dir / "first.adf"), 3, 0, 2));
        }
    }
}

// A report is believed only of the image it was written for: one from another disk, or an
// image written again since, would have its zero-filled sectors counted as good.
TEST(MergeProgram, AReportIsBelievedOnlyOfTheImageItDescribes) {
    TempDir dir;
    ASSERT_EQ(readWithFault({3, 0, 2, Kind::Missing, 1}, {(dir / "first.adf").string(), "--report",
                                                          (dir / "first.json").string()})
                  .exitCode,
              3);
    Bytes other = bytesOf(dir / "first.adf");
    // One flipped bit leaves the size as the report says, so only the digest can tell the two
    // images apart.
    other[100] ^= 1;
    writeBytes(dir / "other.adf", other);
    const Bytes firstReport = bytesOf(dir / "first.json");
    std::string withoutSha(firstReport.begin(), firstReport.end());
    const size_t sha = withoutSha.find("  \"imageSha256\"");
    ASSERT_NE(sha, std::string::npos);
    // Cuts from the key's indent through the newline, comma included, so the rest is still valid
    // JSON as long as another entry follows.
    withoutSha.erase(sha, withoutSha.find('\n', sha) + 1 - sha);
    writeBytes(dir / "old.json", Bytes(withoutSha.begin(), withoutSha.end()));
    struct Case {
        const char* what;
        std::vector<std::string> merge;
        const char* line;
    };
    const Case cases[] = {
        {"another image", {"--merge", (dir / "other.adf").string(), "--merge-report", (dir / "first.json").string()},
         "the image's SHA-256 differs."},
        {"a report without its image's digest",
         {"--merge", (dir / "first.adf").string(), "--merge-report", (dir / "old.json").string()},
         "it gives no SHA-256 of its image."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::VirtualBoard board;
        ASSERT_TRUE(startBoard(board));
        std::vector<std::string> arguments{(dir / "out.adf").string()};
        arguments.insert(arguments.end(), c.merge.begin(), c.merge.end());
        const ProgramRun run = runOnBoard(board, arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.errors.find(c.line), std::string::npos) << run.errors;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.adf"));
        // The digest is checked before anything is sent, so a refused report costs no access to
        // the drive.
        EXPECT_TRUE(board.bytesFromPc().empty()) << "the board was touched";
    }
}

TEST(MergeProgram, WithoutAFittingEarlierReadNothingIsRead) {
    TempDir dir;
    writeBytes(dir / "first.adf", firstTracksOf("dd-random.adf", 160));
    writeBytes(dir / "short.adf", firstTracksOf("dd-random.adf", 20));
    writeBytes(dir / "junk.json", oldImage(100));
    SectorMap allGood(false, 80);
    // With every sector good in the report, only the image's size is left to object to.
    for (int t = 0; t < allGood.trackCount(); ++t) allGood.track(t).sectors.fill(SectorState::Good);
    const std::string report = reportJson(allGood, {});
    writeBytes(dir / "dd.json", Bytes(report.begin(), report.end()));
    // An HD image that its report truly describes, for a DD disk in the drive.
    const Bytes hdImage(160 * 22 * 512, 0);
    writeBytes(dir / "hd.adf", hdImage);
    // The digest is that of hd.adf itself, so the report passes as belonging to its image and the
    // refusal can only come from the kind of disk.
    const std::string hdReport = reportJson(SectorMap(true, 80), {"read", "hd.adf", "disk", "success", 0, {},
                                                                   sha256Hex(hdImage.data(), hdImage.size())});
    writeBytes(dir / "hd.json", Bytes(hdReport.begin(), hdReport.end()));
    // 82 cylinders is the most a report holds: read back, and then found not to fit this read
    // of 80; 83 is no report at all.
    const Bytes image82(164 * 11 * 512, 0);
    writeBytes(dir / "c82.adf", image82);
    std::string report82 = reportJson(SectorMap(false, 82), {"read", "c82.adf", "disk", "success", 0, {},
                                                               sha256Hex(image82.data(), image82.size())});
    writeBytes(dir / "c82.json", Bytes(report82.begin(), report82.end()));
    // Both texts are 15 characters long, so nothing else in the report moves. The digest covers
    // the image and not the report, so it still matches and the cylinder count is the only
    // difference.
    report82.replace(report82.find("\"cylinders\": 82"), 15, "\"cylinders\": 83");
    writeBytes(dir / "c83.json", Bytes(report82.begin(), report82.end()));
    struct Case {
        std::vector<std::string> merge;
        const char* line;
        // True where the report is sound and has to be held against the disk in the drive, which
        // takes talking to the board first.
        bool boardTouched;
    };
    const Case cases[] = {
        {{"--merge", (dir / "short.adf").string(), "--merge-report", (dir / "dd.json").string()},
         "The image to merge with cannot be read, or is not the size its report says: ", false},
        {{"--merge", (dir / "first.adf").string()}, "The report of the image to merge with cannot be read: ", false},
        {{"--merge", (dir / "first.adf").string(), "--merge-report", (dir / "junk.json").string()},
         "The report of the image to merge with cannot be read: ", false},
        {{"--merge", (dir / "hd.adf").string()},
         "The image to merge with is not of this disk: its report says HD, 80 cylinders.\n", true},
        {{"--merge", (dir / "c82.adf").string()},
         "The image to merge with is not of this disk: its report says DD, 82 cylinders.\n", true},
        {{"--merge", (dir / "c82.adf").string(), "--merge-report", (dir / "c83.json").string()},
         "The report of the image to merge with cannot be read: ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        sim::VirtualBoard board;
        ASSERT_TRUE(startBoard(board));
        std::vector<std::string> arguments{(dir / "out.adf").string()};
        arguments.insert(arguments.end(), c.merge.begin(), c.merge.end());
        const ProgramRun run = runOnBoard(board, arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.errors.find(c.line), std::string::npos) << run.errors;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.adf"));
        // Even a refusal that needed the board comes before the first track is read.
        EXPECT_EQ(board.readsOfTrack(0, 0), 0u);
        // Checks both ways: silence where the files alone decide, and some traffic where the disk
        // had to be asked about.
        EXPECT_EQ(board.bytesFromPc().empty(), !c.boardTouched);
    }
}

}  // namespace
}  // namespace Tarvelin
