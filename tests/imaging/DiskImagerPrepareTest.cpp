/*
 * Checks how DiskImager opens and readies a drive, and how it detects disk density, against a
 * simulated board. Each test starts a board, opens the imager on its port, then compares returned
 * values, link state or the last bytes the board received.
 */
#include <gtest/gtest.h>

#include "imaging/DiskImager.h"
#include "sim/VirtualBoard.h"

namespace Tarvelin {
namespace {

// Widens the path one char at a time, which is right only for ASCII device paths.
std::wstring portOf(const sim::VirtualBoard& board) {
    std::string path = board.devicePath();
    return {path.begin(), path.end()};
}

TEST(DiskImagerPrepare, ReadiesTheDriveAtCylinderZeroUpperSide) {
    sim::VirtualBoard board;
    board.loadBlank(false);
    ASSERT_TRUE(board.start());
    DiskImager imager;
    ASSERT_TRUE(imager.openAndPrepareDrive(portOf(board)));
    EXPECT_TRUE(imager.link().isOpen());
    auto sent = board.bytesFromPc();
    std::string tail(sent.end() - 3, sent.end());
    EXPECT_EQ(tail, "+.[");
}

// The link is already shut when the caller gets false, so the result and the command must survive
// the close to be readable.
TEST(DiskImagerPrepare, FailedRewindClosesTheLinkAndKeepsTheReason) {
    sim::BoardConfig config;
    config.drive.trackZeroNotFound = true;
    sim::VirtualBoard board(config);
    ASSERT_TRUE(board.start());
    DiskImager imager;
    EXPECT_FALSE(imager.openAndPrepareDrive(portOf(board)));
    EXPECT_FALSE(imager.link().isOpen());
    EXPECT_EQ(imager.link().lastResult(), LinkResult::TrackZeroNotFound);
    EXPECT_EQ(imager.link().lastCommand(), LinkCommand::Rewind);
}

TEST(DiskImagerPrepare, DensityDetection) {
    DiskImager closed;
    bool hd = true;
    EXPECT_EQ(closed.detectDiskDensity(hd), 6);

    struct Case {
        bool hdDisk;
        bool noDisk;
        int expected;
        bool expectedHd;
    };
    for (Case c : {Case{false, false, 0, false}, Case{true, false, 0, true}, Case{false, true, 1, false}}) {
        sim::BoardConfig config;
        config.drive.noDisk = c.noDisk;
        sim::VirtualBoard board(config);
        board.loadBlank(c.hdDisk);
        if (c.noDisk) board.removeDisk();
        ASSERT_TRUE(board.start());
        DiskImager imager;
        ASSERT_TRUE(imager.openAndPrepareDrive(portOf(board)));
        // Starts as the opposite of the expected answer, so a call that never writes it fails the
        // check.
        bool detected = !c.expectedHd;
        EXPECT_EQ(imager.detectDiskDensity(detected), c.expected);
        if (c.expected == 0) {
            EXPECT_EQ(detected, c.expectedHd);
        }
        // Lower side, cylinder 0, then the density question.
        auto sent = board.bytesFromPc();
        std::string tail(sent.end() - 6, sent.end());
        // The same six bytes are expected with no disk in, so the question is asked before its
        // absence is reported.
        EXPECT_EQ(tail, std::string("]=00") + char(5) + "T");
    }
}

}  // namespace
}  // namespace Tarvelin
