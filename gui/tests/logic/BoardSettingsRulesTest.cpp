// The board settings dialog's rules over a scripted board: the firmware that is refused before
// anything is read, every setting read and written even after one failed, and the messages.
#include <gtest/gtest.h>

#include <array>
#include <mutex>

#include "gui/logic/BoardSettingsRules.h"
#include "tests/support/PtyPeer.h"

namespace {

using namespace Tarvelin;

// A board that keeps the settings' twelve EEPROM bytes, can refuse chosen reads ("E" answered
// "0") and writes (the stored confirmation "0"), and counts the EEPROM commands.
class SettingsBoard : public testsupport::PtyPeer {
public:
    // Members are initialised before the body runs and serving starts last in it, so the handler
    // cannot meet a half-built board.
    explicit SettingsBoard(std::string version = "V1.9") : version_(std::move(version)) {
        memory_.fill(0);
        serveEachByte([this](uint8_t byte) { return answer(byte); });
    }
    // Serving has to stop here and not in the base: this class's memory and lock are destroyed
    // before the base destructor runs, and the handler uses both.
    ~SettingsBoard() override { stopServing(); }

    void refuseReadNumber(int n) { std::lock_guard hold(lock_); refusedRead_ = n; }
    void refuseWritesTo(uint8_t address) { std::lock_guard hold(lock_); refusedWrite_ = address; }
    void set(uint8_t address, uint8_t value) { std::lock_guard hold(lock_); memory_[address] = value; }
    uint8_t at(uint8_t address) { std::lock_guard hold(lock_); return memory_[address]; }
    int reads() { std::lock_guard hold(lock_); return reads_; }
    int writes() { std::lock_guard hold(lock_); return writes_; }

private:
    // Takes one byte and returns the reply, empty for none. The state decides whether the byte is
    // a command or the operand of the one before: 'E' answers "1" and the next byte, say 8,
    // answers with memory_[8]; 'e' takes an address, then a value. A refused 'E' leaves the state
    // at Command, so the next byte counts as a new command.
    std::string answer(uint8_t byte) {
        std::lock_guard hold(lock_);
        switch (state_) {
            case State::ReadAddress: state_ = State::Command; return std::string(1, char(memory_[byte % 12]));
            case State::WriteAddress: address_ = byte; state_ = State::WriteValue; return {};
            case State::WriteValue:
                // The state goes back to Command before the refusal is decided, so the next
                // setting's bytes are understood after a refused write too. A refused byte leaves
                // memory as it was.
                state_ = State::Command;
                if (address_ == refusedWrite_) return "0";
                memory_[address_ % 12] = byte;
                return "1";
            case State::Command: break;
        }
        switch (byte) {
            case '?': return "1" + version_;
            // The length is given because the reply holds a zero byte, at which a plain literal
            // would end.
            case '@': return std::string("1\x08\x00\x16", 4);
            case 'E':
                // Counted before the comparison, so the first read is number 1, a refused read is
                // counted and the initial -1 matches none.
                if (++reads_ == refusedRead_) return "0";
                state_ = State::ReadAddress;
                return "1";
            case 'e': ++writes_; state_ = State::WriteAddress; return "1";
            case 'x':
            case 'R': return {};
            default: return "1";
        }
    }

    enum class State { Command, ReadAddress, WriteAddress, WriteValue };
    std::mutex lock_;
    std::string version_;
    std::array<uint8_t, 12> memory_{};
    State state_ = State::Command;
    uint8_t address_ = 0;
    int refusedRead_ = -1, reads_ = 0, writes_ = 0;
    // An int and not a byte, so that -1 lies outside the addresses 0 to 255 and refuses nothing by
    // default.
    int refusedWrite_ = -1;
};

TEST(BoardSettingsRules, ReadsTheFiveSettingsAndWritesThemAllBack) {
    SettingsBoard board;
    for (uint8_t i = 0; i < 4; ++i) board.set(i, uint8_t("Kesq"[i]));  // DISKCHANGE
    board.set(8, 'S'), board.set(9, 'w');                              // SLOW
    board.set(10, 'i');                                                // INDEX, half marked: off
    ArduinoLink link;
    const BoardSettingsRead read = openAndReadBoardSettings(link, board.widePath());
    EXPECT_EQ(read.outcome, BoardSettingsOpening::Ready);
    // In the order DISKCHANGE, PLUS, ALLDD, SLOW, INDEX. Byte 10 is set but byte 11 is still zero,
    // so INDEX reads as off.
    EXPECT_EQ(read.values, (BoardSettingValues{true, false, false, true, false}));
    // Four bytes for DISKCHANGE and two for each of the other four settings.
    EXPECT_EQ(board.reads(), 12);

    // DISKCHANGE was on and byte 10 was set before this call, so the zeros found at 0 and 10 were
    // written by it and are not left from the start.
    EXPECT_TRUE(writeBoardSettings(link, {false, true, true, true, false}));
    EXPECT_EQ(board.writes(), 12);
    EXPECT_EQ(board.at(0), 0);
    EXPECT_EQ(board.at(4), 0x2B);
    EXPECT_EQ(board.at(5), 0xB2);
    EXPECT_EQ(board.at(6), 'D');
    EXPECT_EQ(board.at(10), 0);  // off is written as zeros
}

TEST(BoardSettingsRules, AFailedFirstReadStillReadsTheOtherFourAndIsReported) {
    SettingsBoard board;
    // The refusal ends DISKCHANGE after its first byte, so its other three are not asked for: 9
    // reads where a full pass makes 12.
    board.refuseReadNumber(1);
    ArduinoLink link;
    const BoardSettingsRead read = openAndReadBoardSettings(link, board.widePath());
    EXPECT_EQ(read.outcome, BoardSettingsOpening::ReadFailed);
    EXPECT_EQ(board.reads(), 1 + 2 + 2 + 2 + 2);  // the refused one, then every byte of the rest
    const std::optional<MessageBoxText> box = boardSettingsOpeningMessage(read.outcome);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, L"An error occured reading the settings from Morvane.  Please try again.");
    EXPECT_EQ(box->caption, L"Sorry");
}

TEST(BoardSettingsRules, AFailedWriteStillWritesTheSettingsAfterIt) {
    SettingsBoard board;
    board.refuseWritesTo(4);  // the PLUS setting's first byte
    ArduinoLink link;
    ASSERT_EQ(openAndReadBoardSettings(link, board.widePath()).outcome, BoardSettingsOpening::Ready);
    EXPECT_FALSE(writeBoardSettings(link, {true, true, true, true, true}));
    EXPECT_EQ(board.at(0), 'K');
    EXPECT_EQ(board.at(6), 'D');   // ALLDD, after the failed one
    EXPECT_EQ(board.at(10), 'i');  // INDEX, the last
    EXPECT_EQ(boardSettingsSaveFailedMessage().text, L"An error occured saving these settings.  Please try again.");
}

TEST(BoardSettingsRules, FirmwareBefore19IsRefusedBeforeAnySettingIsRead) {
    for (const char* version : {"V1.8", "V1.0"}) {
        SCOPED_TRACE(version);
        SettingsBoard board(version);
        ArduinoLink link;
        const BoardSettingsRead read = openAndReadBoardSettings(link, board.widePath());
        EXPECT_EQ(read.outcome, BoardSettingsOpening::FirmwareTooOld);
        EXPECT_EQ(board.reads(), 0);
        EXPECT_EQ(boardSettingsOpeningMessage(read.outcome)->text,
                  L"This feature requires at least V1.9 of the Morvane firmware");
    }
    ArduinoLink link;
    const BoardSettingsRead missing = openAndReadBoardSettings(link, L"/dev/morvane-no-such-port");
    EXPECT_EQ(missing.outcome, BoardSettingsOpening::CannotOpen);
    EXPECT_EQ(boardSettingsOpeningMessage(missing.outcome)->text,
              L"Unable to communicate with the COM port.  Please check port or run diagnostics.");
    // These two outcomes give no text here, so a caller must test the optional before it uses it.
    EXPECT_FALSE(boardSettingsOpeningMessage(BoardSettingsOpening::PortInUse));
    EXPECT_FALSE(boardSettingsOpeningMessage(BoardSettingsOpening::Ready));
}

}  // namespace
