// A read into an SCP file ends by the sectors its flux decodes to, the same way for a single
// read and for a batch: a track side holding AmigaDOS sectors that do not all decode makes the
// read partial (exit code 3, "partial success" in the report and the batch's table), and a
// side holding none at all is no damage.
#include <gtest/gtest.h>

#include "tests/console/SectorMapChecks.h"

namespace Tarvelin {
namespace {

using namespace testing;
using Kind = sim::SectorFault::Kind;

std::vector<sim::SectorFault> wholeTrackMissing(int cylinder, int head) {
    std::vector<sim::SectorFault> faults;
    for (int sector = 0; sector < 11; ++sector) faults.push_back({cylinder, head, sector, Kind::Missing, 1});
    return faults;
}

struct Disk {
    const char* name;
    std::vector<sim::SectorFault> faults;
    int exitCode;
    const char* finalText;
    const char* result;
};

const std::vector<Disk>& disks() {
    static const std::vector<Disk> all = {
        {"clean", {}, 0, "File created successfully.", "success"},
        {"a bad sector", {{40, 1, 7, Kind::Bad, 1}}, 3, "File created with partial success.", "partial success"},
        {"a sector never found", {{3, 0, 10, Kind::Missing, 1}}, 3, "File created with partial success.",
         "partial success"},
        // As a copy-protected track is: flux, but not a single AmigaDOS sector of its own.
        {"a track without sectors", wholeTrackMissing(12, 0), 0, "File created successfully.", "success"},
    };
    return all;
}

bool startWith(sim::VirtualBoard& board, const Disk& disk) {
    return startBoard(board, [&](sim::BoardConfig& config) { config.drive.sectors = disk.faults; });
}

TEST(FluxReadOutcomeProgram, AnScpReadIsPartialWhereItsAmigaDosSectorsDoNotAllDecode) {
    for (const Disk& disk : disks()) {
        SCOPED_TRACE(disk.name);
        sim::VirtualBoard board;
        ASSERT_TRUE(startWith(board, disk));
        TempDir dir;
        const ProgramRun run = runOnBoard(board, {(dir / "disk.scp").string(), "--report", (dir / "r.json").string()});
        EXPECT_EQ(run.exitCode, disk.exitCode) << tailOf(run.output);
        EXPECT_NE(run.output.find(finalLine(disk.finalText)), std::string::npos) << tailOf(run.output);
        const nlohmann::json report = reportOf(dir / "r.json");
        ASSERT_TRUE(report.is_object());
        EXPECT_EQ(report.at("result"), disk.result);
        EXPECT_EQ(report.at("exitCode"), disk.exitCode);
        // The capture is the same either way: every side has its block in the file.
        const Bytes scp = bytesOf(dir / "disk.scp");
        ASSERT_GT(scp.size(), 16u + 4 * 168);
        int blocks = 0;
        for (size_t t = 0; t < 168; ++t) blocks += (scp[16 + 4 * t] | scp[17 + 4 * t] | scp[18 + 4 * t] | scp[19 + 4 * t]) != 0;
        EXPECT_EQ(blocks, 160);
    }
}

TEST(FluxReadOutcomeProgram, ABatchOfScpReadsJudgesEachDiskByTheSameRule) {
    for (const Disk& disk : disks()) {
        SCOPED_TRACE(disk.name);
        sim::VirtualBoard board;
        ASSERT_TRUE(startWith(board, disk));
        TempDir dir;
        ProgramOptions keys;
        keys.input = "\x1b";  // one disk, then the end
        const ProgramRun run = runOnBoard(board, {"--batch", dir.path().string(), "--scp", "--quiet"}, keys);
        EXPECT_EQ(run.exitCode, disk.exitCode) << tailOf(run.output);
        EXPECT_NE(run.output.find(finalLine(disk.finalText)), std::string::npos) << tailOf(run.output);
        // The read's own map, once: the batch does not show the decoded flux a second time.
        EXPECT_EQ(run.output.find("Sector map:", run.output.find("Sector map:") + 1), std::string::npos);
        const Bytes table = bytesOf(dir / "batch-summary.csv");
        const std::string csv(table.begin(), table.end());
        const std::string row = csv.substr(csv.find('\n') + 1);
        EXPECT_EQ(row.rfind(std::string("1,,disk-1.scp,,DD,") + disk.result + "," + std::to_string(disk.exitCode) + ",", 0),
                  0u)
            << row;
    }
}

}  // namespace
}  // namespace Tarvelin
