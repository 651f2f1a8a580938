// Drive control exchanges against a scripted board: the bytes the PC sends, how each reply
// maps to a result, and the drive state left on the link.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "board/ArduinoLink.h"
#include "tests/board/DriveTestPeer.h"

namespace {

using drivetest::PeerStep;
using drivetest::ScriptedBoard;
using Tarvelin::ArduinoLink;
using Tarvelin::LinkCommand;
using Tarvelin::LinkResult;

// Plays canned replies to ArduinoLink and checks what each call returns and leaves behind: last
// result, last command, disk presence, protection and density. Most tests load a script, open the
// link, issue a command and then compare the bytes through sentBefore. The script can be loaded
// before opening because handshake bytes are answered separately and not counted. State checks
// come before sentBefore, since that helper issues a command of its own and so replaces the last
// result.
const std::string DensityDetectOn("\x08\x00\x16", 3);
// The explicit length keeps all three bytes: built from the bare literal, the string would end at
// the first zero byte and come out empty. It differs from DensityDetectOn in the first byte alone.
const std::string NoFeatures("\x00\x00\x16", 3);

// A failed ASSERT_EQ returns from this helper, not from the calling test, which then carries on
// with a link that is not open. The result text in the log gives the reason.
void openOn(ArduinoLink& link, ScriptedBoard& board) {
    ASSERT_EQ(link.openPort(board.widePath(), true), LinkResult::Ok) << link.lastResultText();
}

// A closing exchange whose reply is known proves that everything before it has arrived.
std::string sentBefore(ArduinoLink& link, ScriptedBoard& board) {
    // Sends '-' and waits for its answer. The script must be used up by now, or the '-' would
    // count towards the pending step and get that step's reply instead of the default "1".
    EXPECT_EQ(link.enableReading(false, false), LinkResult::Ok);
    std::string sent = board.received();
    EXPECT_FALSE(sent.empty());
    // Drops the closing '-', so callers compare just their own bytes and a command that sent
    // nothing gives an empty string.
    if (!sent.empty() && sent.back() == '-') sent.pop_back();
    return sent;
}

// One seek and the exact bytes it must produce. The length of expectedBytes also picks the board's
// reply in the test.
struct SeekCase {
    const char* name;
    const char* version;
    int track;
    int seekMode;
    std::string expectedBytes;
};

class SeekLayout : public testing::TestWithParam<SeekCase> {};

TEST_P(SeekLayout, SendsTheFormOfTheFirmware) {
    const SeekCase& c = GetParam();
    ScriptedBoard board(c.version);
    // The board waits for the whole command before it answers. Without this step each byte would
    // draw its own "1", and the surplus could be read as answers to later commands. Track 81 on
    // V1.9 is answered "111" after 4 bytes, track 3 on V1.7 a lone "1" after 3.
    board.script({{c.expectedBytes.size(), c.expectedBytes.size() == 4 ? "111" : "1"}});
    ArduinoLink link;
    openOn(link, board);
    EXPECT_EQ(link.selectTrack(c.track, c.seekMode), LinkResult::Ok);
    EXPECT_EQ(link.lastCommand(), LinkCommand::GotoTrack);
    EXPECT_EQ(sentBefore(link, board), c.expectedBytes);
}

// Tracks go out as two decimal digits, so 3 becomes "03". V1.8 and V1.9 get '=' and a last byte
// that follows the mode, 0x05 for 1 and 0x04 for 0. V1.7 gets '#' and no mode byte, even though
// its case asks for mode 1.
INSTANTIATE_TEST_SUITE_P(Drive, SeekLayout,
                         testing::Values(SeekCase{"v19_81_mode1", "V1.9", 81, 1, std::string("=81\x05", 4)},
                                         SeekCase{"v19_3_mode0", "V1.9", 3, 0, std::string("=03\x04", 4)},
                                         SeekCase{"v18_0_mode1", "V1.8", 0, 1, std::string("=00\x05", 4)},
                                         SeekCase{"v17_3_mode1", "V1.7", 3, 1, "#03"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Cylinder 81 is accepted in SeekLayout, so 82 is the first one past the end and -1 the first
// below 0. The refusal is decided on the PC but still recorded as last result and last command.
TEST(DriveSeek, OutOfRangeCylindersAreRefusedWithoutSending) {
    ScriptedBoard board;
    ArduinoLink link;
    openOn(link, board);
    for (int track : {82, 99, -1}) {
        EXPECT_EQ(link.selectTrack(track, 1), LinkResult::TrackRangeError) << track;
        EXPECT_EQ(link.lastResult(), LinkResult::TrackRangeError);
        EXPECT_EQ(link.lastCommand(), LinkCommand::GotoTrack);
    }
    EXPECT_EQ(sentBefore(link, board), "");
}

// presentBefore is put on the link first, to tell a kept value from a written one: "1x0" starting
// at true must stay true, while "100" must turn true into false.
struct SeekReplyCase {
    const char* name;
    std::string reply;  // the board's whole answer to the seek
    bool presentBefore;
    LinkResult expected;
    bool presentAfter;
    bool protectedAfter;
};

class SeekReply : public testing::TestWithParam<SeekReplyCase> {};

TEST_P(SeekReply, MapsStatusBytes) {
    const SeekReplyCase& c = GetParam();
    ScriptedBoard board;
    // Four bytes is the length of the V1.9 form, here "=10" and the mode byte.
    board.script({{4, c.reply}});
    ArduinoLink link;
    openOn(link, board);
    link.setDiskPresent(c.presentBefore);
    EXPECT_EQ(link.selectTrack(10, 1), c.expected);
    EXPECT_EQ(link.lastResult(), c.expected);
    EXPECT_EQ(link.diskPresent(), c.presentAfter);
    EXPECT_EQ(link.writeProtected(), c.protectedAfter);
    // Unread status bytes would be taken as the next command's reply.
    EXPECT_EQ(link.enableReading(false, false), LinkResult::Ok);
}

// After an accepting "1" come a presence byte and a protection byte. An 'x' for presence leaves
// the stored value alone, but the protection byte is still taken: "1x1" starting at false gives
// absent and protected. "2" is a success with no status bytes, so nothing changes. "0" and "?"
// leave the disk state as it was too.
INSTANTIATE_TEST_SUITE_P(
    Drive, SeekReply,
    testing::Values(SeekReplyCase{"unknown_presence_keeps_it", "1x0", true, LinkResult::Ok, true, false},
                    SeekReplyCase{"unknown_presence_keeps_absent", "1x1", false, LinkResult::Ok, false, true},
                    SeekReplyCase{"present_protected", "111", false, LinkResult::Ok, true, true},
                    SeekReplyCase{"absent", "100", true, LinkResult::Ok, false, false},
                    SeekReplyCase{"no_status_bytes", "2", true, LinkResult::Ok, true, false},
                    SeekReplyCase{"failed", "0", true, LinkResult::SeekFailed, true, false},
                    SeekReplyCase{"garbage", "?", true, LinkResult::UnknownResponse, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Presence starts as true in the test. A false in present therefore proves that the reply cleared
// it, and a true after a failed check proves that it was left alone.
struct DiskCheckCase {
    const char* name;
    std::string reply;
    LinkResult expected;
    bool present;
    bool writeProtected;
};

class DiskCheck : public testing::TestWithParam<DiskCheckCase> {};

TEST_P(DiskCheck, MapsReplies) {
    const DiskCheckCase& c = GetParam();
    ScriptedBoard board;
    board.script({{1, c.reply}});
    ArduinoLink link;
    openOn(link, board);
    link.setDiskPresent(true);
    EXPECT_EQ(link.checkForDisk(), c.expected);
    EXPECT_EQ(link.lastResult(), c.expected);
    EXPECT_EQ(link.lastCommand(), LinkCommand::CheckDiskInDrive);
    EXPECT_EQ(link.diskPresent(), c.present);
    EXPECT_EQ(link.writeProtected(), c.writeProtected);
    EXPECT_EQ(sentBefore(link, board), "^");
}

// The first byte decides presence and the second protection, and the second is used even without a
// disk: "#1" gives absent yet protected. Any second byte but '1' in these cases counts as
// writable, as "1z" shows. The one-byte replies "z" and "0" give different errors and keep
// presence.
INSTANTIATE_TEST_SUITE_P(
    Drive, DiskCheck,
    testing::Values(DiskCheckCase{"no_disk_protected", "#1", LinkResult::NoDiskInDrive, false, true},
                    DiskCheckCase{"disk_writable", "1#", LinkResult::Ok, true, false},
                    DiskCheckCase{"disk_protected", "11", LinkResult::Ok, true, true},
                    DiskCheckCase{"odd_second_byte", "1z", LinkResult::Ok, true, false},
                    DiskCheckCase{"odd_first_byte", "z", LinkResult::ReadResponseFailed, true, false},
                    DiskCheckCase{"error", "0", LinkResult::ErrorResponse, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// checkIfWriteProtected works through the disk check, so each call takes one script step and
// leaves CheckDiskInDrive as the last command. It turns a successful check of a protected disk
// into DiskWriteProtected: "11" gives that result, "1#" gives Ok.
TEST(DriveDiskCheck, WriteProtectCheckReportsProtection) {
    ScriptedBoard board;
    board.script({{1, "11"}, {1, "1#"}, {1, "#1"}});
    ArduinoLink link;
    openOn(link, board);
    EXPECT_EQ(link.checkIfWriteProtected(), LinkResult::DiskWriteProtected);
    EXPECT_EQ(link.lastResult(), LinkResult::DiskWriteProtected);
    EXPECT_EQ(link.checkIfWriteProtected(), LinkResult::Ok);
    EXPECT_EQ(link.lastCommand(), LinkCommand::CheckDiskInDrive);
    // No disk: the disk check's result, even though the drive reports protection.
    EXPECT_EQ(link.checkIfWriteProtected(), LinkResult::NoDiskInDrive);
}

// The refusals differ in what they store: the disk checks put OldFirmware in the last result,
// while the density and speed checks just return it.
TEST(DriveOldFirmware, RefusesWithoutSending) {
    ScriptedBoard board("V1.7");
    ArduinoLink link;
    openOn(link, board);
    EXPECT_EQ(link.checkForDisk(), LinkResult::OldFirmware);
    EXPECT_EQ(link.lastResult(), LinkResult::OldFirmware);
    EXPECT_EQ(link.checkIfWriteProtected(), LinkResult::OldFirmware);
    // The refusal comes before the disk check is reached, so the call's own command is recorded;
    // on V1.9 the same call leaves CheckDiskInDrive.
    EXPECT_EQ(link.lastCommand(), LinkCommand::CheckDiskWriteProtected);

    // The speed and density checks refuse without touching lastResult.
    ASSERT_EQ(link.enableReading(false, false), LinkResult::Ok);
    // Discards the '-' of the exchange above, which would otherwise appear in the final
    // comparison. That exchange also set the last result to Ok, which a stored refusal would
    // visibly change.
    board.clearReceived();
    bool hd = true;
    float rpm = -1;
    EXPECT_EQ(link.checkDiskDensity(hd), LinkResult::OldFirmware);
    EXPECT_EQ(link.measureRPM(rpm), LinkResult::OldFirmware);
    EXPECT_EQ(link.lastResult(), LinkResult::Ok);
    EXPECT_EQ(link.lastCommand(), LinkCommand::MeasureRPM);
    // Returns false on V1.7, whereas on V1.9 it returns true with no stream running. Neither sends
    // anything.
    EXPECT_FALSE(link.stopStream());
    EXPECT_EQ(sentBefore(link, board), "");
}

TEST(DriveDensity, WithoutDetectBitAnswersDoubleDensityUnasked) {
    ScriptedBoard board("V1.9", NoFeatures);
    ArduinoLink link;
    openOn(link, board);
    link.selectTrack(90, 1);  // leaves a known lastResult behind
    bool hd = true;
    EXPECT_EQ(link.checkDiskDensity(hd), LinkResult::Ok);
    EXPECT_FALSE(hd);
    // Still the refusal of track 90: the Ok returned by the density check is not stored.
    EXPECT_EQ(link.lastResult(), LinkResult::TrackRangeError);
    EXPECT_EQ(sentBefore(link, board), "");
}

// Since hd starts true, "1H" and "1?" both end at true. Presence tells them apart: "1H" sets it
// and "1?" leaves it false.
struct DensityCase {
    const char* name;
    std::string reply;
    LinkResult expected;
    bool hdAfter;  // starts true
    bool presentAfter;  // starts false
};

class DensityReply : public testing::TestWithParam<DensityCase> {};

TEST_P(DensityReply, MapsReplies) {
    const DensityCase& c = GetParam();
    ScriptedBoard board("V1.9", DensityDetectOn);
    board.script({{1, c.reply}});
    ArduinoLink link;
    openOn(link, board);
    bool hd = true;
    EXPECT_EQ(link.checkDiskDensity(hd), c.expected);
    EXPECT_EQ(hd, c.hdAfter);
    EXPECT_EQ(link.diskPresent(), c.presentAfter);
    EXPECT_EQ(sentBefore(link, board), "T");
}

// After the accepting "1", 'D' or 'H' sets the density and marks the disk present. An 'x' reports
// no disk and leaves hd alone. An unknown letter changes neither value but still returns Ok.
INSTANTIATE_TEST_SUITE_P(Drive, DensityReply,
                         testing::Values(DensityCase{"double", "1D", LinkResult::Ok, false, true},
                                         DensityCase{"high", "1H", LinkResult::Ok, true, true},
                                         DensityCase{"no_disk", "1x", LinkResult::NoDiskInDrive, true, false},
                                         DensityCase{"other", "1?", LinkResult::Ok, true, false},
                                         DensityCase{"refused", "0", LinkResult::ErrorResponse, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The first '1' of a reply is the acceptance and not part of the speed: "1300.52\n" means 300.52,
// and "110\n" means 10 rather than 110.
struct RpmCase {
    const char* name;
    std::string reply;
    float rpm;
    LinkResult expected;
};

class RpmText : public testing::TestWithParam<RpmCase> {};

TEST_P(RpmText, ParsesTheLeadingNumber) {
    const RpmCase& c = GetParam();
    ScriptedBoard board;
    board.script({{1, c.reply}});
    ArduinoLink link;
    openOn(link, board);
    // No case expects -1, so the rows that end at 0 prove that rpm is written even when the result
    // is NoDiskInDrive.
    float rpm = -1;
    EXPECT_EQ(link.measureRPM(rpm), c.expected);
    EXPECT_EQ(link.lastResult(), c.expected);
    EXPECT_FLOAT_EQ(rpm, c.rpm);
    EXPECT_EQ(sentBefore(link, board), "P");
}

// Parsing ends where the number does, so "299.9rpm" gives 299.9 and "--" gives 0. A speed of 0 is
// reported as NoDiskInDrive, while 10 already counts as a turning disk.
INSTANTIATE_TEST_SUITE_P(Drive, RpmText,
                         testing::Values(RpmCase{"normal", "1300.52\n", 300.52f, LinkResult::Ok},
                                         RpmCase{"stopped", "10.00\n", 0.0f, LinkResult::NoDiskInDrive},
                                         RpmCase{"trailing_text", "1299.9rpm\n", 299.9f, LinkResult::Ok},
                                         RpmCase{"no_number", "1--\n", 0.0f, LinkResult::NoDiskInDrive},
                                         RpmCase{"just_above_limit", "110\n", 10.0f, LinkResult::Ok}),
                         [](const auto& info) { return std::string(info.param.name); });

// run holds the call itself, so methods with different arguments can share one test body.
struct SimpleCommandCase {
    const char* name;
    std::function<LinkResult(ArduinoLink&)> run;
    std::string reply;
    std::string sent;
    LinkResult expected;
    LinkCommand command;
};

class SimpleCommand : public testing::TestWithParam<SimpleCommandCase> {};

TEST_P(SimpleCommand, Exchanges) {
    const SimpleCommandCase& c = GetParam();
    ScriptedBoard board;
    // Holds the reply back until the whole command is in: "&3" is answered after 2 bytes, not
    // after the '&'.
    board.script({{c.sent.size(), c.reply}});
    ArduinoLink link;
    openOn(link, board);
    EXPECT_EQ(c.run(link), c.expected);
    EXPECT_EQ(link.lastCommand(), c.command);
    EXPECT_EQ(sentBefore(link, board), c.sent);
}

// An erase reply has up to three parts: acceptance, 'Y' or 'N' for whether the disk can be
// written, and the outcome. "1N" ends at the second part, while "1Y0" gets past it and fails at
// the third. What "0" means depends on the command: DiskWriteProtected for '~', a plain
// ErrorResponse for "&4".
INSTANTIATE_TEST_SUITE_P(
    Drive, SimpleCommand,
    testing::Values(
        SimpleCommandCase{"upper", [](ArduinoLink& l) { return l.selectSurface(Tarvelin::DiskSurface::Upper); }, "1",
                          "[", LinkResult::Ok, LinkCommand::SelectSurface},
        SimpleCommandCase{"lower", [](ArduinoLink& l) { return l.selectSurface(Tarvelin::DiskSurface::Lower); }, "1",
                          "]", LinkResult::Ok, LinkCommand::SelectSurface},
        SimpleCommandCase{"track0", [](ArduinoLink& l) { return l.findTrack0(); }, "1", ".", LinkResult::Ok,
                          LinkCommand::Rewind},
        SimpleCommandCase{"track0_missing", [](ArduinoLink& l) { return l.findTrack0(); }, "#", ".",
                          LinkResult::TrackZeroNotFound, LinkCommand::Rewind},
        SimpleCommandCase{"index_pulse", [](ArduinoLink& l) { return l.testIndexPulse(); }, "1", "&3", LinkResult::Ok,
                          LinkCommand::RunDiagnostics},
        SimpleCommandCase{"data_pulse", [](ArduinoLink& l) { return l.testDataPulse(); }, "0", "&4",
                          LinkResult::ErrorResponse, LinkCommand::RunDiagnostics},
        SimpleCommandCase{"erase", [](ArduinoLink& l) { return l.eraseTrack(); }, "1Y1", "X", LinkResult::Ok,
                          LinkCommand::EraseTrack},
        SimpleCommandCase{"erase_protected", [](ArduinoLink& l) { return l.eraseTrack(); }, "1N", "X",
                          LinkResult::DiskWriteProtected, LinkCommand::EraseTrack},
        SimpleCommandCase{"erase_unfinished", [](ArduinoLink& l) { return l.eraseTrack(); }, "1Y0", "X",
                          LinkResult::ErrorResponse, LinkCommand::EraseTrack},
        SimpleCommandCase{"read_no_rewind", [](ArduinoLink& l) { return l.enableReading(true, false); }, "1", "+",
                          LinkResult::Ok, LinkCommand::EnableMotor},
        SimpleCommandCase{"write_protected", [](ArduinoLink& l) { return l.enableWriting(true); }, "0", "~",
                          LinkResult::DiskWriteProtected, LinkCommand::EnableWrite}),
    [](const auto& info) { return std::string(info.param.name); });

// Here "0" is an answer and not a refusal: it means a classic board and still gives Ok. isPlus
// goes from true to false and back to true, so each call is seen to write it.
TEST(DriveBoardType, ClassicAndPlus) {
    ScriptedBoard board;
    board.script({{2, "0"}, {2, "1"}});
    ArduinoLink link;
    openOn(link, board);
    bool isPlus = true;
    EXPECT_EQ(link.checkBoardIsPlus(isPlus), LinkResult::Ok);
    EXPECT_FALSE(isPlus);
    EXPECT_EQ(link.lastResult(), LinkResult::Ok);
    EXPECT_EQ(link.checkBoardIsPlus(isPlus), LinkResult::Ok);
    EXPECT_TRUE(isPlus);
}

TEST(DriveEnable, ReadingRewindsAndSelectsUpperSide) {
    ScriptedBoard board;
    // The first three replies serve '+', '.' and '[' of enableReading. The fourth accepts '~', and
    // the '#' answers the second '.', which ends enableWriting before a surface is selected.
    board.script({{1, "1"}, {1, "1"}, {1, "1"}, {1, "1"}, {1, "#"}});
    ArduinoLink link;
    openOn(link, board);
    EXPECT_EQ(link.enableReading(true, true), LinkResult::Ok);
    EXPECT_EQ(link.lastCommand(), LinkCommand::SelectSurface);
    EXPECT_EQ(board.received(), "+.[");
    // Track 0 missing: stored as TrackZeroNotFound, nothing after the rewind.
    EXPECT_EQ(link.enableWriting(true), LinkResult::TrackZeroNotFound);
    EXPECT_EQ(link.lastResult(), LinkResult::TrackZeroNotFound);
    EXPECT_EQ(link.lastCommand(), LinkCommand::Rewind);
    // Looking at received() earlier did not clear it, so the bytes of both calls are here.
    EXPECT_EQ(sentBefore(link, board), "+.[~.");
}

// isHD follows the board's answer and not the request: the refused first 'D' leaves it true, and
// the accepted second one turns it false.
TEST(DriveDensity, SetCapacityKeepsTheAcceptedDensity) {
    ScriptedBoard board;
    board.script({{1, "1"}, {1, "0"}, {1, "1"}});
    ArduinoLink link;
    openOn(link, board);
    EXPECT_EQ(link.setDiskDensity(true), LinkResult::Ok);
    EXPECT_TRUE(link.isHD());
    EXPECT_EQ(link.setDiskDensity(false), LinkResult::ErrorResponse);
    EXPECT_TRUE(link.isHD());
    EXPECT_EQ(link.setDiskDensity(false), LinkResult::Ok);
    EXPECT_FALSE(link.isHD());
    EXPECT_EQ(link.lastCommand(), LinkCommand::SetCapacity);
    EXPECT_EQ(sentBefore(link, board), "HDD");
}

// Each block counts from 0 to 255, so byte p of the result is p % 256.
std::string speedBlocks(int count) {
    std::string blocks;
    for (int n = 0; n < count; ++n)
        for (int i = 0; i < 256; ++i) blocks.push_back(static_cast<char>(i));
    return blocks;
}

TEST(DriveSpeedTest, ElevenGoodBlocksPass) {
    ScriptedBoard board;
    // Eleven blocks make 2816 bytes, sent in one go behind the accepting "1" once both bytes of
    // "&5" are in.
    board.script({{2, "1" + speedBlocks(11)}});
    ArduinoLink link;
    openOn(link, board);
    EXPECT_EQ(link.testSerialSpeed(), LinkResult::Ok);
    EXPECT_EQ(link.lastCommand(), LinkCommand::RunDiagnostics);
    EXPECT_EQ(sentBefore(link, board), "&5");
}

TEST(DriveSpeedTest, WrongByteStopsAndRestoresTimeouts) {
    ScriptedBoard board;
    std::string blocks = speedBlocks(3);
    // Index 456 is byte 200 of the second block and should hold 200. The length stays right, so
    // the failure must come from comparing values and not from a short read.
    blocks[256 + 200] = static_cast<char>(201);
    // The empty reply keeps the board silent on the '+' further down. Its default "1" would
    // otherwise come at once, and the late answer would prove nothing.
    board.script({{2, "1" + blocks}, {1, ""}});
    ArduinoLink link;
    openOn(link, board);
    EXPECT_EQ(link.testSerialSpeed(), LinkResult::SerialAdapterTooSlow);
    EXPECT_EQ(link.lastResult(), LinkResult::SerialAdapterTooSlow);
    EXPECT_EQ(link.lastCommand(), LinkCommand::RunDiagnostics);
    // The third block is still waiting: the test stopped at the bad one.
    uint8_t rest[257];
    // Taking the third block off the line also keeps its bytes from being read as the answer to
    // the next command.
    EXPECT_EQ(link.readExactly(std::span(rest, 256)), 256u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rest), 256), blocks.substr(512));
    // Work time-outs again: an answer 300 ms late still arrives (5 + 12 ms would miss it).
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        board.send("1");
    });
    // EXPECT and not ASSERT: an early return would destroy the thread before it is joined, which
    // terminates the whole process.
    EXPECT_EQ(link.enableReading(true, false), LinkResult::Ok);
    late.join();
}

TEST(DriveSpeedTest, ShortBlockFails) {
    ScriptedBoard board;
    // 1000 bytes are three full blocks (768) and 232 bytes of the fourth, which is therefore 24
    // short.
    board.script({{2, "1" + speedBlocks(4).substr(0, 1000)}});
    ArduinoLink link;
    openOn(link, board);
    EXPECT_EQ(link.testSerialSpeed(), LinkResult::SerialAdapterTooSlow);
}

// testCTS closes the port itself, even when its first step is refused. The '-' it sends on the way
// out is answered "1", yet the last result and last command still describe the refused diagnostic.
TEST(DriveCtsTest, RefusedFirstStepClosesThePort) {
    ScriptedBoard board;
    board.script({{2, "0"}});
    ArduinoLink link;
    ASSERT_EQ(link.openPort(board.widePath(), false), LinkResult::Ok);
    EXPECT_EQ(link.testCTS(), LinkResult::ErrorResponse);
    EXPECT_EQ(link.lastResult(), LinkResult::ErrorResponse);
    EXPECT_EQ(link.lastCommand(), LinkCommand::RunDiagnostics);
    EXPECT_FALSE(link.isOpen());
    // Motor off before closing.
    EXPECT_EQ(board.received(), "&1-");
}

TEST(DriveCtsTest, CtsThatDoesNotFollowIsAFault) {
    // A pseudo-terminal has no CTS line: the state query fails, which counts as off.
    ScriptedBoard board;
    // One reply each for "&1", the lone '&' and the closing '-'. The board accepts both diagnostic
    // steps, so the result comes from the state of the line.
    board.script({{2, "1"}, {1, "1"}, {1, "1"}});
    ArduinoLink link;
    ASSERT_EQ(link.openPort(board.widePath(), false), LinkResult::Ok);
    EXPECT_EQ(link.testCTS(), LinkResult::CtsFault);
    EXPECT_EQ(link.lastResult(), LinkResult::CtsFault);
    EXPECT_FALSE(link.isOpen());
    EXPECT_EQ(board.received(), "&1&-");
}

// This link was never opened. Methods that get as far as sending give SendFailed, while measureRPM
// checks the firmware first and stops there.
TEST(DriveClosedPort, OperationsFailWithoutHanging) {
    ArduinoLink link;
    bool flag = false;
    float rpm = 0;
    EXPECT_EQ(link.selectTrack(3, 1), LinkResult::SendFailed);
    EXPECT_EQ(link.enableReading(true, true), LinkResult::SendFailed);
    EXPECT_EQ(link.eraseTrack(), LinkResult::SendFailed);
    EXPECT_EQ(link.checkBoardIsPlus(flag), LinkResult::SendFailed);
    EXPECT_EQ(link.measureRPM(rpm), LinkResult::OldFirmware);  // no firmware known
    EXPECT_EQ(link.testSerialSpeed(), LinkResult::SendFailed);
}

}  // namespace

namespace {

// stopStream is called before a stream, twice during it and once after. All four calls return
// true, but just the first one during the stream sends 'x'.
TEST(DriveStreamStop, SendsTheStopOnlyForARunningStreamAndOnce) {
    ScriptedBoard board;
    // Without this step the default "1" for 'x' would stay unread and be taken as the reply to the
    // closing '-'.
    board.script({{1, ""}});  // "x" has no answer
    ArduinoLink link;
    openOn(link, board);
    // No stream: nothing to stop.
    EXPECT_TRUE(link.stopStream());
    EXPECT_FALSE(link.streamAbortRequested());

    {
        // The session's lifetime is what counts as a running stream: streamRunning is true inside
        // this block and false once it ends.
        ArduinoLink::StreamSession stream(link);
        EXPECT_TRUE(link.streamRunning());
        EXPECT_FALSE(link.streamStopSent());
        EXPECT_TRUE(link.stopStream());
        EXPECT_TRUE(link.streamStopSent());
        EXPECT_TRUE(link.streamAbortRequested());
        EXPECT_TRUE(stream.stopRequested());
        // A second request while the first is on its way sends nothing more.
        EXPECT_TRUE(link.stopStream());
    }
    EXPECT_FALSE(link.streamRunning());
    // Nor does one after the stream has ended.
    EXPECT_TRUE(link.stopStream());
    EXPECT_EQ(sentBefore(link, board), "x");
}

}  // namespace
