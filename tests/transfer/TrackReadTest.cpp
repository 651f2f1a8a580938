/*
 * Checks readCurrentTrack against boards scripted over a pseudo-terminal, and expandFluxCodes on
 * its own against a table. Each wire test builds a handler that runs on the board's thread, opens
 * a Link, whose density decides the exchange, reads one track and then looks at the track, the
 * link's last result and the bytes the board received. Double density uses the block form, "<"
 * with an option byte and codes up to a zero byte; high density uses the stream form, "{" until
 * the PC sends "x" and the marker "XYZx1" comes back. Expected tracks are largely built with
 * expandFluxCodes, so a table failure makes the later ones doubtful.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "transfer/TrackRead.h"
#include "tests/transfer/TrackReadScriptedBoard.h"

namespace Tarvelin {
namespace {

using testing::ScriptedBoard;

// One row of the table. length is the size of the output and is independent of codes: codes may
// fill less than it, leaving zeros, or more, with the surplus dropped.
struct ExpandCase {
    // Becomes the end of the test's name, so it must be unique in the table and hold only
    // characters GoogleTest accepts there, such as letters and digits.
    const char* name;
    std::vector<uint8_t> codes;
    size_t length;
    std::vector<uint8_t> expected;
};

class ExpandFluxCodes : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(ExpandFluxCodes, AppendsEachCodesBitsInOrder) {
    const ExpandCase& c = GetParam();
    // The 0xEE filler shows up any byte the expansion leaves untouched; zeros in the expected
    // output must have been written by it.
    std::vector<uint8_t> out(c.length, 0xEE);
    expandFluxCodes(c.codes, std::span(out.data(), c.length));
    EXPECT_EQ(out, c.expected);
}

// Codes are two bits each, taken from the top of the byte: 1 gives 01, 2 gives 001, 3 gives 0001
// and 0 gives 0000. In "mixed", 0xE4 is 3 2 1 0, thirteen bits: the first eight are 0x12 and the
// remaining 10000 stay at the low end of the next byte as 0x10.
INSTANTIATE_TEST_SUITE_P(
    Table, ExpandFluxCodes,
    ::testing::Values(
        ExpandCase{"code1", {0x55, 0x55}, 2, {0x55, 0x55}},
        // 001 001 001 001: one whole byte, then four bits shifted in from the right.
        ExpandCase{"code2", {0xAA}, 3, {0x24, 0x09, 0x00}},
        ExpandCase{"code3", {0xFF}, 2, {0x11, 0x11}},
        ExpandCase{"code0", {0x00, 0x55}, 3, {0x00, 0x00, 0x55}},
        // codes 3 2 1 0: 0001 001 01 0000
        ExpandCase{"mixed", {0xE4}, 2, {0x12, 0x10}},
        ExpandCase{"outputFull", {0x55, 0x55, 0x55}, 2, {0x55, 0x55}},
        ExpandCase{"bitsBeyondTheEndDropped", {0xFF, 0xFF, 0xFF}, 1, {0x11}},
        ExpandCase{"nothingReceived", {}, 2, {0x00, 0x00}}),
    [](const auto& info) { return std::string(info.param.name); });

// The board's end of a block read: "1" to "<", then the code bytes and a zero byte.
ScriptedBoard::Handler blockBoard(std::vector<uint8_t> codes, bool terminate = true) {
    // The codes are captured by value because the handler runs long after blockBoard has returned.
    return [codes, terminate](ScriptedBoard& board, uint8_t command) {
        if (command == 'D' || command == 'H') board.send("1");
        if (command != '<') return;
        board.send("1");
        // Taken here so that it does not come back to the handler as a command; it still appears
        // in received().
        board.readByte();  // option
        board.send(codes);
        if (terminate) {
            board.send(std::vector<uint8_t>{0});
            return;
        }
        while (!board.stopping()) board.send(std::vector<uint8_t>(4096, 0x55));
    };
}

// Opens the port and sets the density, which chooses the read form. Declare the board before the
// Link, so that the link is destroyed first, while the board can still answer it. A constructor
// cannot use ASSERT, so a failed open is reported but the test runs on.
struct Link {
    ArduinoLink link;
    explicit Link(ScriptedBoard& board, bool hd = false) {
        EXPECT_EQ(link.openPort(board.portName(), false), LinkResult::Ok);
        EXPECT_EQ(link.setDiskDensity(hd), LinkResult::Ok);
    }
};

TEST(TrackRead, BlockFormExpandsEveryCodeByte) {
    for (uint8_t code : {uint8_t(0x55), uint8_t(0xAA)}) {
        // With 0x55 every code byte makes eight bits, so the codes fill the track exactly. With
        // 0xAA each makes twelve, so the track is full after two thirds of them and the rest must
        // be dropped.
        ScriptedBoard board(blockBoard(std::vector<uint8_t>(DdTrackBytes, code)));
        Link l(board);
        std::vector<uint8_t> track(DdTrackBytes, 0xEE);
        ASSERT_EQ(readCurrentTrack(l.link, track, 0), LinkResult::Ok);
        EXPECT_EQ(l.link.lastCommand(), LinkCommand::ReadTrack);
        std::vector<uint8_t> expected(DdTrackBytes);
        expandFluxCodes(std::vector<uint8_t>(DdTrackBytes, code), expected);
        EXPECT_EQ(track, expected);
        // 0x55 codes give the bits 01 repeated, 0xAA codes 001 repeated.
        EXPECT_EQ(track[0], code == 0x55 ? 0x55 : 0x24);
        // The last byte for 0xAA depends on where the three-bit pattern stands at the end of the
        // track, so it is taken from the expansion and not written as a constant.
        EXPECT_EQ(track[DdTrackBytes - 1], code == 0x55 ? 0x55 : expected[DdTrackBytes - 1]);
        // No waiting is needed before looking: the board took the option byte before it sent the
        // codes that let the read finish.
        auto sent = board.received();
        ASSERT_GE(sent.size(), 3u);
        EXPECT_EQ(sent[sent.size() - 2], '<');
        EXPECT_EQ(sent.back(), 0) << "option byte";
    }
}

TEST(TrackRead, BlockFormCountsOnlyTheFirstLengthBytesOfALongTransfer) {
    std::vector<uint8_t> codes(DdTrackBytes, 0x55);
    // The surplus differs from the track's codes on purpose: 0xFF expands to 0x11, so any of it
    // landing in the track would show.
    codes.insert(codes.end(), 6000, 0xFF);
    ScriptedBoard board(blockBoard(codes));
    Link l(board);
    std::vector<uint8_t> track(DdTrackBytes);
    ASSERT_EQ(readCurrentTrack(l.link, track, 0), LinkResult::Ok);
    EXPECT_EQ(track, std::vector<uint8_t>(DdTrackBytes, 0x55));
    // The transfer was read to its zero byte: the next command gets its own answer.
    EXPECT_EQ(l.link.setDiskDensity(false), LinkResult::Ok);
}

TEST(TrackRead, BlockFormEndingEarlyLeavesZeroBits) {
    // 100 bytes of 0x55 make 800 bits, which is 100 track bytes: index 99 is the last one filled
    // and index 100 the first that must be zero. The track starts as 0xEE, so that zero has to
    // come from the read.
    ScriptedBoard board(blockBoard(std::vector<uint8_t>(100, 0x55)));
    Link l(board);
    std::vector<uint8_t> track(DdTrackBytes, 0xEE);
    ASSERT_EQ(readCurrentTrack(l.link, track, 1), LinkResult::Ok);
    EXPECT_EQ(track[99], 0x55);
    EXPECT_EQ(track[100], 0x00);
    EXPECT_EQ(board.received().back(), 1) << "option byte";
}

TEST(TrackRead, BlockFormGivesUpOnABoardThatNeverEndsTheBlock) {
    // With no terminator the board keeps sending 0x55 and no zero byte ever comes, so data keeps
    // arriving and the read has to set its own limit.
    ScriptedBoard board(blockBoard({}, false));
    Link l(board);
    std::vector<uint8_t> track(DdTrackBytes);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(readCurrentTrack(l.link, track, 0), LinkResult::ReadResponseFailed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(TrackRead, BlockFormRetriesARefusedCommandOnceAfterClearingLeftovers) {
    // Counted on the board's thread and read by the test after the call returns; the last
    // increment comes before the reply that lets the call finish.
    int asked = 0;
    ScriptedBoard board([&asked](ScriptedBoard& b, uint8_t command) {
        if (command == 'D') b.send("1");
        if (command != '<') return;
        if (++asked == 1) {
            b.send("0");
            return;
        }
        b.send("1");
        b.readByte();
        b.send(std::vector<uint8_t>(DdTrackBytes, 0x55));
        b.send(std::vector<uint8_t>{0});
    });
    Link l(board);
    std::vector<uint8_t> track(DdTrackBytes);
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(readCurrentTrack(l.link, track, 0), LinkResult::Ok);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(track, std::vector<uint8_t>(DdTrackBytes, 0x55));
    // Clearing leftovers waits for the constant time-out only, not 200 ms per byte.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(TrackRead, BlockFormReportsTheSecondRefusal) {
    // Each "<" is refused, so a read that retried without limit would hang here instead of
    // returning the error.
    ScriptedBoard board([](ScriptedBoard& b, uint8_t command) {
        if (command == 'D') b.send("1");
        if (command == '<') b.send("0");
    });
    Link l(board);
    std::vector<uint8_t> track(DdTrackBytes);
    EXPECT_EQ(readCurrentTrack(l.link, track, 0), LinkResult::ErrorResponse);
    EXPECT_EQ(l.link.lastResult(), LinkResult::ErrorResponse);
}

TEST(TrackRead, LengthOfTheOtherDensityIsRefusedWithoutSending) {
    ScriptedBoard board(blockBoard({}));
    Link l(board);
    // Taken after the Link is set up, because the density command is itself recorded.
    auto before = board.received().size();
    std::vector<uint8_t> track(HdTrackBytes);
    EXPECT_EQ(readCurrentTrack(l.link, std::span(track.data(), HdTrackBytes), 0), LinkResult::MediaMismatch);
    EXPECT_EQ(l.link.lastResult(), LinkResult::MediaMismatch);
    EXPECT_EQ(board.received().size(), before);
}

// The board's end of a stream read: "1" to "{", code bytes until "x", then the end marker,
// sent in the pieces given (with a pause between them, so they arrive in separate batches).
// disk is the disk check's first reply byte; 0 leaves the check unanswered.
ScriptedBoard::Handler streamBoard(uint8_t code, std::vector<std::string> markerPieces, int disk = '1',
                                   bool markerAfterSilence = false) {
    // The polling loop below swallows the "x" that stops a running stream, so an "x" reaches the
    // handler as a command only after a silent stream. That is the one case markerAfterSilence
    // affects.
    return [=](ScriptedBoard& board, uint8_t command) {
        if (command == 'D' || command == 'H') board.send("1");
        if (command == 'x' && markerAfterSilence) board.send("XYZx1");
        if (command == '^' && disk) board.send(std::string(1, char(disk)) + "#");
        if (command != '{') return;
        board.send("1");
        if (markerPieces.empty()) return;  // silent stream
        for (;;) {
            // Small batches keep the board polling often, so it sees the stop soon after the PC
            // sends it.
            board.send(std::vector<uint8_t>(64, code));
            if (board.pollByte() == 'x') break;
            // Lets the board's thread end when the test is over even if no "x" ever came.
            if (board.stopping()) return;
        }
        for (auto& piece : markerPieces) {
            board.send(piece);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    };
}

TEST(TrackRead, StreamFormTranslatesCodesAndEndsAtTheMarkerSplitAcrossBatches) {
    struct Case {
        uint8_t streamCode;
        uint8_t expectedByte;
    };
    // Stream codes 3 and 0 both mean two cells (01), 1 three cells (001), 2 four (0001).
    for (Case c : {Case{0xFF, 0x55}, Case{0x00, 0x55}, Case{0x55, 0x24}, Case{0xAA, 0x11}}) {
        // The marker is cut between "Y" and "Z", so the link has to carry a partly matched marker
        // from one batch to the next.
        ScriptedBoard board(streamBoard(c.streamCode, {"XY", "Zx1"}));
        Link l(board, true);
        std::vector<uint8_t> track(HdTrackBytes, 0xEE);
        ASSERT_EQ(readCurrentTrack(l.link, track, 0), LinkResult::Ok);
        EXPECT_EQ(l.link.lastCommand(), LinkCommand::ReadTrackStream);
        EXPECT_EQ(track[0], c.expectedByte);
        std::vector<uint8_t> expected(HdTrackBytes);
        // Stream codes are numbered differently from block codes, so the expected track is built
        // from the block code of the same cell length: stream 0 and 3 become 1, stream 1 becomes 2
        // and stream 2 becomes 3. Stream byte 0x55, for example, is compared with the expansion of
        // 0xAA, which starts 0x24.
        std::vector<uint8_t> codes(HdTrackBytes, c.streamCode == 0xFF || c.streamCode == 0 ? 0x55
                                                  : c.streamCode == 0x55                    ? 0xAA
                                                                                            : 0xFF);
        expandFluxCodes(codes, expected);
        EXPECT_EQ(track, expected);
        EXPECT_FALSE(l.link.streamRunning());
        // The link is usable again at once.
        EXPECT_EQ(l.link.setDiskDensity(true), LinkResult::Ok);
    }
}

TEST(TrackRead, SilentStreamEndsWithTheDiskCheck) {
    struct Case {
        int diskReply;
        bool markerAfterStop;  // the stop is answered with the end marker before the disk check
        LinkResult expected;
    };
    // Only the disk check's answer decides the result: "#" means no disk whether or not the stop
    // was answered, while "1" leaves the silence as a failed read.
    for (Case c : {Case{'#', false, LinkResult::NoDiskInDrive}, Case{'#', true, LinkResult::NoDiskInDrive},
                   Case{'1', true, LinkResult::ReadResponseFailed}}) {
        ScriptedBoard board(streamBoard(0, {}, c.diskReply, c.markerAfterStop));
        Link l(board, true);
        std::vector<uint8_t> track(HdTrackBytes);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(readCurrentTrack(l.link, track, 0), c.expected);
        EXPECT_EQ(l.link.lastResult(), c.expected);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_FALSE(l.link.streamRunning());
        auto sent = board.received();
        EXPECT_NE(std::find(sent.begin(), sent.end(), 'x'), sent.end()) << "stream stopped";
        // The check must be the last thing sent: the stream is stopped first, and nothing follows
        // the check.
        EXPECT_EQ(sent.back(), '^');
    }
}

// The disk check after a silent stream only explains the silence: the message is about the
// stream read, whatever the check answered (or if it answered nothing).
TEST(TrackRead, SilentStreamMessageNamesTheStreamRead) {
    struct Case {
        int diskReply;
        LinkResult expected;
        const char* text;
    };
    const char* streamReadFailed = "Error reading response from the Arduino while running command ReadTrackStream.";
    // A reply of 0 leaves the check itself unanswered. The result, the text and lastCommand must
    // still speak of the stream, although "^" was the last command sent.
    for (Case c : {Case{'1', LinkResult::ReadResponseFailed, streamReadFailed},
                   Case{0, LinkResult::ReadResponseFailed, streamReadFailed},
                   Case{'#', LinkResult::NoDiskInDrive, "No disk in drive"}}) {
        ScriptedBoard board(streamBoard(0, {}, c.diskReply, true));
        Link l(board, true);
        std::vector<uint8_t> track(HdTrackBytes);
        EXPECT_EQ(readCurrentTrack(l.link, track, 0), c.expected) << c.diskReply;
        EXPECT_EQ(l.link.lastResult(), c.expected) << c.diskReply;
        EXPECT_EQ(l.link.lastCommand(), LinkCommand::ReadTrackStream) << c.diskReply;
        EXPECT_EQ(l.link.lastResultText(), c.text) << c.diskReply;
    }
}

TEST(TrackRead, StreamWithoutEndMarkerIsBounded) {
    // This handler does not poll, so the "x" goes unseen and codes keep coming until the board is
    // stopped. The link has to give up while data is still arriving and must not count the stream
    // as running afterwards.
    ScriptedBoard board([](ScriptedBoard& b, uint8_t command) {
        if (command == 'H') b.send("1");
        if (command != '{') return;
        b.send("1");
        while (!b.stopping()) b.send(std::vector<uint8_t>(256, 0x55));
    });
    Link l(board, true);
    std::vector<uint8_t> track(HdTrackBytes);
    EXPECT_EQ(readCurrentTrack(l.link, track, 0), LinkResult::ReadResponseFailed);
    EXPECT_FALSE(l.link.streamRunning());
}

}  // namespace
}  // namespace Tarvelin
