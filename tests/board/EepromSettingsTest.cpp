// EEPROM exchanges and the five board settings against a board that keeps an EEPROM.
#include <gtest/gtest.h>

#include <string>

#include "board/ArduinoLink.h"
#include "board/BoardSettings.h"
#include "tests/board/DriveTestPeer.h"
#include "tests/board/EepromTestBoard.h"

namespace {

using drivetest::EepromBoard;
using drivetest::ScriptedBoard;
using Tarvelin::ArduinoLink;
using Tarvelin::BoardSettings;
using Tarvelin::LinkCommand;
using Tarvelin::LinkResult;

// Checks single EEPROM bytes, the settings built from them, and refusals that must send nothing.
// Most tests use EepromBoard, which stores what is written, so a result can be checked through the
// link and directly with byteAt. EepromReply uses ScriptedBoard, because it needs silence and
// wrong answers that a working memory does not give. EepromBoard records the handshake too, so
// tests that compare its bytes call clearReceived after openOn.
void openOn(ArduinoLink& link, drivetest::PtyPeer& board) {
    ASSERT_EQ(link.openPort(board.widePath(), true), LinkResult::Ok) << link.lastResultText();
}

struct PlusBytesCase {
    const char* name;
    uint8_t at4;
    uint8_t at5;
    bool on;
};

class EepromPlusBytes : public testing::TestWithParam<PlusBytesCase> {};

TEST_P(EepromPlusBytes, OnOnlyWithTheMarkerInOrder) {
    const PlusBytesCase& c = GetParam();
    EepromBoard board;
    board.setByte(4, c.at4);
    board.setByte(5, c.at5);
    ArduinoLink link;
    openOn(link, board);
    board.clearReceived();
    // Starts at the opposite of the expected value, so a call that leaves it alone fails.
    bool on = !c.on;
    EXPECT_EQ(link.readPlusSetting(on), LinkResult::Ok);
    EXPECT_EQ(on, c.on);
    EXPECT_EQ(link.lastResult(), LinkResult::Ok);
    EXPECT_EQ(link.lastCommand(), LinkCommand::EEPROMRead);
    // Both addresses are read in each case, even when the first byte already rules the marker out.
    // The literal is split because E is a hex digit: "\x04E" would be the single escape 0x4E.
    EXPECT_EQ(board.received(), std::string("E\x04" "E\x05", 4));
}

// The setting needs 0x2B at address 4 and 0xB2 at 5. Either one alone, or the two swapped, reads
// as off, and so does the 0xFF of a fresh memory.
INSTANTIATE_TEST_SUITE_P(Eeprom, EepromPlusBytes,
                         testing::Values(PlusBytesCase{"marker", 0x2B, 0xB2, true},
                                         PlusBytesCase{"swapped", 0xB2, 0x2B, false},
                                         PlusBytesCase{"first_only", 0x2B, 0x00, false},
                                         PlusBytesCase{"second_only", 0x00, 0xB2, false},
                                         PlusBytesCase{"fresh", 0xFF, 0xFF, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Settings are turned on one at a time, while the others hold either the initial 0xFF or the zeros
// of an earlier round. Both must read as off, so a write that spills into another setting's marker
// can be noticed.
TEST(EepromSettings, EachSettingRoundTripsAtItsOwnAddresses) {
    EepromBoard board;
    ArduinoLink link;
    openOn(link, board);
    for (size_t index = 0; index < BoardSettings.size(); ++index) {
        SCOPED_TRACE(index);
        const auto& setting = BoardSettings[index];
        ASSERT_EQ(link.writeBoardSetting(static_cast<int>(index), true), LinkResult::Ok);
        for (size_t i = 0; i < setting.marker.size(); ++i)
            EXPECT_EQ(board.byteAt(static_cast<uint8_t>(setting.firstAddress + i)),
                      static_cast<uint8_t>(setting.marker[i]));
        // Only this one is on.
        for (size_t other = 0; other < BoardSettings.size(); ++other) {
            bool on = false;
            ASSERT_EQ(link.readBoardSetting(static_cast<int>(other), on), LinkResult::Ok);
            EXPECT_EQ(on, other == index) << other;
        }
        ASSERT_EQ(link.writeBoardSetting(static_cast<int>(index), false), LinkResult::Ok);
        // Turning a setting off writes 0 over the whole length of its marker, not just its first
        // byte.
        for (size_t i = 0; i < setting.marker.size(); ++i)
            EXPECT_EQ(board.byteAt(static_cast<uint8_t>(setting.firstAddress + i)), 0);
    }
}

TEST(EepromSettings, DiskChangeWriteSequence) {
    EepromBoard board;
    ArduinoLink link;
    openOn(link, board);
    board.clearReceived();
    EXPECT_EQ(link.writeBoardSetting(0, true), LinkResult::Ok);
    // Each marker byte is a write of its own, made of 'e', address and value, so four of them take
    // 12 bytes. The explicit length is needed because address 0 is a zero byte, and the literal is
    // split because e is a hex digit and would join the escape before it.
    EXPECT_EQ(board.received(), std::string("e\x00K" "e\x01" "e" "e\x02s" "e\x03q", 12));
    EXPECT_EQ(link.lastCommand(), LinkCommand::EEPROMWrite);
    board.clearReceived();
    EXPECT_EQ(link.writeBoardSetting(0, false), LinkResult::Ok);
    EXPECT_EQ(board.received(), std::string("e\x00\x00" "e\x01\x00" "e\x02\x00" "e\x03\x00", 12));
}

// The marker is written byte by byte and nothing is undone: 0x44 reaches address 6, then the
// refusal at 7 ends the call. How the setting reads afterwards depends on what 7 already held.
// With 0x11 it is off; with 0x53 it is on, although the write returned an error.
TEST(EepromSettings, RefusedSecondAllDdByteLeavesTheFirstWritten) {
    for (uint8_t before : {uint8_t{0x11}, uint8_t{0x53}}) {
        SCOPED_TRACE(before);
        EepromBoard board;
        board.setByte(6, 0x00);
        board.setByte(7, before);
        board.setByte(8, 0x00);
        board.refuseWritesTo(7);
        ArduinoLink link;
        openOn(link, board);
        EXPECT_EQ(link.writeBoardSetting(2, true), LinkResult::ErrorResponse);
        EXPECT_EQ(link.lastResult(), LinkResult::ErrorResponse);
        EXPECT_EQ(link.lastCommand(), LinkCommand::EEPROMWrite);
        EXPECT_EQ(board.byteAt(6), 0x44);
        EXPECT_EQ(board.byteAt(7), before);
        // Address 8 lies just past the two marker bytes and must keep its value.
        EXPECT_EQ(board.byteAt(8), 0x00);
        bool on = before != 0x53;
        EXPECT_EQ(link.readBoardSetting(2, on), LinkResult::Ok);
        EXPECT_EQ(on, before == 0x53);
    }
}

// V1.8 is refused where V1.9 is served. The output arguments must keep their starting values, 7
// and true, since a refused read has nothing to put in them.
TEST(EepromSettings, OldFirmwareRefusesEverythingWithoutSending) {
    EepromBoard board("V1.8");
    ArduinoLink link;
    openOn(link, board);
    board.clearReceived();
    uint8_t value = 7;
    bool on = true;
    EXPECT_EQ(link.readEEPROM(4, value), LinkResult::OldFirmware);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(link.writeEEPROM(4, 1), LinkResult::OldFirmware);
    EXPECT_EQ(link.readBoardSetting(1, on), LinkResult::OldFirmware);
    EXPECT_EQ(link.writeBoardSetting(1, true), LinkResult::OldFirmware);
    EXPECT_EQ(link.readPlusSetting(on), LinkResult::OldFirmware);
    EXPECT_EQ(link.writePlusSetting(false), LinkResult::OldFirmware);
    EXPECT_TRUE(on);
    // Not stored: the open's result is still there.
    EXPECT_EQ(link.lastResult(), LinkResult::Ok);
    EXPECT_EQ(board.received(), "");
}

// The five settings have indexes 0 to 4, so 5 is the first past the end and -1 the first below.
// The test asks for a result other than Ok without fixing which one.
TEST(EepromSettings, BadIndexTouchesNothing) {
    EepromBoard board;
    ArduinoLink link;
    openOn(link, board);
    board.clearReceived();
    bool on = true;
    EXPECT_NE(link.readBoardSetting(5, on), LinkResult::Ok);
    EXPECT_NE(link.writeBoardSetting(-1, true), LinkResult::Ok);
    EXPECT_TRUE(on);
    EXPECT_EQ(board.received(), "");
}

// sent shows how far the exchange got: after a refusal it is the bare command letter, with no
// address behind it.
struct EepromReplyCase {
    const char* name;
    std::vector<drivetest::PeerStep> steps;
    bool write;
    LinkResult expected;
    uint8_t value;  // read: what arrives in value
    std::string sent;
};

class EepromReply : public testing::TestWithParam<EepromReplyCase> {};

TEST_P(EepromReply, MapsReplies) {
    const EepromReplyCase& c = GetParam();
    ScriptedBoard board;
    board.script(c.steps);
    ArduinoLink link;
    openOn(link, board);
    // 99 marks an output that was not written: the refused read keeps it, while the silent one
    // replaces it with 0.
    uint8_t value = 99;
    LinkResult result = c.write ? link.writeEEPROM(9, 0x77) : link.readEEPROM(9, value);
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(link.lastResult(), c.expected);
    if (!c.write) {
        EXPECT_EQ(value, c.value);
    }
    // Comes after the result checks because it sets the last result anew.
    EXPECT_EQ(link.enableReading(false, false), LinkResult::Ok);
    EXPECT_EQ(board.received(), c.sent + "-");
}

// A write sends address and value before it waits again, hence the step of 2. In read_silent the
// third step answers the closing '-'.
INSTANTIATE_TEST_SUITE_P(
    Eeprom, EepromReply,
    testing::Values(EepromReplyCase{"read", {{1, "1"}, {1, "\xB2"}}, false, LinkResult::Ok, 0xB2, "E\x09"},
                    // Nothing after the address: the byte reads as 0, still Ok.
                    EepromReplyCase{"read_silent", {{1, "1"}, {1, ""}, {1, "1"}}, false, LinkResult::Ok, 0, "E\x09"},
                    EepromReplyCase{"read_refused", {{1, "0"}}, false, LinkResult::ErrorResponse, 99, "E"},
                    EepromReplyCase{"write", {{1, "1"}, {2, "1"}}, true, LinkResult::Ok, 0, "e\x09\x77"},
                    EepromReplyCase{"write_unconfirmed", {{1, "1"}, {2, "Z"}}, true, LinkResult::ErrorResponse, 0,
                                    "e\x09\x77"},
                    EepromReplyCase{"write_refused", {{1, "0"}}, true, LinkResult::ErrorResponse, 0, "e"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
