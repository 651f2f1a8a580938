// What the IPF writer sends a board for each track: the erases before the flux write, the
// write's header (index offset and alignment), and the one retry after lost data.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "FakeCapsSession.h"
#include "imaging/DiskImager.h"
#include "tests/flux/FluxWriteScriptedBoard.h"

namespace Tarvelin {
namespace {

using testing::FluxScript;
using testing::FluxWriteScriptedBoard;
using testing::FluxWriteSeen;

// One track of 99,999 cells (about a revolution) of 4, 6 and 8 us intervals on cylinder 0,
// lower side.
fakecaps::Image oneTrack(int32_t overlap) {
    std::string cells;
    for (int i = 0; i < 11111; ++i) cells += "100100010";
    fakecaps::Image image;
    image.highestCylinder = 0;
    image.highestHead = 0;
    image.tracks.push_back(fakecaps::Track::fromCells(0, 0, cells, overlap));
    return image;
}

struct WireRig {
    explicit WireRig(std::string statuses = "1") : board(FluxScript{.statuses = std::move(statuses)}) {
        opened = imager.link().openPort(board.port(), false) == LinkResult::Ok;
    }
    WriteDiskResult write(const fakecaps::Image& image, bool eraseFirst = false) {
        const std::string path = fake.writeImage(image);
        return imager.ipfToDisk(std::wstring(path.begin(), path.end()), EraseFirst{eraseFirst}, {});
    }
    // The commands of the job itself: the disk check and the two speed measurements come first.
    std::string trackCommands() {
        const std::string all = board.commands();
        const size_t start = all.find("^PP");
        return start == std::string::npos ? all : all.substr(start + 3);
    }

    fakecaps::FakeCapsSession fake;
    FluxWriteScriptedBoard board;
    DiskImager imager;
    bool opened = false;
};

struct StatusCase {
    std::string name;
    std::string statuses;  // the board's answer to each flux write
    WriteDiskResult result;
    std::string commands;  // from the seek on
    LinkResult linkResult;
    friend void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.name; }
};

class IpfFluxStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(IpfFluxStatus, LostDataIsWrittenOnceMoreOnAFreshErase) {
    const StatusCase& c = GetParam();
    WireRig rig(c.statuses);
    ASSERT_TRUE(rig.opened);
    EXPECT_EQ(rig.write(oneTrack(3)), c.result);
    EXPECT_EQ(rig.imager.link().lastResult(), c.linkResult);
    EXPECT_EQ(rig.trackCommands(), c.commands);
    const std::vector<FluxWriteSeen> writes = rig.board.writes();
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes[0].indexAligned(), 1);
    // The second try starts where the disk has turned to, not at the index.
    if (writes.size() == 2) {
        EXPECT_EQ(writes[1].indexAligned(), 0);
        EXPECT_EQ(writes[1].offsetTicks(), writes[0].offsetTicks());
        EXPECT_EQ(writes[1].data.size(), writes[0].data.size());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, IpfFluxStatus,
    ::testing::Values(StatusCase{"Done", "1", WriteDiskResult::Success, "=]wW", LinkResult::Ok},
                      StatusCase{"DoneWithIndex", "I", WriteDiskResult::Success, "=]wW", LinkResult::Ok},
                      StatusCase{"OverrunThenDone", "Z1", WriteDiskResult::Success, "=]wWwW", LinkResult::Ok},
                      StatusCase{"BadDataThenDone", "Y1", WriteDiskResult::Success, "=]wWwW", LinkResult::Ok},
                      StatusCase{"OverrunTwice", "ZZ", WriteDiskResult::CommunicationError, "=]wWwW",
                                 LinkResult::SerialOverrun},
                      StatusCase{"OverrunThenBadData", "ZY", WriteDiskResult::CommunicationError, "=]wWwW",
                                 LinkResult::BoardReceivedBadData},
                      StatusCase{"TimeoutIsNotRetried", "X", WriteDiskResult::CommunicationError, "=]wW",
                                 LinkResult::WriteTimeout}),
    [](const auto& info) { return info.param.name; });

TEST(IpfFluxWire, EraseFirstErasesBothWaysBeforeTheUsualFluxErase) {
    WireRig rig;
    ASSERT_TRUE(rig.opened);
    EXPECT_EQ(rig.write(oneTrack(5000), true), WriteDiskResult::Success);
    EXPECT_EQ(rig.trackCommands(), "=]XwwW");
}

// A splice inside the track is written from there, at its time after the index; a splice
// at the index is written from the index pulse. Either way the track is written once round,
// never past its own start.
TEST(IpfFluxWire, TheSpliceDecidesTheHeader) {
    struct Case {
        int32_t overlap;
        uint8_t aligned;
        double offsetMs;
    };
    size_t spliceInsideBytes = 0;
    for (const Case& c : {Case{5000, 0, 10.0}, Case{95000, 0, 190.0}, Case{3, 1, 0.0}, Case{99996, 1, 0.0}}) {
        SCOPED_TRACE(c.overlap);
        WireRig rig;
        ASSERT_TRUE(rig.opened);
        EXPECT_EQ(rig.write(oneTrack(c.overlap)), WriteDiskResult::Success);
        const std::vector<FluxWriteSeen> writes = rig.board.writes();
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].indexAligned(), c.aligned);
        // 62.5 ns ticks at 300 RPM.
        EXPECT_NEAR(writes[0].offsetTicks() * 62.5e-6, c.offsetMs, 0.02);
        if (c.overlap == 5000) spliceInsideBytes = writes[0].data.size();
        if (c.aligned) {
            EXPECT_LE(writes[0].data.size(), spliceInsideBytes + 5);
        }
    }
}

}  // namespace
}  // namespace Tarvelin
