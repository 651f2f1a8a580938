// The flux write ("W") on the wire, against a scripted board: the header and the packed groups
// as the board receives them, the firmware and density gates, and every reply of the board.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/flux/FluxWriteScriptedBoard.h"
#include "transfer/FluxWrite.h"

namespace Tarvelin {
namespace {

using testing::FluxScript;
using testing::FluxWriteScriptedBoard;
using Bytes = std::vector<uint8_t>;
using Intervals = std::vector<uint32_t>;

// The board is declared before the link, so it is built first, with its thread already answering
// when openPort runs in the constructor's body, and it is destroyed after the link. The density is
// changed only once the port is open, so opened keeps the first failure. A test has to assert it
// before using the link.
struct OpenLink {
    explicit OpenLink(FluxScript script = {}, bool hd = false) : board(std::move(script)) {
        opened = link.openPort(board.port(), false);
        if (opened == LinkResult::Ok && hd) opened = link.setDiskDensity(true);
    }
    FluxWriteScriptedBoard board;
    ArduinoLink link;
    LinkResult opened = LinkResult::PortError;
};

Intervals repeated(Intervals pattern, size_t times) {
    Intervals out;
    for (size_t i = 0; i < times; ++i) out.insert(out.end(), pattern.begin(), pattern.end());
    return out;
}

// Braces and parentheses mean different things in the parts passed here: {6000} is a single value
// of 6000, because a braced list picks the initializer-list constructor, while Intervals(8, 2000)
// is eight values of 2000.
template <typename T>
std::vector<T> concat(std::initializer_list<std::vector<T>> parts) {
    std::vector<T> out;
    for (const std::vector<T>& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Fitting is switched off so that the intervals reach the board as given and the expected bytes
// can be worked out by hand. The speed still matters, because the index offset in the header
// scales with it.
FluxWriteRequest unfitted(const Intervals& intervals, uint32_t indexOffset = 0, uint8_t indexAligned = 0,
                          float rpm = 300) {
    FluxWriteRequest r;
    r.intervals = intervals;
    r.indexOffset = indexOffset;
    r.fitToRevolution = false;
    r.indexAligned = indexAligned;
    r.rpm = rpm;
    return r;
}

// Has to stay above WireCases, which copies it during static initialization: variables of one
// source file are initialized in the order of their definitions.
const Bytes FillerGroup = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The data starts with the single first byte and ends with the filler group; the "W" is not part
// of either list. The name becomes part of the test's name, so it may hold only letters, digits
// and underscores.
struct WireCase {
    std::string name;
    Intervals intervals;
    uint32_t indexOffset;
    uint8_t indexAligned;
    float rpm;
    Bytes header;
    Bytes data;
};

// Values: 2000 ns -> 0, 6000 -> 27 (0b11011), 8000 -> 43, sent as the first byte 30 and 17 in the
// first group. Eight zeros are 168 units, topped up by 5 each to 208.
const WireCase WireCases[] = {
    {"FirstValueAloneAndATopUp",
     concat<uint32_t>({{6000}, Intervals(8, 2000), Intervals(8, 6000)}),
     0,
     1,
     300,
     {0, 0, 0, 1},
     concat<uint8_t>({{27}, {0x05, 0x55, 0x55, 0x05, 0x55}, {0xFB, 0xBB, 0xBB, 0xFB, 0xBB}, FillerGroup})},
    {"LongFirstValueChainsIntoTheGroups",
     concat<uint32_t>({{8000}, Intervals(7, 6000)}),
     1'000'000,
     0,
     300,
     {0x80, 0x3E, 0x00, 0},  // 16000 ticks of 62.5 ns
     concat<uint8_t>({{30}, {0xF1, 0xBB, 0xBB, 0xFB, 0xBB}, FillerGroup})},
    {"IndexOffsetScalesWithTheSpeed",
     concat<uint32_t>({{8000}, Intervals(7, 6000)}),
     1'000'000,
     0,
     330,
     {0xD2, 0x38, 0x00, 0},  // 14545.45 ticks, rounded up
     concat<uint8_t>({{30}, {0xF1, 0xBB, 0xBB, 0xFB, 0xBB}, FillerGroup})},
};

class FluxWriteOnTheWire : public ::testing::TestWithParam<WireCase> {};

TEST_P(FluxWriteOnTheWire, SendsHeaderThenFirstByteGroupsAndFillers) {
    const WireCase& c = GetParam();
    OpenLink o;
    ASSERT_EQ(o.opened, LinkResult::Ok);
    // Ok depends on the board's status byte, which the board sends after it has recorded the
    // filler group. The bytes compared below are therefore complete by the time this returns.
    EXPECT_EQ(writeTrackFlux(o.link, unfitted(c.intervals, c.indexOffset, c.indexAligned, c.rpm)), LinkResult::Ok);
    EXPECT_EQ(o.link.lastCommand(), LinkCommand::WriteFlux);
    EXPECT_EQ(o.link.lastResult(), LinkResult::Ok);
    // Recording starts with the end of the handshake, so a match also shows that nothing was sent
    // between the handshake and the "W". The second layout makes 16 bytes: 1 command, 4 header, 1
    // first byte and two groups of 5.
    Bytes expected = {'W'};
    expected.insert(expected.end(), c.header.begin(), c.header.end());
    expected.insert(expected.end(), c.data.begin(), c.data.end());
    EXPECT_EQ(o.board.sent(), expected);
}

INSTANTIATE_TEST_SUITE_P(Layouts, FluxWriteOnTheWire, ::testing::ValuesIn(WireCases),
                         [](const auto& info) { return info.param.name; });

// A fitted revolution of double-density data still ends with the filler group, and the board
// takes it whole.
TEST(FluxWriteFittedOnTheWire, GoesOutWholeWithItsFillerGroup) {
    OpenLink o;
    ASSERT_EQ(o.opened, LinkResult::Ok);
    // One pattern lasts 28000 ns, so 7000 of them make 196 ms, a little less than the 200 ms of a
    // turn at 300 RPM.
    const Intervals track = repeated({4000, 6000, 4000, 8000, 6000}, 7000);
    FluxWriteRequest request = unfitted(track);
    request.fitToRevolution = true;
    EXPECT_EQ(writeTrackFlux(o.link, request), LinkResult::Ok);
    const auto writes = o.board.writes();
    ASSERT_EQ(writes.size(), 1u);
    const Bytes& data = writes[0].data;
    // The first byte and the filler group alone are 6 bytes, so more than that means that at least
    // one group of track data went out.
    ASSERT_GT(data.size(), 6u);
    EXPECT_EQ((data.size() - 1) % 5, 0u);
    EXPECT_EQ(Bytes(data.end() - 5, data.end()), FillerGroup);
    EXPECT_EQ(o.board.sent().size(), 1 + 4 + data.size());
}

TEST(FluxWriteGates, FirmwareBefore1921AndHighDensityLinksSendNothing) {
    const Intervals track = repeated({4000, 6000, 8000}, 10);
    struct Gate {
        std::string name;
        FluxScript script;
        bool hd;
        LinkResult result;
    };
    const Gate gates[] = {
        {"1.9.20", {.build = 20}, false, LinkResult::OldFirmware},
        {"1.8", {.version = "V1.8"}, false, LinkResult::OldFirmware},
        {"HD link", {}, true, LinkResult::MediaMismatch},
    };
    for (const Gate& g : gates) {
        OpenLink o(g.script, g.hd);
        ASSERT_EQ(o.opened, LinkResult::Ok) << g.name;
        // Taken after opening because the density change of the HD link may already have put
        // commands on record; the gate must add nothing to them.
        const std::string before = o.board.commands();
        EXPECT_EQ(writeTrackFlux(o.link, unfitted(track)), g.result) << g.name;
        EXPECT_EQ(o.link.lastResult(), g.result) << g.name;
        EXPECT_EQ(o.link.lastCommand(), LinkCommand::WriteFlux) << g.name;
        EXPECT_EQ(o.board.commands(), before) << g.name;
    }
    OpenLink hd({}, true);
    ASSERT_EQ(hd.opened, LinkResult::Ok);
    writeTrackFlux(hd.link, unfitted(track));
    EXPECT_EQ(hd.link.lastResultText(), "Write Flux only supports DD disks and data");

    // Build 21 is accepted where 20 is refused above, which pins the limit from both sides. V2.0
    // with build 0 shows that a newer version passes whatever its build number.
    for (FluxScript passes : {FluxScript{.build = 21}, FluxScript{.version = "V2.0", .build = 0}}) {
        OpenLink o(passes);
        ASSERT_EQ(o.opened, LinkResult::Ok);
        EXPECT_EQ(writeTrackFlux(o.link, unfitted(track)), LinkResult::Ok)
            << passes.version << "." << int(passes.build);
        EXPECT_EQ(o.board.writes().size(), 1u);
    }
}

// Nothing to write, and noise, erase the track through the flux path; high-density data is
// refused before anything is sent.
TEST(FluxWriteGates, EmptyAndNoiseEraseWhileHighDensityDataIsRefused) {
    Intervals noise;
    // The counts roughly halve with each longer interval: 2000, 1000, 480, 240 and 120, or 3840
    // intervals in all. They are appended as five runs of equal length, not mixed.
    for (auto [ns, n] : {std::pair{2000u, 50}, {4000u, 25}, {6000u, 12}, {8000u, 6}, {10000u, 3}})
        noise.insert(noise.end(), size_t(n) * 40, ns);
    struct Case {
        std::string name;
        Intervals intervals;
        LinkResult result;
        LinkCommand command;
        std::string sent;
    };
    // The glitches are both shorter than 1000 ns and leave nothing to write. The link is in double
    // density here, so the refusal in the last case comes from the intervals and not from the
    // link's setting.
    const Case cases[] = {
        {"Empty", {}, LinkResult::Ok, LinkCommand::EraseFlux, "w"},
        {"OnlyGlitches", {400, 999}, LinkResult::Ok, LinkCommand::EraseFlux, "w"},
        {"Noise", noise, LinkResult::Ok, LinkCommand::EraseFlux, "w"},
        {"HighDensity", repeated({2000, 3000, 3000}, 2000), LinkResult::MediaMismatch, LinkCommand::WriteFlux, ""},
    };
    for (const Case& c : cases) {
        OpenLink o;
        ASSERT_EQ(o.opened, LinkResult::Ok);
        EXPECT_EQ(writeTrackFlux(o.link, unfitted(c.intervals)), c.result) << c.name;
        EXPECT_EQ(o.link.lastCommand(), c.command) << c.name;
        EXPECT_EQ(o.board.commands(), c.sent) << c.name;
    }
}

struct ReplyCase {
    std::string name;
    FluxScript script;
    LinkResult result;
};

class FluxWriteReplies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(FluxWriteReplies, MapToResults) {
    const ReplyCase& c = GetParam();
    OpenLink o(c.script);
    ASSERT_EQ(o.opened, LinkResult::Ok);
    // Eleven bytes of data: a write the board does not take gives up after 2 s + 200 ms a byte.
    const Intervals track(9, 6000);
    EXPECT_EQ(writeTrackFlux(o.link, unfitted(track)), c.result);
    EXPECT_EQ(o.link.lastResult(), c.result);
    EXPECT_EQ(o.link.lastCommand(), LinkCommand::WriteFlux);
    // The hold is lifted before the bytes are counted, so that a header still waiting in the line
    // could reach the board and show up below.
    o.board.release();
    // The header went out only when the board was ready and took it; the data only after it.
    const bool headerTaken = c.script.accept == '1' && c.script.ready == 'Y' && !c.script.holdHeader;
    // A write that ends in an error status is still recorded, because the board takes all the data
    // before it answers.
    EXPECT_EQ(o.board.writes().size(), headerTaken ? 1u : 0u);
    const Bytes sent = o.board.sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0], 'W');
    if (!headerTaken) {
        EXPECT_EQ(sent.size(), 1u);
    }
}

const ReplyCase ReplyCases[] = {
    {"Done1", {.statuses = "1"}, LinkResult::Ok},
    {"DoneI", {.statuses = "I"}, LinkResult::Ok},
    {"TimeoutX", {.statuses = "X"}, LinkResult::WriteTimeout},
    {"BadDataY", {.statuses = "Y"}, LinkResult::BoardReceivedBadData},
    {"OverrunZ", {.statuses = "Z"}, LinkResult::SerialOverrun},
    {"OtherStatus", {.statuses = "7"}, LinkResult::UnknownResponse},
    {"NoStatus", {.statuses = " "}, LinkResult::WriteStatusFailed},
    {"Refused", {.accept = '0'}, LinkResult::ErrorResponse},
    {"WriteProtected", {.ready = 'N'}, LinkResult::DiskWriteProtected},
    {"NoAnswer", {.ready = ' '}, LinkResult::ReadResponseFailed},
    {"OtherAnswer", {.ready = 'Q'}, LinkResult::UnknownResponse},
    {"HeaderNotTaken", {.holdHeader = true}, LinkResult::TrackDataSendFailed},
};

INSTANTIATE_TEST_SUITE_P(Board, FluxWriteReplies, ::testing::ValuesIn(ReplyCases),
                         [](const auto& info) { return info.param.name; });

// The board goes away with the data on its way: more than the line holds, so the PC is still
// writing it when the board is gone.
TEST(FluxWriteReplyData, NotTakenIsTrackDataSendFailed) {
    OpenLink o({.hangUpAfterHeader = true});
    ASSERT_EQ(o.opened, LinkResult::Ok);
    // 140000 values of 11 are 87500 bytes; at 100 RPM they fit in two revolutions.
    const Intervals track(140001, 4000);
    EXPECT_EQ(writeTrackFlux(o.link, unfitted(track, 0, 0, 100)), LinkResult::TrackDataSendFailed);
    EXPECT_EQ(o.link.lastResult(), LinkResult::TrackDataSendFailed);
    const Bytes sent = o.board.sent();
    // Five is a lower bound: the board may have read data into its buffer together with the
    // header, and it still works through that buffer after hanging up.
    ASSERT_GE(sent.size(), 5u);
    EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 5), (Bytes{'W', 0, 0, 0, 0}));
}

TEST(FluxWriteGates, ClosedLinkFails) {
    ArduinoLink link;
    const Intervals track = repeated({4000, 6000}, 10);
    EXPECT_NE(writeTrackFlux(link, unfitted(track)), LinkResult::Ok);
}

}  // namespace
}  // namespace Tarvelin
