// Each command's exchange, byte for byte, over a raw fd.
#include <gtest/gtest.h>

#include <cstdio>

#include "RawPort.h"
#include "sim/VirtualBoard.h"

using simtest::RawPort;

namespace {

// One session with a fresh board: the bytes sent and the complete answer. The settings have
// defaults, so a case names only what differs and passes {} to skip to a later field. An empty
// expect means that the board must stay silent.
struct Exchange {
    const char* name;
    std::string send;
    std::string expect;
    sim::FirmwareSpec firmware = {};
    sim::DriveFaults drive = {};
    sim::LinkFaults link = {};
    sim::BoardWiring wiring = sim::BoardWiring::AsConfigured;
};

// GoogleTest finds this by the argument's type and shows the case name in its messages instead of
// a dump of the struct.
void PrintTo(const Exchange& c, std::ostream* os) { *os << c.name; }

// The default feature byte 0x08 goes with the classic board. The PLUS cases pass 0x0C, which adds
// bit 0x04.
sim::FirmwareSpec fw(int ma, int mi, int bu = 0, uint8_t features = 0x08) {
    sim::FirmwareSpec f;
    f.major = ma;
    f.minor = mi;
    f.build = bu;
    f.features = features;
    return f;
}

sim::DriveFaults noDisk() {
    sim::DriveFaults d;
    d.noDisk = true;
    return d;
}

sim::DriveFaults protectedDisk() {
    sim::DriveFaults d;
    d.writeProtected = true;
    return d;
}

sim::DriveFaults rpm(double r) {
    sim::DriveFaults d;
    d.rpm = r;
    return d;
}

sim::DriveFaults noTrack0() {
    sim::DriveFaults d;
    d.trackZeroNotFound = true;
    return d;
}

// A cylinder number makes the seek to that cylinder fail, as 81 does for "=81". The table passes
// -1 for a drive on which other seeks fail as well, such as "#10".
sim::DriveFaults seekFails(int cyl) {
    sim::DriveFaults d;
    d.seekFailCylinder = cyl;
    return d;
}

sim::DriveFaults noIndex() {
    sim::DriveFaults d;
    d.indexMissing = true;
    return d;
}

class Command : public testing::TestWithParam<Exchange> {};

TEST_P(Command, AnswersAsTheFirmwareDoes) {
    const Exchange& c = GetParam();
    sim::BoardConfig config;
    config.firmware = c.firmware;
    config.drive = c.drive;
    config.link = c.link;
    config.wiring = c.wiring;
    sim::VirtualBoard board(config);
    // The size is that of a double-density Amiga disk: 80 cylinders x 2 sides x 11 sectors x 512
    // bytes = 901120. The image is loaded for the no-disk cases too, so there it is the drive
    // fault that makes the drive look empty.
    board.loadAdfBytes(std::vector<uint8_t>(901120, 0), false);
    ASSERT_TRUE(board.start());
    RawPort pc(board.devicePath());
    ASSERT_TRUE(pc.write(c.send));
    // Asks for exactly the expected length. The second read then gives any surplus byte 30 ms to
    // show up, and for an empty expect it is the only real check.
    EXPECT_EQ(pc.readText(c.expect.size(), 1000), c.expect);
    EXPECT_EQ(pc.readText(8, 30), "");
}

// A seek is "=", two digits and a flag byte. The flag is added to a std::string because adding a
// char to a bare literal would move its pointer instead of appending.
const std::string seek81 = std::string("=81") + char(5);
const std::string quickSeek = std::string("=03") + char(4);

// The replies run together: "1300.00\n" is the "1" that accepts the command, then 300.00, and
// "10.00\n" is "1" followed by 0.00. After a seek the two extra characters tell of the disk and
// its protection: "110" is a writable disk, "111" a protected one, "101" none. Where support
// depends on the firmware, some cases sit right at the limit, such as builds 17 and 18 for "w".
// Answers with a zero byte are built with char(0), since a literal would end there.
INSTANTIATE_TEST_SUITE_P(
    Exchanges, Command,
    testing::Values(
        Exchange{"motor", "+-", "11"},
        Exchange{"rewind", ".", "1"},
        Exchange{"rewindNoTrack0", ".", "#", {}, noTrack0()},
        Exchange{"sides", "[]", "11"},
        Exchange{"seekOld", "#03", "1", fw(1, 7)},
        Exchange{"seekWithState", seek81, "110"},
        Exchange{"seekQuickStillReports", quickSeek, "110"},
        Exchange{"seekFlagWithoutStateBit", std::string("=03") + char(1), "2"},
        Exchange{"seekBeyondTheDrive", std::string("=84") + char(5), "0"},
        Exchange{"seekFails", seek81, "0", {}, seekFails(81)},
        Exchange{"seekEveryFails", "#10", "0", {}, seekFails(-1)},
        Exchange{"seekNoDiskReadsAsProtected", seek81, "101", {}, noDisk()},
        Exchange{"seekProtected", seek81, "111", {}, protectedDisk()},
        Exchange{"seekFormUnknownToOldFirmware", "=", "0", fw(1, 7)},
        Exchange{"writeEnable", "~", "1"},
        Exchange{"writeEnableProtected", "~", "0", {}, protectedDisk()},
        Exchange{"diskCheck", "^", "1#"},
        Exchange{"diskCheckNoDisk", "^", "#1", {}, noDisk()},
        Exchange{"diskCheckProtected", "^", "11", {}, protectedDisk()},
        Exchange{"diskCheckOldFirmware", "^", "0", fw(1, 7)},
        Exchange{"density", "T", "1D"},
        Exchange{"densityNoDisk", "T", "1x", {}, noDisk()},
        Exchange{"densityOldFirmware", "T", "0", fw(1, 8)},
        Exchange{"speed", "P", "1300.00\n"},
        Exchange{"speedOff", "P", "1290.00\n", {}, rpm(290)},
        Exchange{"speedNoDisk", "P", "10.00\n", {}, noDisk()},
        Exchange{"speedNoIndex", "P", "10.00\n", {}, noIndex()},
        Exchange{"capacity", "DH", "11"},
        Exchange{"capacityHdOldFirmware", "DH", "10", fw(1, 8)},
        Exchange{"erase", "X", "1Y1"},
        Exchange{"eraseProtected", "X", "1N", {}, protectedDisk()},
        Exchange{"fluxErase", "w", "1Y1", fw(1, 9, 18)},
        Exchange{"fluxEraseOldBuild", "w", "0", fw(1, 9, 17)},
        Exchange{"fluxEraseProtected", "w", "1N", {}, protectedDisk()},
        Exchange{"ctsOnThenAcknowledge", "&1&", "11"},
        Exchange{"indexTest", "&3", "1"},
        Exchange{"indexTestNoIndex", "&3", "0", {}, noIndex()},
        Exchange{"dataTest", "&4", "1"},
        Exchange{"dataTestNoDisk", "&4", "0", {}, noDisk()},
        Exchange{"classicBoard", "&6", "0"},
        Exchange{"plusBoard", "&6", "1", fw(1, 9, 22, 0x0C)},
        // The test detects the wiring, whatever type the board is configured as.
        Exchange{"plusWiringConfiguredClassic", "&6", "1", {}, {}, {}, sim::BoardWiring::Plus},
        Exchange{"classicWiringConfiguredPlus", "@&6", std::string("1") + char(0x0C) + char(0) + char(22) + "0",
                 fw(1, 9, 22, 0x0C), {}, {}, sim::BoardWiring::Classic},
        Exchange{"ampersandAlone", "&", "1"},
        Exchange{"eepromRead", std::string("E") + char(4), std::string("1") + char(0)},
        Exchange{"eepromReadUnused", std::string("E") + char(200), std::string("1") + char(0xFF)},
        Exchange{"eepromWrite", std::string("e") + char(4) + char(0x2B), "11"},
        Exchange{"eepromWriteUnused", std::string("e") + char(40) + char(1), "10"},
        Exchange{"eepromOldFirmware", "E", "0", fw(1, 8)},
        Exchange{"writeProtected", ">", "1N", {}, protectedDisk()},
        Exchange{"nibbleWriteOldFirmware", "}", "0", fw(1, 7)},
        Exchange{"fluxWriteOldBuild", "W", "0", fw(1, 9, 20)},
        Exchange{"fluxWriteProtected", "W", "1N", fw(1, 9, 21), protectedDisk()},
        Exchange{"highAccuracyWithoutFeature", "F", "0"},
        Exchange{"streamOldFirmware", "{", "0", fw(1, 7)},
        Exchange{"streamNoDiskStopsCleanly", "{x", "1XYZx1", {}, noDisk()},
        Exchange{"unknownCommand", "Q", "0"},
        Exchange{"burstLettersHaveNoAnswer", "xR", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Commands, SpeedTestSendsElevenCountingBlocks) {
    sim::VirtualBoard board;
    ASSERT_TRUE(board.start());
    RawPort pc(board.devicePath());
    pc.write("&5");
    ASSERT_EQ(pc.readText(1), "1");
    // Asks for one byte more than the eleven blocks hold, so a board that sent too much would fail
    // the size check below.
    auto blocks = pc.read(11 * 256 + 1, 200);
    ASSERT_EQ(blocks.size(), 11u * 256);
    for (size_t i = 0; i < blocks.size(); ++i) ASSERT_EQ(blocks[i], uint8_t(i % 256)) << i;
}

TEST(Commands, CtsFollowsTheTestSteps) {
    sim::VirtualBoard board;
    ASSERT_TRUE(board.start());
    RawPort pc(board.devicePath());
    for (int step = 1; step <= 4; ++step) {
        // Odd steps send "&1" and must raise CTS, even steps send "&2" and must lower it, so both
        // changes are seen twice.
        pc.write(step % 2 ? "&1" : "&2");
        ASSERT_EQ(pc.readText(1), "1");
        EXPECT_EQ(board.ctsHigh(), step % 2 == 1) << step;
        // The bare "&" acknowledges the step. Its answer has to be read here, or it would be taken
        // for the reply to the next step.
        pc.write("&");
        ASSERT_EQ(pc.read(1).size(), 1u);
    }
}

TEST(Commands, HeadAndDensityFollowTheCommands) {
    sim::VirtualBoard board;
    ASSERT_TRUE(board.start());
    RawPort pc(board.devicePath());
    pc.write(std::string("=42") + char(5) + "[H+");
    // "110" answers the seek and one "1" each answers "[", "H" and "+". Reading all six first
    // makes sure the commands have been carried out before the drive is looked at.
    EXPECT_EQ(pc.readText(6), "110111");
    auto d = board.drive();
    EXPECT_EQ(d.cylinder, 42);
    EXPECT_EQ(d.head, 1);
    EXPECT_TRUE(d.highDensity);
    EXPECT_TRUE(d.motorOn);
    // The drive's clock must have moved by at least 3 ms for each of the 42 cylinders, 126 ms in
    // all.
    EXPECT_GT(d.clockNs, 42 * 3e6);
    pc.write(".]D");
    EXPECT_EQ(pc.readText(3), "111");
    // The state is a copy taken at the time of the call, so it has to be fetched again after the
    // new commands.
    d = board.drive();
    EXPECT_EQ(d.cylinder, 0);
    EXPECT_EQ(d.head, 0);
    EXPECT_FALSE(d.highDensity);
}

TEST(Commands, EepromWritesAreKeptInTheFileAndShowInTheFeatures) {
    std::string file = simtest::uniqueTempPath("sim-eeprom.bin");
    // Removes a file left by an earlier run, so that the bytes found later can only come from this
    // test.
    std::remove(file.c_str());
    {
        // This block ends the first board before the second one starts, so the second can know the
        // values only from the file.
        sim::BoardConfig config;
        config.eepromFile = file;
        sim::VirtualBoard board(config);
        ASSERT_TRUE(board.start());
        RawPort pc(board.devicePath());
        // Two writes in one go, to addresses 4 and 5. Each answers "11", which makes the four
        // characters read next.
        pc.write(std::string("e") + char(4) + char(0x2B) + "e" + char(5) + char(0xB2));
        ASSERT_EQ(pc.readText(4), "1111");
        EXPECT_EQ(board.eepromByte(5), 0xB2);
    }
    sim::BoardConfig config;
    config.eepromFile = file;
    sim::VirtualBoard board(config);
    ASSERT_TRUE(board.start());
    EXPECT_EQ(board.eepromByte(4), 0x2B);
    RawPort pc(board.devicePath());
    // The answers add up to 2 + 4 + 1 = 7 bytes, and the read below asks for 8 so that a surplus
    // byte would show. The firmware settings are left at their defaults, with which "&6" answers
    // "0" in the table above, so the "1" here comes from the stored bytes.
    pc.write(std::string("E") + char(5) + "@&6");
    // PLUS stored: the board reports the PLUS feature bit and answers "1" to the board-type test.
    EXPECT_EQ(pc.read(8, 200), (std::vector<uint8_t>{'1', 0xB2, '1', 0x0C, 0, 22, '1'}));
    std::remove(file.c_str());
}

}  // namespace
