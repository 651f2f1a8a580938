// Synchronisation, the version text and the feature query, spoken over a raw fd.
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "RawPort.h"
#include "sim/VirtualBoard.h"

using simtest::RawPort;

namespace {

// What the board is made to be, and the exact bytes that must then come back for "?", the leading
// "1" included.
struct VersionCase {
    const char* name;
    sim::FirmwareSpec firmware;
    sim::LinkFaults link;
    std::string expected;
};

sim::FirmwareSpec version(int ma, int mi, int bu = 0, bool comma = false) {
    sim::FirmwareSpec f;
    f.major = ma;
    f.minor = mi;
    f.build = bu;
    f.commaSeparator = comma;
    return f;
}

// Noise goes out ahead of the version answer, and again with every repeated question.
sim::LinkFaults noise(std::string n) {
    sim::LinkFaults l;
    l.noiseBeforeVersion = std::move(n);
    return l;
}

// The text replaces what follows the acceptance byte, so "V0.9" arrives as "1V0.9".
sim::LinkFaults wrongText(std::string t) {
    sim::LinkFaults l;
    l.versionOverride = std::move(t);
    return l;
}

void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

class VersionAnswer : public testing::TestWithParam<VersionCase> {};

// Sends the opening burst, then a single "?", and wants the same answer to both. Nothing may be
// left on the line afterwards.
TEST_P(VersionAnswer, AnswersTheBurstAndEveryRepeatedQuestion) {
    sim::BoardConfig config;
    config.firmware = GetParam().firmware;
    config.link = GetParam().link;
    sim::VirtualBoard board(config);
    ASSERT_TRUE(board.start());
    RawPort pc(board.devicePath());
    ASSERT_TRUE(pc.isOpen());
    // Of the three commands just the "?" sends anything back here; a reply to "x" or "R" would
    // shift the text compared below.
    ASSERT_TRUE(pc.write("xR?"));
    EXPECT_EQ(pc.readText(GetParam().expected.size()), GetParam().expected);
    ASSERT_TRUE(pc.write("?"));
    EXPECT_EQ(pc.readText(GetParam().expected.size()), GetParam().expected);
    // The reads above stop at the expected length, so this is where surplus bytes would be
    // noticed.
    EXPECT_TRUE(pc.readAll(50).empty());
}

// The noise literal is split after \xFF because the letters "abc" are hex digits too and would be
// taken into the escape. The noise ends in "1V" itself, so the real answer is not the first place
// where "1V" occurs.
INSTANTIATE_TEST_SUITE_P(
    Versions, VersionAnswer,
    testing::Values(VersionCase{"v19", version(1, 9, 22), {}, "1V1.9"},
                    VersionCase{"v18", version(1, 8), {}, "1V1.8"},
                    VersionCase{"v20", version(2, 0), {}, "1V2.0"},
                    VersionCase{"comma", version(1, 9, 21, true), {}, "1V1,9"},
                    VersionCase{"noise", version(1, 9), noise("\x13\xFF" "abc1V"), "\x13\xFF" "abc1V1V1.9"},
                    VersionCase{"v09", version(1, 9), wrongText("V0.9"), "1V0.9"},
                    VersionCase{"dash", version(1, 9), wrongText("V1-9"), "1V1-9"}),
    [](const auto& info) { return std::string(info.param.name); });

// The reply is "1" followed by features, spare and build in that order; replyBytes says how many
// of those three are sent.
struct FeatureCase {
    const char* name;
    uint8_t features;
    uint8_t spare;
    int build;
    int replyBytes;
    std::vector<uint8_t> expected;
};

void PrintTo(const FeatureCase& c, std::ostream* os) { *os << c.name; }

class FeatureAnswer : public testing::TestWithParam<FeatureCase> {};

TEST_P(FeatureAnswer, SendsAcceptanceThenTheFeatureBytes) {
    const FeatureCase& c = GetParam();
    sim::BoardConfig config;
    config.firmware.features = c.features;
    config.firmware.spare = c.spare;
    config.firmware.build = c.build;
    config.firmware.featureReplyBytes = c.replyBytes;
    sim::VirtualBoard board(config);
    ASSERT_TRUE(board.start());
    RawPort pc(board.devicePath());
    ASSERT_TRUE(pc.write("@"));
    // Four bytes is the longest answer. A shorter one ends when the line has been quiet for 300
    // ms, so "noBytes" gives just the "1".
    EXPECT_EQ(pc.read(4, 300), c.expected);
}

// With replyBytes 2 the build number 22 is the part that drops out, leaving '1', 0x0C, 1.
INSTANTIATE_TEST_SUITE_P(
    Features, FeatureAnswer,
    testing::Values(FeatureCase{"full", 0x08, 0, 22, 3, {'1', 0x08, 0, 22}},
                    FeatureCase{"allBits", 0xBF, 7, 21, 3, {'1', 0xBF, 7, 21}},
                    FeatureCase{"twoBytes", 0x0C, 1, 22, 2, {'1', 0x0C, 1}},
                    FeatureCase{"noBytes", 0x0C, 1, 22, 0, {'1'}}),
    [](const auto& info) { return std::string(info.param.name); });

// Version 1.8 answers "@" with a single "0". Four characters are asked for so that feature bytes
// sent all the same would fail the test.
TEST(Sync, OldFirmwareRefusesTheFeatureQuery) {
    sim::BoardConfig config;
    config.firmware.minor = 8;
    sim::VirtualBoard board(config);
    ASSERT_TRUE(board.start());
    RawPort pc(board.devicePath());
    ASSERT_TRUE(pc.write("@"));
    EXPECT_EQ(pc.readText(4, 200), "0");
}

// The board still takes in what the PC sends, and only its answers are missing.
TEST(Sync, SilentBoardAnswersNothing) {
    sim::BoardConfig config;
    config.link.silent = true;
    sim::VirtualBoard board(config);
    ASSERT_TRUE(board.start());
    RawPort pc(board.devicePath());
    ASSERT_TRUE(pc.write("xR?"));
    ASSERT_TRUE(pc.write("?@+"));
    EXPECT_TRUE(pc.readAll(150).empty());
    // Three bytes of the burst and three of the second write. The wait for silence above has given
    // the board time to take them in.
    EXPECT_EQ(board.bytesFromPc().size(), 6u);
}

// A stream that never stops must not look like a version answer by chance, so 5000 bytes are
// searched for the "1V" that opens one.
TEST(Sync, GarbageBoardStreamsStraysWithoutAVersion) {
    sim::BoardConfig config;
    config.link.streamGarbage = true;
    sim::VirtualBoard board(config);
    ASSERT_TRUE(board.start());
    RawPort pc(board.devicePath());
    ASSERT_TRUE(pc.write("xR?"));
    auto strays = pc.read(5000, 500);
    EXPECT_EQ(strays.size(), 5000u);
    std::string text(strays.begin(), strays.end());
    EXPECT_EQ(text.find("1V"), std::string::npos);
}

// Each RawPort closes its end when it goes out of scope, and the board has to go on serving the
// same device path for the next one.
TEST(Sync, KeepsServingWhenThePcClosesAndReopens) {
    sim::VirtualBoard board;
    ASSERT_TRUE(board.start());
    for (int round = 0; round < 3; ++round) {
        RawPort pc(board.devicePath());
        ASSERT_TRUE(pc.isOpen());
        ASSERT_TRUE(pc.write("xR?"));
        EXPECT_EQ(pc.readText(5), "1V1.9") << "round " << round;
    }
    // A question left unanswered in the buffer when the PC went away does no harm either.
    {
        RawPort pc(board.devicePath());
        pc.write("?");
    }
    // Gives the board time to deal with the question after its asker has gone.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Opening the port flushes both directions, so an old answer still waiting cannot be mistaken
    // for the one asked for next.
    RawPort pc(board.devicePath());
    ASSERT_TRUE(pc.write("?"));
    EXPECT_EQ(pc.readText(5), "1V1.9");
}

// Checks the board's own records against the wire: three bytes in, three commands served, five
// bytes out.
TEST(Sync, LogsBothDirectionsAndCountsCommands) {
    sim::VirtualBoard board;
    ASSERT_TRUE(board.start());
    RawPort pc(board.devicePath());
    ASSERT_TRUE(pc.write("xR?"));
    ASSERT_EQ(pc.readText(5), "1V1.9");
    // The board logs and counts a command just after writing its reply, so the PC may see the
    // bytes first.
    for (int wait = 0; wait < 100 && (board.bytesToPc() < 5 || board.commandsServed() < 3); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(board.bytesFromPc(), (std::vector<uint8_t>{'x', 'R', '?'}));
    EXPECT_EQ(board.commandsServed(), 3u);
    auto log = board.wireLog();
    // At least one entry for each direction: the first must come from the PC and the last from the
    // board, as questions come before answers. It also keeps front() and back() from being called
    // on an empty log.
    ASSERT_GE(log.size(), 2u);
    EXPECT_TRUE(log.front().fromPc);
    EXPECT_FALSE(log.back().fromPc);
    EXPECT_EQ(board.bytesToPc(), 5u);
}

// The board sits in a unique_ptr so that its destructor can be run and timed while the port is
// still open. A destructor that waited for the PC to close would never return here, as pc outlives
// it.
TEST(Sync, StopsPromptlyWhilePcHoldsThePort) {
    auto board = std::make_unique<sim::VirtualBoard>();
    ASSERT_TRUE(board->start());
    RawPort pc(board->devicePath());
    auto t0 = std::chrono::steady_clock::now();
    board.reset();
    auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(took, std::chrono::milliseconds(500));
}

}  // namespace
