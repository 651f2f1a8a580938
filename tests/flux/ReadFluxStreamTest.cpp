// The flux stream read over a link: against scripted boards for the ways a stream starts, ends
// and fails, and against the virtual board, whose revolutions must hold the fixtures' sectors.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/WideText.h"
#include "codec/SectorCodec.h"
#include "sim/VirtualBoard.h"
#include "tests/support/Handshake.h"
#include "tests/support/PtyPeer.h"
#include "transfer/FluxCapture.h"

namespace Tarvelin {
namespace {

using MFMSample = RotationExtractor::MFMSample;
using Clock = std::chrono::steady_clock;

// A board that answers the handshake with the given firmware and feature bits, the density
// commands and the disk check with "1", and hands each other command to the test's handler.
class StreamBoard : public testsupport::PtyPeer {
public:
    using Handler = std::function<void(StreamBoard&, uint8_t)>;
    // Both members are ready before serve() starts the loop that uses them. The features string is
    // brace-built from three chars, so its zero byte is kept and the handshake gets all three.
    explicit StreamBoard(Handler handler, std::string version = "1.9", uint8_t features = 0x08)
        : handler_(std::move(handler)), handshake_("V" + version, std::string{char(features), '\0', '\x16'}) {
        serve([this] { loop(); });
    }
    // The loop uses handler_ and handshake_, which are destroyed before the base class's
    // destructor runs, so serving has to end here, while they still exist.
    ~StreamBoard() override { stopServing(); }

    // Holds what came in after the handshake, since the loop turns recording on at that point, or
    // after the test's last clearReceived().
    std::string sent() {
        const std::vector<uint8_t> bytes = receivedBytes();
        return {bytes.begin(), bytes.end()};
    }
    // Sends byteAt(0), byteAt(1) ... until the PC sends "x" (checked between chunks, as a board
    // does), then the end marker. Returns how many bytes went out.
    size_t streamUntilStop(const std::function<uint8_t(size_t)>& byteAt, bool sendMarker = true,
                           bool ignoreStop = false) {
        // Counts across chunks, so byteAt sees one unbroken sequence whatever the chunk size.
        size_t n = 0;
        std::vector<uint8_t> chunk(256);
        while (!stopping()) {
            // One poll for each chunk of 256: a stop that arrives while a chunk goes out takes
            // effect after it, and the reader has to cope with those extra bytes. With ignoreStop
            // the "x" is taken off the line all the same, and the loop runs until the peer itself
            // is stopping.
            if (pollByte() == 'x' && !ignoreStop) break;
            for (uint8_t& b : chunk) b = byteAt(n++);
            send(chunk);
        }
        // Without the marker the PC is left waiting after its stop, which is what the "no end
        // marker" case needs.
        if (sendMarker) send("XYZx1");
        return n;
    }
    // Answers the stop "x", whenever it comes, with the end marker.
    void answerStopLater() {
        // A read that comes back without an "x" goes round again, looking at stopping() each time,
        // so a PC that sends no stop can't keep the thread from ending.
        for (int b; (b = readByte(200)) != 'x';)
            if (stopping()) return;
        send("XYZx1");
    }

private:
    void loop() {
        // A negative byte from a read with no time limit ends the serving.
        for (int b; (b = readByte(Forever)) >= 0;) {
            // Until the handshake is done its bytes go to handshake_ alone, so a byte such as "D"
            // can't be mistaken for a density command.
            if (!handshake_.done()) {
                send(handshake_.answer(uint8_t(b)));
                if (handshake_.done()) setRecording(true);
            } else if (b == '-' || b == 'D' || b == 'H') {
                send("1");
            } else if (b == '^') {
                send("11");
            } else {
                // The handler runs inside this loop, so nothing else reads the line while it
                // streams: a handler has to take the "x" itself. What it leaves unread, such as a
                // second stop, comes back here as a command of its own.
                handler_(*this, uint8_t(b));
            }
        }
    }

    Handler handler_;
    testsupport::Handshake handshake_;
};

// The PC's side of a test: a link, what readFluxStream needs, and a copy of each revolution handed
// on. The copies are kept because the tests look at them after the read has returned.
struct Reader {
    ArduinoLink link;
    RotationExtractor extractor;
    std::vector<MFMSample> revolution = std::vector<MFMSample>(RotationExtractor::RevolutionRecords);
    RotationSignature signature;
    std::vector<std::vector<uint8_t>> revolutions;  // each as MFM bytes
    std::vector<size_t> bitCounts;
    size_t wanted = 3;

    LinkResult read(std::span<MFMSample> records) {
        return readFluxStream(link, extractor, records, signature, [this](std::span<const MFMSample> r, size_t bits) {
            std::vector<uint8_t>& bytes = revolutions.emplace_back();
            // The bits are rounded up to whole bytes: 55001 bits take 6876 records, the last one
            // holding a single bit.
            for (size_t i = 0; i < (bits + 7) / 8; ++i) bytes.push_back(r[i].mfmData);
            bitCounts.push_back(bits);
            // False ends the read. With wanted at 3 the third revolution makes this 3 < 3 and
            // stops it. The count includes revolutions of an earlier read, so a Reader used again
            // needs its list cleared first.
            return revolutions.size() < wanted;
        });
    }
    LinkResult read() { return read(revolution); }
};

TEST(ReadFluxStream, RefusalsBeforeAnyStreamRuns) {
    struct Case {
        const char* name;
        const char* version;
        size_t records;
        const char* answer;  // to the stream command
        LinkResult result;
        std::string sent;
    };
    constexpr size_t Whole = RotationExtractor::RevolutionRecords;
    // The first two cases are refused on the PC's side, so no command goes out. In the other two
    // the board gets "{" and turns it down; no "x" may follow, as there is no stream to stop.
    for (const Case& c : {Case{"firmware 1.7", "1.7", Whole, "1", LinkResult::OldFirmware, ""},
                          Case{"no revolution array", "1.9", 0, "1", LinkResult::ErrorResponse, ""},
                          Case{"stream refused", "1.9", Whole, "0", LinkResult::ErrorResponse, "{"},
                          Case{"odd answer", "1.9", Whole, "?", LinkResult::UnknownResponse, "{"}}) {
        SCOPED_TRACE(c.name);
        StreamBoard board([&](StreamBoard& b, uint8_t) { b.send(c.answer); }, c.version);
        Reader r;
        ASSERT_EQ(r.link.openPort(board.widePath(), true), LinkResult::Ok);
        EXPECT_EQ(r.read(std::span(r.revolution).first(c.records)), c.result);
        EXPECT_EQ(r.link.lastResult(), c.result);
        EXPECT_EQ(r.link.lastCommand(), LinkCommand::ReadTrackStream);
        EXPECT_FALSE(r.link.streamRunning());
        EXPECT_TRUE(r.revolutions.empty());
        // Gives a byte that should not have been sent time to reach the board's record; without
        // the wait the comparison below could pass too early.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(board.sent(), c.sent);
    }
}

// A synthetic disk of Period samples a turn, with its index pulse every turn; codes 0 to 2 only,
// as the high-density form has no code for five cells without a transition.
constexpr size_t Period = 20000, FirstIndex = 8000, StreamedTurns = 4;

// About half the codes are 0 and a quarter each 1 and 2. The fixed seed gives the same disk on
// each call.
std::vector<uint8_t> diskCodes() {
    std::vector<uint8_t> codes(Period);
    std::mt19937 random(11);
    for (uint8_t& c : codes) c = uint8_t(random() % 20 < 10 ? 0 : 1 + random() % 2);
    codes[FirstIndex] = 0;  // the high-density form marks the pulse on a 2-cell interval
    return codes;
}

// The stream of StreamedTurns turns (repeated by the board as long as it runs), in each form.
std::vector<uint8_t> streamOf(FluxStreamKind kind, const std::vector<uint8_t>& codes) {
    // Pulses fall on samples 8000, 28000, 48000 and so on. Both 8000 and 20000 divide by 2 and by
    // 4, so a pulse is always the first sample of its group, and the first two forms need to test
    // n alone.
    auto isPulse = [](size_t n) { return n % Period == FirstIndex; };
    auto code = [&](size_t n) { return codes[n % Period]; };
    std::vector<uint8_t> bytes;
    // 80000 samples make whole turns and whole groups in each form, so when the board starts the
    // stream again from its beginning the distance between pulses stays 20000 samples.
    const size_t samples = StreamedTurns * Period;
    for (size_t n = 0; n < samples;) {
        switch (kind) {
            case FluxStreamKind::DoubleDensity:
                // Bit 7 is the pulse, bits 6-5 and 4-3 hold the two codes plus one, and the low
                // three bits stay at 4. Codes 0 and 2 give 0x20 | 0x18 | 4 = 0x3C, or 0xBC with
                // the pulse.
                bytes.push_back(uint8_t((isPulse(n) ? 0x80 : 0) | (code(n) + 1) << 5 | (code(n + 1) + 1) << 3 | 4));
                n += 2;
                break;
            case FluxStreamKind::HighAccuracy:
                // Four codes plus one, the earliest in the top bits: 0, 1, 2, 0 becomes 01 10 11
                // 01 = 0x6D. The pulse for the four has its own place, bit 7 of the byte that
                // follows.
                bytes.push_back(uint8_t((code(n) + 1) << 6 | (code(n + 1) + 1) << 4 | (code(n + 2) + 1) << 2 |
                                        (code(n + 3) + 1)));
                bytes.push_back(uint8_t((isPulse(n) ? 0x80 : 0) | 0x40));
                n += 4;
                break;
            case FluxStreamKind::HighDensity: {
                uint8_t byte = 0;
                // Here the codes go out without the plus one, which leaves 3 free to mark the
                // pulse. It replaces the sample's own code: 0, 1, 2, 0 is 0x18, and 0xD8 with the
                // pulse on the first.
                for (size_t k = 0; k < 4; ++k) byte = uint8_t(byte | (isPulse(n + k) ? 3 : code(n + k)) << (6 - 2 * k));
                bytes.push_back(byte);
                n += 4;
                break;
            }
        }
    }
    return bytes;
}

TEST(ReadFluxStream, HandsOnRevolutionsUntilTheCallbackHasEnough) {
    struct Case {
        const char* name;
        bool hdLink;
        uint8_t features;
        FluxStreamKind kind;
        std::string sent;  // after the density command
    };
    const std::vector<uint8_t> codes = diskCodes();
    size_t cellsPerTurn = 0;
    // A code c stands for c + 2 cells, so this sum is the exact bit count expected between two
    // pulses. The disk repeats without change, so both revolutions must match it.
    for (uint8_t c : codes) cellsPerTurn += c + 2u;
    for (const Case& c : {Case{"double density", false, 0x08, FluxStreamKind::DoubleDensity, "{x"},
                          Case{"high accuracy", false, 0x09, FluxStreamKind::HighAccuracy, "Fx"},
                          // The high-accuracy form is for double density only.
                          Case{"high density", true, 0x09, FluxStreamKind::HighDensity, "{x"}}) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> stream = streamOf(c.kind, codes);
        const bool startByte = c.kind == FluxStreamKind::HighAccuracy;
        StreamBoard board(
            [&](StreamBoard& b, uint8_t command) {
                b.send("1");
                if (command == '{' || command == 'F')
                    b.streamUntilStop([&](size_t n) {
                        // The start byte is sent once, ahead of the data. The index below is
                        // shifted by one to make up for it, so n = 1 sends stream[0], and later
                        // repeats of the stream carry no second start byte.
                        if (startByte && n == 0) return uint8_t(0xC3);
                        return stream[(n - startByte) % stream.size()];
                    });
            },
            "1.9", c.features);
        Reader r;
        r.wanted = 2;
        ASSERT_EQ(r.link.openPort(board.widePath(), true), LinkResult::Ok);
        ASSERT_EQ(r.link.setDiskDensity(c.hdLink), LinkResult::Ok);
        // Drops the density command from the record, so that the expected text begins with the
        // stream command.
        board.clearReceived();
        EXPECT_FALSE(r.link.diskPresent());
        EXPECT_EQ(r.read(), LinkResult::Ok) << r.link.lastResultText();
        EXPECT_EQ(r.bitCounts, std::vector<size_t>(2, cellsPerTurn));
        EXPECT_TRUE(r.signature.set);
        EXPECT_TRUE(r.link.diskPresent());
        EXPECT_FALSE(r.link.streamRunning());
        // Nothing of the stream is left for the next command.
        EXPECT_EQ(r.link.checkForDisk(), LinkResult::Ok);
        // One stop and no more, then the disk check: a second "x" would show up between them.
        EXPECT_EQ(board.sent(), c.sent + "^");
    }
}

TEST(ReadFluxStream, StreamWithoutAUsableRevolutionIsStoppedAndFails) {
    struct Case {
        const char* name;
        uint8_t features;
        std::function<uint8_t(size_t)> byteAt;
        std::string sent;
    };
    // 0x2C is the double-density byte for codes 0 and 0 with bit 7 clear, so samples keep coming
    // without a pulse. 0x55 does the same for high accuracy: four codes of 0 as a first byte, and
    // no pulse bit as a second. The 0xC2 case differs from a good start byte in its last bit
    // alone.
    for (const Case& c : {
             Case{"no index pulse", 0x08, [](size_t) { return uint8_t(0x2C); }, "{x^"},
             Case{"no index pulse, high accuracy", 0x09, [](size_t n) { return uint8_t(n == 0 ? 0xC3 : 0x55); },
                  "Fx^"},
             Case{"wrong start byte", 0x09, [](size_t n) { return uint8_t(n == 0 ? 0xC2 : 0x55); }, "Fx^"},
         }) {
        SCOPED_TRACE(c.name);
        StreamBoard board(
            [&](StreamBoard& b, uint8_t command) {
                if (command != '{' && command != 'F') return;
                b.send("1");
                b.streamUntilStop(c.byteAt);
            },
            "1.9", c.features);
        Reader r;
        ASSERT_EQ(r.link.openPort(board.widePath(), true), LinkResult::Ok);
        board.clearReceived();
        EXPECT_EQ(r.read(), LinkResult::ErrorResponse);
        EXPECT_EQ(r.link.lastCommand(), LinkCommand::ReadTrackStream);
        EXPECT_TRUE(r.revolutions.empty());
        EXPECT_FALSE(r.link.diskPresent());
        // The failed read must still have taken the stream up to its end marker, or leftover bytes
        // would be read as the answer to this command.
        EXPECT_EQ(r.link.checkForDisk(), LinkResult::Ok);
        EXPECT_EQ(board.sent(), c.sent);
    }
}

TEST(ReadFluxStream, BoardThatStopsSendingTimesOut) {
    struct Case {
        const char* name;
        // Takes over once the board has accepted the command with "1", so each case describes what
        // happens after a stream has been promised.
        std::function<void(StreamBoard&)> stream;
        std::string sent;
    };
    const Case cases[] = {
        {"silent after accepting", [](StreamBoard& b) { b.answerStopLater(); }, "{x^"},
        {"silent part way", [](StreamBoard& b) {
             // 10000 samples without a pulse, then silence: bytes have already arrived when the
             // wait runs out, unlike in the case before.
             std::vector<uint8_t> some(5000, 0x2C);
             b.send(some);
             b.answerStopLater();
         }, "{x^"},
        // Stopped for want of an index pulse, then no end marker: the stop is sent again.
        {"no end marker", [](StreamBoard& b) { b.streamUntilStop([](size_t) { return uint8_t(0x2C); }, false); },
         "{xx^"},
        // Never silent and never stopping: given up after a bounded number of bytes.
        {"ignores the stop", [](StreamBoard& b) {
             b.streamUntilStop([](size_t) { return uint8_t(0x2C); }, false, true);
         }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamBoard board([&](StreamBoard& b, uint8_t command) {
            if (command != '{') return;  // the second stop of a board that never ended its stream
            b.send("1");
            c.stream(b);
        });
        Reader r;
        ASSERT_EQ(r.link.openPort(board.widePath(), true), LinkResult::Ok);
        board.clearReceived();
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(r.read(), LinkResult::ReadResponseFailed);
        // The limit covers the whole read, including the wait for data, the stop and the wait for
        // its end marker.
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(r.link.lastCommand(), LinkCommand::ReadTrackStream);
        EXPECT_EQ(r.link.lastResultText(),
                  "Error reading response from the Arduino while running command ReadTrackStream.");
        EXPECT_FALSE(r.link.streamRunning());
        if (c.sent.empty()) continue;  // that board never answers another command
        EXPECT_EQ(r.link.checkForDisk(), LinkResult::Ok);
        EXPECT_EQ(board.sent(), c.sent);
    }
}

// After the stop the reader takes no more than the end marker still needs.
TEST(StreamSessionEndMarker, BytesStillNeededFollowThePartOfTheMarkerSeen) {
    struct Case {
        std::string seen;
        size_t needed;
    };
    // "X" occurs in the marker at its start alone, so a byte that breaks a match leaves either one
    // byte matched or none: "XYX" still needs 4, "abc" all 5. A completed marker starts the count
    // afresh, so "XYZx1" gives 5 again.
    for (const Case& c : {Case{"", 5}, Case{"abc", 5}, Case{"X", 4}, Case{"XY", 3}, Case{"XYZ", 2}, Case{"XYZx", 1},
                          Case{"XX", 4}, Case{"XYX", 4}, Case{"XYZxX", 4}, Case{"XYZx1", 5}, Case{"YZx1", 5}}) {
        SCOPED_TRACE(c.seen);
        ArduinoLink link;
        // The link is never opened: the matching works on the bytes handed to it.
        ArduinoLink::StreamSession stream(link);
        bool complete = false;
        // Keeps the result for the last byte, so the marker has to be completed by exactly that
        // byte.
        for (char b : c.seen) complete = stream.endMarkerCompletedBy(uint8_t(b));
        EXPECT_EQ(complete, c.seen == "XYZx1");
        EXPECT_EQ(stream.endMarkerBytesStillNeeded(), c.needed);
    }
}

// ---- against the virtual board ----

namespace fs = std::filesystem;
const fs::path Fixtures = MORVANE_FIXTURES_DIR;

std::vector<uint8_t> bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ReadFluxStreamOnVirtualBoard, EveryRevolutionHoldsTheSourceSectors) {
    struct Case {
        const char* scp;
        const char* adf;
        bool hd;
        uint8_t features;
        char command;
    };
    // The first two cases read the same image and differ in the feature bits, 0x08 against 0x09,
    // which is what moves the reader from "{" to "F".
    for (const Case& c : {Case{"dd-random.scp", "dd-random.adf", false, 0x08, '{'},
                          Case{"dd-random.scp", "dd-random.adf", false, 0x09, 'F'},
                          Case{"dd-formatted.scp", "dd-formatted.adf", false, 0x09, 'F'},
                          Case{"hd-random.scp", "hd-random.adf", true, 0x09, '{'}}) {
        SCOPED_TRACE(std::string(c.scp) + " " + c.command);
        sim::VirtualBoard board;
        std::string error;
        ASSERT_TRUE(board.loadScp((Fixtures / c.scp).string(), &error)) << error;
        // The feature bits are changed before the board starts and the port opens, because the
        // link learns them in its handshake.
        sim::BoardConfig config = board.config();
        config.firmware.features = c.features;
        board.setConfig(config);
        ASSERT_TRUE(board.start(&error)) << error;
        const std::vector<uint8_t> adf = bytesOf(Fixtures / c.adf);
        const int sectors = c.hd ? 22 : 11;

        Reader r;
        ASSERT_EQ(r.link.openPort(fromUtf8(board.devicePath()), true), LinkResult::Ok);
        ASSERT_EQ(r.link.enableReading(true, true), LinkResult::Ok);
        ASSERT_EQ(r.link.setDiskDensity(c.hd), LinkResult::Ok);
        for (const auto& [cylinder, side] : {std::pair{0, DiskSurface::Lower}, std::pair{57, DiskSurface::Upper}}) {
            SCOPED_TRACE(cylinder);
            ASSERT_EQ(r.link.selectTrack(cylinder), LinkResult::Ok);
            ASSERT_EQ(r.link.selectSurface(side), LinkResult::Ok);
            // Cleared after the seek and the surface command, so that the log compared below holds
            // the stream command and its stop alone.
            board.clearWireLog();
            // The Reader serves both tracks. Old revolutions would make the callback stop after
            // the first new one, and the signature still belongs to the track before.
            r.revolutions.clear();
            r.bitCounts.clear();
            r.signature.set = false;
            ASSERT_EQ(r.read(), LinkResult::Ok) << r.link.lastResultText();
            const std::vector<uint8_t> sent = board.bytesFromPc();
            EXPECT_EQ(std::string(sent.begin(), sent.end()), (std::string{c.command, 'x'}));
            ASSERT_EQ(r.revolutions.size(), 3u);
            const int track = cylinder * 2 + headOf(side);
            for (size_t k = 0; k < 3; ++k) {
                // One turn: 200 ms of cells of about 2 us (1 us for high density), the same
                // on every revolution but for the pulse's place within its interval.
                EXPECT_NEAR(double(r.bitCounts[k]), c.hd ? 200000 : 100000, c.hd ? 6000 : 3000) << k;
                EXPECT_NEAR(double(r.bitCounts[k]), double(r.bitCounts[0]), 8) << k;
                // A fresh store for each revolution: each must yield all the sectors by itself,
                // without help from those found in an earlier one.
                SectorStore store;
                findSectors(r.revolutions[k], c.hd, cylinder, side, store, false);
                ASSERT_EQ(int(store.good.size()), sectors) << "revolution " << k;
                for (const DecodedSector& s : store.good) {
                    // The ADF holds its tracks one after another in sectors of 512 bytes. Sector 5
                    // of track 3 on a double-density disk starts at (3 * 11 + 5) * 512 = 19456.
                    const size_t at = (size_t(track) * size_t(sectors) + s.sectorNumber()) * 512;
                    EXPECT_TRUE(std::equal(s.data.begin(), s.data.end(), adf.begin() + long(at)))
                        << "sector " << s.sectorNumber();
                }
            }
        }
    }
}

}  // namespace
}  // namespace Tarvelin
