#pragma once
// The diagnostic against a virtual board reached through the fake D2XX library (the CTS test
// needs a modem line, which a pseudo-terminal lacks), with a scripted user who answers and
// handles the disk, and a clock that moves only when the sequence waits.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/ArduinoLink.h"
#include "diagnostics/DiagnosticSequence.h"
#include "tests/ftdi/FakeD2xxSession.h"
#include "serial/FtdiLibrary.h"
#include "sim/VirtualBoard.h"

namespace Tarvelin::testing {

inline const std::wstring DiagnosticPort = L"FTDI:S (D)";
inline const std::string TestText = "Morvane diagnostic text";
inline const std::string SupportChat = "https://chat.example/";

inline std::string fixture(const char* name) { return std::string(MORVANE_FIXTURES_DIR) + "/" + name; }

// The user at the keyboard. Every line the sequence sends is kept as "MSG text", "ERR text",
// "ASK text" (yes/no) or "PROMPT text" (do and confirm). Questions are answered yes unless a
// rule for their beginning says otherwise; the disk is taken out, put back and write-enabled
// when the sequence asks for that, unless the user is told not to.
class ScriptedUser {
public:
    explicit ScriptedUser(sim::VirtualBoard*& board) : board_(board) {}

    void answer(const std::string& questionStart, bool yes) { answers_[questionStart] = yes; }
    bool removesDisk = true;
    bool reinsertsDisk = true;
    bool enablesWriting = true;

    std::vector<std::string> transcript;

    MessageCallback messages() {
        return [this](bool isError, const std::string& text) {
            transcript.push_back((isError ? "ERR " : "MSG ") + text);
            if (text.rfind("*** Please remove disk", 0) == 0 && removesDisk) board_->removeDisk();
            if (text.rfind("*** Please re-insert disk", 0) == 0 && reinsertsDisk) board_->insertDisk();
        };
    }

    QuestionCallback questions() {
        return [this](bool isQuestion, const std::string& text) {
            transcript.push_back((isQuestion ? "ASK " : "PROMPT ") + text);
            bool yes = true;
            for (const auto& [start, answer] : answers_)
                if (text.rfind(start, 0) == 0) yes = answer;
            if (yes && enablesWriting && text.rfind("Would you like to test writing", 0) == 0)
                board_->setWriteProtected(false);
            return yes;
        };
    }

    // The lines from the first that begins with `start` to the end.
    std::vector<std::string> from(const std::string& start) const {
        for (size_t i = 0; i < transcript.size(); ++i)
            if (transcript[i].rfind(start, 0) == 0) return {transcript.begin() + long(i), transcript.end()};
        return {};
    }
    bool said(const std::string& line) const {
        for (const std::string& l : transcript)
            if (l == line) return true;
        return false;
    }

private:
    sim::VirtualBoard*& board_;
    std::map<std::string, bool> answers_;
};

// A good board: firmware 1.9.22 modded for disk change, density detection, a write-protected
// DD disk of pseudo-random data made by an independent tool.
inline sim::BoardConfig goodBoard() {
    sim::BoardConfig config;
    config.firmware.major = 1;
    config.firmware.minor = 9;
    config.firmware.build = 22;
    config.firmware.commaSeparator = true;
    config.firmware.features = sim::FirmwareSpec::DensityDetect;
    config.drive.writeProtected = true;
    return config;
}

inline int boardCts(int, void* board) { return static_cast<const sim::VirtualBoard*>(board)->ctsHigh() ? 1 : 0; }

class DiagnosticRun : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(FtdiLibrary::userCount(), 0); }
    void TearDown() override {
        link.reset();
        fake.reset();
        EXPECT_EQ(FtdiLibrary::userCount(), 0);
    }

    // Starts the board with the disk from the SCP fixture.
    void start(const sim::BoardConfig& boardConfig = goodBoard(), const char* disk = "dd-random.scp") {
        config = boardConfig;
        board = std::make_unique<sim::VirtualBoard>(config);
        boardPointer = board.get();
        std::string error;
        ASSERT_TRUE(board->loadScp(fixture(disk), &error)) << error;
        ASSERT_TRUE(board->start(&error)) << error;
        fake = std::make_unique<morvane_test::FakeD2xxSession>(
            std::vector<morvane_test::FakeDevice>{{"S", "D", 0x04036001, 1, board->devicePath()}});
        fake->setCtsProbe(&boardCts, board.get());
        link = std::make_unique<ArduinoLink>();
    }

    DiagnosticEnvironment environment() {
        DiagnosticEnvironment e;
        e.now = [this] { return clock; };
        e.wait = [this](std::chrono::milliseconds pause) { clock += pause; };
        e.latestFirmware = [this] { return latest; };
        e.testText = TestText;
        e.supportChat = SupportChat;
        return e;
    }

    bool run() { return runDiagnostics(*link, DiagnosticPort, user.messages(), user.questions(), environment()); }

    sim::BoardConfig config;
    std::unique_ptr<sim::VirtualBoard> board;
    sim::VirtualBoard* boardPointer = nullptr;
    std::unique_ptr<morvane_test::FakeD2xxSession> fake;
    std::unique_ptr<ArduinoLink> link;
    ScriptedUser user{boardPointer};
    std::chrono::nanoseconds clock{0};
    std::optional<VersionTriple> latest = VersionTriple{1, 9, 22};
};

}  // namespace Tarvelin::testing
