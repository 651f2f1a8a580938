// A read over an image that exists, ended by a signal: the old image, its report and its map
// stay as they were, and what the read made goes beside them under one mark (.interrupted,
// -2, -3 ...), the report describing the very image beside it. A second signal while the first
// is being handled lets the read finish what it started: nothing half-written is left.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "base/Sha256.h"
#include "base/WideText.h"
#include "tests/console/SectorMapChecks.h"

namespace Tarvelin {
namespace {

using namespace testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

class InterruptedRead : public ::testing::Test {
protected:
    void SetUp() override {
        // A track takes its revolutions, so the read is still going when the signal comes.
        ASSERT_TRUE(startBoard(board, [](sim::BoardConfig& c) { c.realtime = true; }));
        writeBytes(dir / "disk.adf", oldImage());
        writeBytes(dir / "disk.json", Bytes{'o', 'l', 'd'});
        writeBytes(dir / "map.png", oldImage(100));
    }

    // Reads into disk.adf with its report and map, and sends the signals once two cylinders
    // are read; the program's output.
    std::string readAndStop(int signals) {
        RunningProgram program(Program, {board.devicePath(), (dir / "disk.adf").string(), "--report",
                                         (dir / "disk.json").string(), "--map", (dir / "map.png").string()});
        EXPECT_TRUE(program.waitForOutput("Reading DD Track 2, ", 60s)) << tailOf(program.output());
        for (int n = 0; n < signals; ++n) {
            // Apart, or the system takes two that come together as one; the read is still on
            // its track when the second comes.
            if (n > 0) std::this_thread::sleep_for(30ms);
            program.signal(SIGTERM);
        }
        EXPECT_TRUE(program.waitForExit(20s));
        EXPECT_TRUE(program.exitedNormally()) << "ended by signal " << program.endingSignal();
        EXPECT_EQ(program.exitCode(), 1);
        return program.output();
    }

    void expectOldFilesKept() {
        EXPECT_EQ(bytesOf(dir / "disk.adf"), oldImage());
        EXPECT_EQ(bytesOf(dir / "disk.json"), (Bytes{'o', 'l', 'd'}));
        EXPECT_EQ(bytesOf(dir / "map.png"), oldImage(100));
    }

    // The tracks read under the mark, and the report and map of exactly that image beside it.
    void expectMarked(const std::string& mark, const std::string& output) {
        const fs::path image = dir / ("disk" + mark + ".adf");
        const fs::path report = dir / ("disk" + mark + ".json");
        const fs::path map = dir / ("map" + mark + ".png");
        ASSERT_TRUE(fs::exists(image));
        const uintmax_t size = fs::file_size(image);
        EXPECT_GE(size, 4 * DdTrackData);
        EXPECT_LT(size, 160 * DdTrackData);
        EXPECT_EQ(size % DdTrackData, 0u);
        const nlohmann::json facts = reportOf(report);
        ASSERT_TRUE(facts.is_object()) << report;
        EXPECT_EQ(facts.at("image"), image.string());
        EXPECT_EQ(facts.at("imageSha256"), fileSha256Hex(fromUtf8(image.string())));
        EXPECT_EQ(facts.at("result"), "aborted");
        uint32_t width = 0, height = 0;
        EXPECT_FALSE(pixelCounts(bytesOf(map), width, height).empty()) << "no picture in " << map;
        EXPECT_NE(output.find("the tracks read are in " + image.string() + "."), std::string::npos) << tailOf(output);
        EXPECT_NE(output.find("Its report is " + report.string() + "."), std::string::npos) << tailOf(output);
        EXPECT_NE(output.find("Its sector map picture is " + map.string() + "."), std::string::npos);
    }

    sim::VirtualBoard board;
    TempDir dir;
};

TEST_F(InterruptedRead, KeepsTheOldReportAndMapAndMarksTheNewOnesAsTheImage) {
    const char* const marks[] = {".interrupted", ".interrupted-2", ".interrupted-3"};
    for (const char* mark : marks) {
        SCOPED_TRACE(mark);
        const std::string output = readAndStop(1);
        expectOldFilesKept();
        expectMarked(mark, output);
    }
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{"disk.adf", "disk.interrupted-2.adf", "disk.interrupted-2.json",
                                        "disk.interrupted-3.adf", "disk.interrupted-3.json", "disk.interrupted.adf",
                                        "disk.interrupted.json", "disk.json", "map.interrupted-2.png",
                                        "map.interrupted-3.png", "map.interrupted.png", "map.png"}));
}

// A mark already taken by any one of the three is passed over for all three, so they stay a set.
TEST_F(InterruptedRead, TakesTheFirstMarkNoneOfTheThreeHas) {
    writeBytes(dir / "map.interrupted.png", oldImage(50));
    const std::string output = readAndStop(1);
    expectOldFilesKept();
    expectMarked(".interrupted-2", output);
    EXPECT_FALSE(fs::exists(dir / "disk.interrupted.adf"));
    EXPECT_EQ(bytesOf(dir / "map.interrupted.png"), oldImage(50));
}

TEST_F(InterruptedRead, ASecondSignalLetsTheReadFinishWhatItStarted) {
    const std::string output = readAndStop(2);
    EXPECT_NE(output.find(finalLine("File aborted.")), std::string::npos) << tailOf(output);
    expectOldFilesKept();
    expectMarked(".interrupted", output);
    for (const std::string& name : dir.entries())
        EXPECT_EQ(name.find(".partial"), std::string::npos) << name << " was left behind";
}

}  // namespace
}  // namespace Tarvelin
