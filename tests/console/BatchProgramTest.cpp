// Morvane PORT --batch FOLDER on the virtual board: disks swapped through the board's control
// as the program asks for them, each image named from its volume, and the batch's table.
#include <gtest/gtest.h>

#include <chrono>

#include "console/ConsoleBatch.h"
#include "tests/console/SectorMapChecks.h"
#include "tests/support/AmigaImageWriter.h"

namespace Tarvelin {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// The block number counts from the start of the disk. It does no damage by itself: a test passes
// it through faultAt to the drive.
struct Volume {
    Bytes image;
    uint32_t damagedBlock = 0;  // a data block of Tools/IconEdit
};

Volume volumeNamed(const std::string& name) {
    AmigaImageWriter writer({true, false, false, true, name});
    const uint32_t tools = writer.addDirectory(writer.root(), "Tools");
    // 30000 bytes at 512 a block fill 58 blocks and part of another, which gives the 59 in the
    // expected line about the damaged file.
    const uint32_t icon = writer.addFile(tools, "IconEdit", Bytes(30000, 0x5A));
    writer.addFile(writer.root(), "ReadMe", Bytes(900, 'r'));
    // Index 10 is the eleventh data block, so the program reports it as data block 11.
    return {writer.image(), writer.dataBlocks(icon)[10]};
}

// Splits a block number into cylinder, side and sector, with 11 sectors a side and 22 a cylinder.
// Block 880 gives 880 / 22 = 40, 80 % 2 = 0 and 880 % 11 = 0: cylinder 40, side 0, sector 0.
sim::SectorFault faultAt(uint32_t block) {
    return {int(block / 22), int(block / 11 % 2), int(block % 11), sim::SectorFault::Kind::Bad, 1};
}

TEST(BatchProgram, ThreeDisksNamedFromTheirVolumesWithTheDamagedFileInTheSummary) {
    TempDir dir;
    // The first and third volumes share a name, so the third has to be saved as Workbench-2.adf
    // and leave the first image alone.
    const Volume first = volumeNamed("Workbench"), second = volumeNamed("Extras"), third = volumeNamed("Workbench");
    sim::VirtualBoard board;
    board.loadAdfBytes(first.image, false);
    sim::BoardConfig config = board.config();
    config.firmware.features |= sim::FirmwareSpec::DiskChangePin;
    board.setConfig(config);
    ASSERT_TRUE(board.start());

    RunningProgram program(Program, {board.devicePath(), "--batch", dir.path().string(), "--retries", "1", "--on-error",
                                     "ignore", "--quiet"});
    ASSERT_TRUE(program.started());
    const Volume* next[] = {&second, &third};
    for (int swap = 0; swap < 2; ++swap) {
        // The output keeps earlier prompts, so the expected count grows with each round; otherwise
        // the first disk's prompt would satisfy the second wait. Taking the disk out before the
        // prompt could cut a read short.
        ASSERT_TRUE(program.waitForOutput("Take the disk out", 30s, size_t(swap + 1))) << tailOf(program.output());
        board.removeDisk();
        ASSERT_TRUE(program.waitForOutput("Put the next disk in.", 10s, size_t(swap + 1))) << tailOf(program.output());
        // Faults belong to the drive and would carry over to the next disk, so they are cleared at
        // each swap and set again just for Extras. This happens while the drive is empty, before
        // the new disk can be read.
        sim::DriveFaults faults = board.config().drive;
        faults.sectors.clear();
        if (next[swap] == &second) faults.sectors = {faultAt(second.damagedBlock)};
        board.setDriveFaults(faults);
        board.loadAdfBytes(next[swap]->image, false);
    }
    ASSERT_TRUE(program.waitForOutput("Take the disk out", 30s, 3)) << tailOf(program.output());
    program.signal(SIGINT);
    ASSERT_TRUE(program.waitForExit(10s));
    // One disk with a bad sector is enough to make the batch end with 3, though the other two have
    // exit code 0 in the table.
    EXPECT_EQ(program.exitCode(), 3) << tailOf(program.output());

    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"Extras.adf", "Workbench-2.adf", "Workbench.adf", "batch-summary.csv"}));
    EXPECT_TRUE(bytesOf(dir / "Workbench.adf") == first.image);
    EXPECT_TRUE(bytesOf(dir / "Workbench-2.adf") == third.image);
    const std::string output = program.output();
    EXPECT_NE(output.find("  Tools/IconEdit: data block 11 of 59 (block " + std::to_string(second.damagedBlock) + ")\n"),
              std::string::npos)
        << output;
    const size_t table = output.find("Batch of 3 disks:\n");
    ASSERT_NE(table, std::string::npos) << tailOf(output);
    EXPECT_NE(output.find("  Disk 2: Extras.adf, volume \"Extras\", partial success; 1759 good, 1 bad checksum, 0 missing; "
                          "damaged: Tools/IconEdit\n",
                          table),
              std::string::npos)
        << output.substr(table);
    // The scp column is empty because no --scp was given. The 1759 good sectors and 1 bad one add
    // up to 80 cylinders * 2 sides * 11 sectors = 1760.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytesOf(dir / "batch-summary.csv").data()), bytesOf(dir / "batch-summary.csv").size()),
              "disk,adf,scp,volume,density,result,exit code,good,bad checksum,missing,not read,damaged\n"
              "1,Workbench.adf,,Workbench,DD,success,0,1760,0,0,0,\n"
              "2,Extras.adf,,Extras,DD,partial success,3,1759,1,0,0,Tools/IconEdit\n"
              "3,Workbench-2.adf,,Workbench,DD,success,0,1760,0,0,0,\n");
}

// Without the disk-change signal the next disk is awaited by a key; a disk that is not DOS is
// numbered, and SCP with ADF gives both images of each disk.
TEST(BatchProgram, ByKeyWithFluxAndADiskThatIsNotDos) {
    TempDir dir;
    sim::VirtualBoard board;
    ASSERT_TRUE(startBoard(board));  // dd-random: no file system
    ProgramOptions keys;
    keys.input = "n\x1b";  // the next disk, then the end
    const ProgramRun run = runOnBoard(board, {"--batch", dir.path().string(), "--scp", "--adf", "--summary",
                                              (dir / "table.json").string(), "--quiet"},
                                      keys);
    EXPECT_EQ(run.exitCode, 0) << tailOf(run.output);
    // The disk stays in the drive, so both rounds read the same one and save it under their own
    // numbers. With --summary the table goes to the named file and no batch-summary.csv appears.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"disk-1.adf", "disk-1.scp", "disk-2.adf", "disk-2.scp", "table.json"}));
    EXPECT_TRUE(bytesOf(dir / "disk-2.adf") == bytesOf(Fixtures / "dd-random.adf"));
    const nlohmann::json table = reportOf(dir / "table.json");
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table.at(1).at("scp"), "disk-2.scp");
    EXPECT_EQ(table.at(1).at("volume"), "");
}

// A disk whose root block does not read: its line names the root and says that files may be
// lost, never that nothing was.
TEST(BatchProgram, ADiskWhoseRootDoesNotReadMayHaveLostFiles) {
    TempDir dir;
    const Volume disk = volumeNamed("Workbench");
    sim::VirtualBoard board;
    board.loadAdfBytes(disk.image, false);
    sim::BoardConfig config = board.config();
    // Block 880 is the root block and holds the volume name, which is why the image falls back to
    // disk-1.adf and the volume is unknown.
    config.drive.sectors = {faultAt(880)};
    board.setConfig(config);
    ASSERT_TRUE(board.start());
    ProgramOptions keys;
    keys.input = "\x1b";
    const ProgramRun run = runOnBoard(board, {"--batch", dir.path().string(), "--retries", "1", "--on-error", "ignore",
                                              "--quiet"},
                                      keys);
    EXPECT_EQ(run.exitCode, 3) << tailOf(run.output);
    EXPECT_NE(run.output.find("  Disk 1: disk-1.adf, volume unknown, partial success; 1759 good, 1 bad checksum, 0 missing; "
                              "damaged: the root block (files may be lost)\n"),
              std::string::npos)
        << tailOf(run.output);
    EXPECT_EQ(run.output.find("nothing lost"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace Tarvelin
