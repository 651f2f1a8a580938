// The track write exchange on the wire, against a scripted board.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "WriteScriptedBoard.h"
#include "transfer/TrackEncoders.h"
#include "transfer/TrackWrite.h"

namespace Tarvelin {
namespace {

using testing::WriteScriptedBoard;
using testing::WriteScript;
using Bytes = std::vector<uint8_t>;

// A scripted board with a link opened to it. The board is declared first, so it exists before the
// port is opened and outlives the link. density keeps PortError when opening fails, so a test that
// asserts density alone also covers the open.
struct OpenLink {
    explicit OpenLink(WriteScript script = {}, bool hd = false) : board(script) {
        opened = link.openPort(board.path(), false);
        if (opened == LinkResult::Ok) density = link.setDiskDensity(hd);
    }
    WriteScriptedBoard board;
    ArduinoLink link;
    LinkResult opened = LinkResult::PortError;
    LinkResult density = LinkResult::PortError;
};

Bytes irregularTrack(size_t length) {
    Bytes mfm(length);
    // Multiples of 7 win over multiples of 5: index 0 is 0x44, 5 is 0x89, 35 is 0x44 again and 1
    // to 4 are 0xAA. A lost or shifted byte therefore shows, which a constant fill would hide.
    for (size_t i = 0; i < length; ++i) mfm[i] = (i % 7 == 0) ? 0x44 : (i % 5 == 0 ? 0x89 : 0xAA);
    return mfm;
}

TEST(TrackWrite, PlainDoubleDensityExchange) {
    OpenLink o;
    ASSERT_EQ(o.opened, LinkResult::Ok);
    ASSERT_EQ(o.density, LinkResult::Ok);
    const Bytes mfm = irregularTrack(11978);
    EXPECT_EQ(writeCurrentTrack(o.link, mfm, 1), LinkResult::Ok);
    EXPECT_EQ(o.link.lastCommand(), LinkCommand::WriteTrack);
    EXPECT_EQ(o.link.lastResult(), LinkResult::Ok);
    // The length goes high byte first: 11978 is 0x2ECA, sent as 0x2E 0xCA. The 0x01 after it is
    // the index-align argument.
    Bytes expected{'>', 0x2E, 0xCA, 0x01};
    expected.insert(expected.end(), mfm.begin(), mfm.end());
    EXPECT_EQ(o.board.received(), expected);
}

TEST(TrackWrite, NibbleExchangeCarriesTheEncodedBytes) {
    OpenLink o;
    ASSERT_EQ(o.density, LinkResult::Ok);
    const Bytes mfm = irregularTrack(13630);
    Bytes nibbles;
    ASSERT_TRUE(encodeDdNibbles(mfm, true, nibbles));
    EXPECT_EQ(writeCurrentTrackPrecomp(o.link, mfm, 0, true), LinkResult::Ok);
    const Bytes received = o.board.received();
    ASSERT_GE(received.size(), 4u);
    EXPECT_EQ(received[0], '}');
    // The header counts the encoded bytes that follow, not the MFM bytes they were made from.
    EXPECT_EQ(size_t(received[1]) << 8 | received[2], nibbles.size());
    EXPECT_EQ(received[3], 0);
    EXPECT_EQ(o.board.lastData(), nibbles);
}

TEST(TrackWrite, HighDensityCodesHaveNoLengthAndEndWithZero) {
    OpenLink o({}, true);
    ASSERT_EQ(o.density, LinkResult::Ok);
    ASSERT_TRUE(o.link.isHD());
    // 0xAA has a flux change every two cells, four to the byte. Each change becomes the two-bit
    // code 1, so each MFM byte becomes one code byte 0x55 and the code count equals the track
    // length.
    const Bytes mfm(23946, 0xAA);
    // The code form is the same whichever write operation is used.
    EXPECT_EQ(writeCurrentTrackPrecomp(o.link, mfm, 1, true), LinkResult::Ok);
    EXPECT_EQ(writeCurrentTrack(o.link, mfm, 1), LinkResult::Ok);
    Bytes oneWrite{'>', 0x01};
    oneWrite.insert(oneWrite.end(), mfm.size(), 0x55);
    oneWrite.push_back(0x00);
    Bytes expected = oneWrite;
    expected.insert(expected.end(), oneWrite.begin(), oneWrite.end());
    EXPECT_EQ(o.board.received(), expected);
}

TEST(TrackWrite, FirmwareSeventeenRefusesNibblesButWritesPlain) {
    OpenLink o({.version = "V1.7"});
    ASSERT_EQ(o.density, LinkResult::Ok);
    // The refusal is only returned: lastResult must keep what the density command left.
    // sendTrackData makes the same check itself, and the link still writes the plain form
    // afterwards.
    const LinkResult before = o.link.lastResult();
    const Bytes mfm(100, 0xAA);
    EXPECT_EQ(writeCurrentTrackPrecomp(o.link, mfm, 1, true), LinkResult::OldFirmware);
    EXPECT_EQ(sendTrackData(o.link, mfm, 1, true), LinkResult::OldFirmware);
    EXPECT_EQ(o.link.lastResult(), before);
    EXPECT_TRUE(o.board.received().empty());
    EXPECT_EQ(writeCurrentTrack(o.link, mfm, 1), LinkResult::Ok);
    EXPECT_EQ(o.board.lastData(), mfm);
}

TEST(TrackWrite, FirmwareEighteenRefusesHighDensity) {
    OpenLink o({.version = "V1.8"}, true);
    ASSERT_EQ(o.density, LinkResult::Ok);
    const Bytes mfm(100, 0xAA);
    EXPECT_EQ(writeCurrentTrack(o.link, mfm, 1), LinkResult::OldFirmware);
    EXPECT_EQ(writeCurrentTrackPrecomp(o.link, mfm, 1, false), LinkResult::OldFirmware);
    // As with the refused nibbles, the link's own last result is not changed, and nothing reaches
    // the board.
    EXPECT_NE(o.link.lastResult(), LinkResult::OldFirmware);
    EXPECT_TRUE(o.board.received().empty());
}

TEST(TrackWrite, FluxEraseNeedsBuildEighteen) {
    {
        // The version stays 1.9 in both halves, so the build number alone decides. Unlike a
        // refused write, a refused erase is recorded in lastResult and lastCommand.
        OpenLink o({.build = 17});
        ASSERT_EQ(o.density, LinkResult::Ok);
        EXPECT_EQ(eraseTrackFlux(o.link), LinkResult::OldFirmware);
        EXPECT_EQ(o.link.lastResult(), LinkResult::OldFirmware);
        EXPECT_EQ(o.link.lastCommand(), LinkCommand::EraseFlux);
        EXPECT_TRUE(o.board.received().empty());
    }
    OpenLink o({.build = 18});
    ASSERT_EQ(o.density, LinkResult::Ok);
    EXPECT_EQ(eraseTrackFlux(o.link), LinkResult::Ok);
    EXPECT_EQ(o.board.received(), Bytes{'w'});
}

// One scripted board answers a write and then an erase on the same link; write and erase are the
// results expected in that order.
struct ReplyCase {
    std::string name;
    WriteScript script;
    LinkResult write;
    LinkResult erase;
};

class TrackWriteReplies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(TrackWriteReplies, MapToResults) {
    const ReplyCase& c = GetParam();
    OpenLink o(c.script);
    ASSERT_EQ(o.density, LinkResult::Ok);
    const Bytes mfm(64, 0xAA);
    EXPECT_EQ(writeCurrentTrackPrecomp(o.link, mfm, 1, true), c.write);
    EXPECT_EQ(o.link.lastResult(), c.write);
    EXPECT_EQ(o.link.lastCommand(), LinkCommand::WriteTrack);
    // Runs straight after the write, which has failed in each case, so it also shows that nothing
    // left over from that exchange is taken as the erase's reply.
    EXPECT_EQ(eraseTrackFlux(o.link), c.erase);
    EXPECT_EQ(o.link.lastResult(), c.erase);
}

// The erase gets accept, ready and a closing "1" in one reply, so go and status cannot affect it.
// With ready 'Q' the write stops as unknown, but the erase receives "1Q1" and succeeds; only 'N'
// in the middle means write protected.
const ReplyCase ReplyCases[] = {
    {"refused", {.accept = '0'}, LinkResult::ErrorResponse, LinkResult::ErrorResponse},
    {"writeProtected", {.ready = 'N'}, LinkResult::DiskWriteProtected, LinkResult::DiskWriteProtected},
    {"notReady", {.ready = 'Q'}, LinkResult::UnknownResponse, LinkResult::Ok},
    {"noGo", {.go = '?'}, LinkResult::UnknownResponse, LinkResult::Ok},
    {"timeout", {.status = 'X'}, LinkResult::WriteTimeout, LinkResult::Ok},
    {"badData", {.status = 'Y'}, LinkResult::BoardReceivedBadData, LinkResult::Ok},
    {"overrun", {.status = 'Z'}, LinkResult::SerialOverrun, LinkResult::Ok},
    {"oddStatus", {.status = '7'}, LinkResult::UnknownResponse, LinkResult::Ok},
};

INSTANTIATE_TEST_SUITE_P(Board, TrackWriteReplies, ::testing::ValuesIn(ReplyCases),
                         [](const auto& info) { return info.param.name; });

TEST(TrackWrite, SilenceAfterTheDataIsWriteStatusFailed) {
    // The board takes all 64 bytes and then says nothing. Silence has its own result, apart from
    // the UnknownResponse that an odd status byte gives.
    OpenLink o({.status = 0});
    ASSERT_EQ(o.density, LinkResult::Ok);
    const Bytes mfm(64, 0xAA);
    EXPECT_EQ(writeCurrentTrack(o.link, mfm, 0), LinkResult::WriteStatusFailed);
}

TEST(TrackWrite, ClosedLinkSendsNothingAndFails) {
    // The port is never opened. The test asks only that both calls fail, not with which result.
    ArduinoLink link;
    const Bytes mfm(64, 0xAA);
    EXPECT_NE(writeCurrentTrack(link, mfm, 0), LinkResult::Ok);
    EXPECT_NE(eraseTrackFlux(link), LinkResult::Ok);
}

}  // namespace
}  // namespace Tarvelin
