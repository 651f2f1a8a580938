// Every fault switch at least once, seen from the wire.
#include <fstream>
#include <set>
#include <gtest/gtest.h>
#include <iterator>
#include <unistd.h>

#include "RawPort.h"
#include "WireDecode.h"
#include "sim/VirtualBoard.h"

using namespace simtest;

namespace {

// Runs a VirtualBoard with simulated faults and looks at the result from the PC's end. A test
// fills a BoardConfig, builds the board from it, starts it and only then opens its device path as
// a RawPort; it sends the short commands and compares the raw replies, and some tests also look at
// the board's tracks or drive directly. Replies arrive in order, so each must be read off before
// the next can be checked. Where sector data matters the disk is testAdf, which adds the sector
// number to a pattern that would otherwise repeat in every sector.
std::vector<uint8_t> testAdf() {
    std::vector<uint8_t> adf(901120);
    for (size_t i = 0; i < adf.size(); ++i) adf[i] = uint8_t(i * 31 + (i >> 9));
    return adf;
}

// Reads cylinder 2, lower side, with "<" and returns the sector numbers that decode cleanly.
std::set<int> goodSectorsOfTrack4(RawPort& pc) {
    // Seeks to cylinder 2 and then picks side 0 with ], which makes track 2 * 2 + 0 = 4. Each
    // reply is read off at once so that none is taken for track codes.
    pc.write(std::string("=02") + char(5));
    pc.read(3);
    pc.write("]");
    pc.read(1);
    pc.write("<");
    pc.read(1);
    pc.write(std::string(1, '\0'));
    // A zero byte ends the block, and the read codes leave zero bytes out of the data, so the
    // first one is the end.
    auto codes = pc.readUntil(std::string(1, '\0'), 1 << 20, 500);
    std::set<int> good;
    for (auto& [n, d] : findGoodSectors(expandReadCodes(codes), 4)) good.insert(n);
    return good;
}

struct SectorCase {
    const char* name;
    sim::SectorFault::Kind kind;
    int reads;
    std::vector<bool> sector3GoodOnRead;  // for reads 1, 2, 3
};

void PrintTo(const SectorCase& c, std::ostream* os) { *os << c.name; }

class SectorFaults : public testing::TestWithParam<SectorCase> {};

TEST_P(SectorFaults, AffectOnlyTheirSector) {
    sim::BoardConfig config;
    config.drive.sectors.push_back({2, 0, 3, GetParam().kind, GetParam().reads});
    sim::VirtualBoard board(config);
    board.loadAdfBytes(testAdf(), false);
    ASSERT_TRUE(board.start());
    RawPort pc(board.devicePath());
    // The length of the list sets the number of reads. Flaky has reads = 2: reads 1 and 2 lose the
    // sector, and read 3 has it again.
    for (size_t r = 0; r < GetParam().sector3GoodOnRead.size(); ++r) {
        auto good = goodSectorsOfTrack4(pc);
        EXPECT_EQ(good.size(), GetParam().sector3GoodOnRead[r] ? 11u : 10u) << "read " << r + 1;
        EXPECT_EQ(good.count(3) == 1, bool(GetParam().sector3GoodOnRead[r])) << "read " << r + 1;
    }
    // The disk itself is untouched: the damage is done to each read.
    auto bits = trackBitsOf(board.track(2, 0));
    EXPECT_EQ(findGoodSectors(bits, 4).size(), 11u);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SectorFaults,
    testing::Values(SectorCase{"bad", sim::SectorFault::Kind::Bad, 0, {false, false, false}},
                    SectorCase{"flaky", sim::SectorFault::Kind::Flaky, 2, {false, false, true}},
                    SectorCase{"missing", sim::SectorFault::Kind::Missing, 0, {false, false}},
                    SectorCase{"fluxOnly", sim::SectorFault::Kind::FluxOnly, 0, {false, false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Faults, WeakBitsReadDifferentlyEachTime) {
    sim::BoardConfig config;
    config.drive.sectors.push_back({2, 0, 3, sim::SectorFault::Kind::Weak, 0});
    sim::VirtualBoard board(config);
    board.loadAdfBytes(testAdf(), false);
    ASSERT_TRUE(board.start());
    RawPort pc(board.devicePath());
    int good = 0, bad = 0;
    for (int r = 0; r < 12; ++r) (goodSectorsOfTrack4(pc).count(3) ? good : bad)++;
    EXPECT_GT(bad, 0);
    EXPECT_GT(good, 0);
}

TEST(Faults, DiskRemovedAfterCommandsOrAtATime) {
    sim::BoardConfig config;
    config.drive.removeDiskAfterCommands = 2;
    sim::VirtualBoard board(config);
    ASSERT_TRUE(board.start());
    RawPort pc(board.devicePath());
    pc.write("^");
    EXPECT_EQ(pc.readText(2), "1#");
    // The + is the second command and reaches the limit of 2. It is still answered with 1; the ^
    // after it finds the disk gone and gets #1.
    pc.write("+^");
    EXPECT_EQ(pc.readText(3), "1#1");
    board.insertDisk();
    sim::DriveFaults df;
    // The time is on the drive's clock, one second from now. The three measurements below take six
    // revolutions, 1.2 s at 200 ms each, and so pass it.
    df.removeDiskAtSeconds = board.drive().clockNs / 1e9 + 1.0;
    board.setDriveFaults(df);
    pc.write("^");
    EXPECT_EQ(pc.readText(2), "1#");
    // Each speed measurement takes two revolutions of the drive's clock.
    for (int i = 0; i < 3; ++i) {
        pc.write("P");
        pc.readUntil("\n", 32);
    }
    pc.write("^");
    EXPECT_EQ(pc.readText(2), "#1");
}

TEST(Faults, AnUnerasableCylinderKeepsItsFluxAndTheBoardDoesNotNotice) {
    sim::BoardConfig config;
    config.drive.unerasableCylinder = 41;
    config.firmware.build = 22;
    sim::VirtualBoard board(config);
    board.loadAdfBytes(testAdf(), false);
    ASSERT_TRUE(board.start());
    RawPort pc(board.devicePath());
    const size_t before = board.track(41, 0).flux.size();
    ASSERT_GT(before, 0u);
    // Both erase commands answer as done; cylinder 41 keeps its flux, 40 and 42 lose theirs.
    for (const char* erase : {"X", "w"}) {
        for (int cylinder : {40, 41, 42}) {
            SCOPED_TRACE(std::string(erase) + " on " + std::to_string(cylinder));
            char seek[] = {'=', char('0' + cylinder / 10), char('0' + cylinder % 10), 5, ']', 0};
            pc.write(seek);
            ASSERT_EQ(pc.readText(4), "1101");
            pc.write(erase);
            EXPECT_EQ(pc.readText(3), "1Y1");
            EXPECT_EQ(board.track(cylinder, 0).flux.size(), cylinder == 41 ? before : 0u);
        }
    }
}

TEST(Faults, DiskSwapFollowsThePollingOfThePc) {
    sim::BoardConfig config;
    config.drive.writeProtected = true;
    config.drive.swap.afterSeconds = 0.15;
    config.drive.swap.backWritable = true;
    sim::VirtualBoard board(config);
    ASSERT_TRUE(board.start());
    RawPort pc(board.devicePath());
    // The first character is 1 with a disk in and # without. With a disk in, the second is 1 for
    // write protected and # for writable.
    auto check = [&] {
        pc.write("^");
        return pc.readText(2);
    };
    // Disk checks with another command between them are no cue.
    EXPECT_EQ(check(), "11");
    pc.write("+");
    ASSERT_EQ(pc.readText(1), "1");
    EXPECT_EQ(check(), "11");
    // 250 ms is longer than the 0.15 s of afterSeconds, so a swap set off by the checks so far
    // would show in the next one.
    usleep(250000);
    EXPECT_EQ(check(), "11");
    // This second check in a row is: the disk stays in until its time is up.
    EXPECT_EQ(check(), "11");
    usleep(250000);
    EXPECT_EQ(check(), "#1");
    const std::string seek = std::string("=03") + char(5);
    pc.write(seek);
    EXPECT_EQ(pc.readText(3), "101");
    usleep(250000);
    // Back in, write enabled; and only once.
    pc.write(seek);
    EXPECT_EQ(pc.readText(3), "110");
    // Several checks in a row were the cue before; these, and the one after the wait, show that
    // the swap does not come a second time.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(check(), "1#");
    usleep(250000);
    EXPECT_EQ(check(), "1#");
    EXPECT_TRUE(board.drive().diskInserted);
}

TEST(Faults, WriteStatusFaultsLeaveTheTrackAlone) {
    for (char status : {'X', 'Y', 'Z'}) {
        sim::BoardConfig config;
        config.link.writeStatus = status;
        sim::VirtualBoard board(config);
        ASSERT_TRUE(board.start());
        RawPort pc(board.devicePath());
        pc.write(">");
        ASSERT_EQ(pc.readText(2), "1Y");
        // The high and low byte of the length, 10, then 0 where a write that starts at the index
        // has 1.
        pc.write(std::string{0, 10, 0});
        ASSERT_EQ(pc.readText(1), "!");
        pc.write(std::vector<uint8_t>(10, 0xAA));
        EXPECT_EQ(pc.readText(1), std::string(1, status));
        EXPECT_TRUE(board.track(0, 0).flux.empty());
    }
}

TEST(Faults, SlowAdapterSpoilsTheSpeedTest) {
    sim::BoardConfig config;
    config.link.adapterTooSlow = true;
    sim::VirtualBoard board(config);
    ASSERT_TRUE(board.start());
    RawPort pc(board.devicePath());
    pc.write("&5");
    auto bytes = pc.read(1 + 11 * 256, 100);
    // One reply byte, then rounds of 0 to 255. The board stops after three rounds with one byte
    // lost: 1 + 768 - 1 = 768.
    ASSERT_EQ(bytes.size(), 1u + 3 * 256 - 1);
    // Offset 200 of the third round would hold 200; the lost byte has moved the rest up by one, so
    // 201 is there.
    EXPECT_EQ(bytes[1 + 512 + 200], 201);
}

TEST(Faults, CtsFaultKeepsTheLineLow) {
    sim::BoardConfig config;
    config.link.ctsFault = true;
    sim::VirtualBoard board(config);
    ASSERT_TRUE(board.start());
    RawPort pc(board.devicePath());
    pc.write("&1");
    EXPECT_EQ(pc.readText(1), "1");
    EXPECT_FALSE(board.ctsHigh());
}

TEST(Faults, LineGoesSilentAfterNBytes) {
    sim::BoardConfig config;
    config.link.silenceAfterBytes = 7;
    sim::VirtualBoard board(config);
    ASSERT_TRUE(board.start());
    RawPort pc(board.devicePath());
    pc.write("?@++");
    // Five bytes answer the ? and two the @, which uses up the seven, so both + go unanswered. The
    // read ends after 150 ms of quiet.
    EXPECT_EQ(pc.read(100, 150), (std::vector<uint8_t>{'1', 'V', '1', '.', '9', '1', 0x08}));
}

TEST(Faults, GarbageFlipsEveryNthByte) {
    sim::BoardConfig config;
    config.link.corruptEveryNth = 3;
    sim::VirtualBoard board(config);
    ASSERT_TRUE(board.start());
    RawPort pc(board.devicePath());
    pc.write("?");
    // Byte 3 is hit, 0x31 becoming 0x21; the next would be byte 6, beyond the five read here.
    EXPECT_EQ(pc.readText(5), std::string("1V") + char('1' ^ 0x10) + ".9");
}

TEST(Faults, MissingIndexLeavesStreamsWithoutMarks) {
    sim::BoardConfig config;
    config.drive.indexMissing = true;
    sim::VirtualBoard board(config);
    board.loadAdfBytes(testAdf(), false);
    ASSERT_TRUE(board.start());
    RawPort pc(board.devicePath());
    auto data = streamBytes(pc, "{", 120000);
    for (const Sample& s : decodeDdStream(data)) ASSERT_FALSE(s.index);
}

TEST(Faults, DriveSpeedScalesTheFlux) {
    sim::BoardConfig config;
    config.drive.rpm = 330;
    sim::VirtualBoard board(config);
    board.loadAdfBytes(testAdf(), false);
    ASSERT_TRUE(board.start());
    RawPort pc(board.devicePath());
    auto data = streamBytes(pc, "{", 60000);
    auto samples = decodeDdStream(data);
    // 2-cell intervals of 4000 ns come out 10 % shorter: fraction 3 (3750 ns) instead of 4.
    size_t n = 0, shorter = 0;
    // At 330 rpm a 4000 ns interval shrinks to 4000 / 1.1 = 3636 ns, between the steps 3500 and
    // 3750, both below 4000.
    for (const Sample& s : samples)
        if (s.code == 0) ++n, shorter += s.ns < 4000;
    EXPECT_GT(shorter, n * 9 / 10);
}

}  // namespace
