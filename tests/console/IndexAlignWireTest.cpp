// What an ADF write puts on the wire for the first track, firmware by firmware: index-aligned
// (the image from the end of its lead-in, align byte 1) only where the firmware can do it, the
// whole image with align byte 0 elsewhere, whatever the console asks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>

#include "codec/AdfTrackImage.h"
#include "tests/console/ProgramOnBoard.h"
#include "transfer/TrackEncoders.h"
#include "transfer/TrackWrite.h"

namespace Tarvelin {
namespace {

using namespace testing;

struct AlignCase {
    std::string name;
    int major, minor, build;
    bool hd;
    char command;  // '>' plain or HD codes, '}' nibbles
    bool aligned;
};

class IndexAlignOnTheWire : public ::testing::TestWithParam<AlignCase> {};

TEST_P(IndexAlignOnTheWire, FirstTrackGoesOutAsTheFirmwareAllows) {
    const AlignCase& c = GetParam();
    sim::VirtualBoard board;
    board.loadBlank(c.hd);
    ASSERT_TRUE(startBoard(
        board,
        [&](sim::BoardConfig& config) {
            config.firmware.major = c.major;
            config.firmware.minor = c.minor;
            config.firmware.build = c.build;
            config.drive.seekFailCylinder = 1;  // cylinder 0 is all the wire needs to show
        },
        nullptr));
    const char* adf = c.hd ? "hd-random.adf" : "dd-random.adf";
    const ProgramRun result = runOnBoard(board, {(Fixtures / adf).string(), "WRITE"});
    ASSERT_NE(result.output.find("Writing Track 0, Lower side"), std::string::npos) << tailOf(result.output);

    const Bytes file = bytesOf(Fixtures / adf);
    AdfTrackImage image(c.hd);
    image.build(0, DiskSurface::Lower, std::span(file).first((c.hd ? 22 : 11) * 512));
    const Bytes mfm(image.sendData(c.aligned), image.sendData(c.aligned) + image.sendLength(c.aligned));
    Bytes payload = mfm;
    if (c.hd) {
        ASSERT_TRUE(encodeHdCodes(mfm, payload));
    } else if (c.command == '}') {
        ASSERT_TRUE(encodeDdNibbles(mfm, false, payload));
    }
    Bytes expected{uint8_t(c.command)};
    if (!c.hd) expected.insert(expected.end(), {uint8_t(payload.size() >> 8), uint8_t(payload.size())});
    expected.push_back(c.aligned ? 1 : 0);
    expected.insert(expected.end(), payload.begin(), payload.end());

    const Bytes sent = board.bytesFromPc();
    EXPECT_NE(std::search(sent.begin(), sent.end(), expected.begin(), expected.end()), sent.end())
        << (c.aligned ? "aligned, " : "unaligned, ") << mfm.size() << " MFM bytes";
}

INSTANTIATE_TEST_SUITE_P(Firmware, IndexAlignOnTheWire,
                         ::testing::Values(AlignCase{"v1_7_plainDd", 1, 7, 0, false, '>', false},
                                           AlignCase{"v1_8_nibbleDd", 1, 8, 0, false, '}', false},
                                           AlignCase{"v1_9_17_nibbleDd", 1, 9, 17, false, '}', false},
                                           AlignCase{"v1_9_17_hd", 1, 9, 17, true, '>', false},
                                           AlignCase{"v1_9_18_nibbleDd", 1, 9, 18, false, '}', true},
                                           AlignCase{"v1_9_18_hd", 1, 9, 18, true, '>', true},
                                           AlignCase{"v2_0_0_nibbleDd", 2, 0, 0, false, '}', true}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace Tarvelin
