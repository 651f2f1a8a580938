// The program Morvane against the virtual board, run as the user runs it: keys typed on its
// terminal and Ctrl-C sent to it while it reads a disk.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "sim/VirtualBoard.h"
#include "tests/console/ProgramRun.h"

namespace Tarvelin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::RunningProgram;

const std::string Program = std::string(MORVANE_BINARY_DIR) + "/Morvane";
const std::string ReadQuestion = "\rDisk has checksum errors/missing data.  [R]etry, [I]gnore, [A]bort?";
constexpr size_t DdTrackBytes = 11 * 512;

std::string tailOf(const std::string& output) { return output.substr(output.size() > 400 ? output.size() - 400 : 0); }

std::string finalLine(const std::string& text) {
    std::string line = "\r" + text;
    line.resize(80, ' ');
    return line;
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class ProgramOnBoard : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    // A double-density disk of random sectors in the board's drive.
    void startBoard(const sim::BoardConfig& config) {
        board = std::make_unique<sim::VirtualBoard>(config);
        std::vector<uint8_t> adf(80 * 2 * DdTrackBytes);
        std::mt19937 random(7);
        for (uint8_t& byte : adf) byte = static_cast<uint8_t>(random());
        board->loadAdfBytes(adf, false);
        std::string error;
        ASSERT_TRUE(board->start(&error)) << error;
    }
    std::unique_ptr<RunningProgram> read() {
        auto program = std::make_unique<RunningProgram>(Program, std::vector<std::string>{board->devicePath(), out.string()});
        EXPECT_TRUE(program->started());
        return program;
    }

    fs::path dir = fs::temp_directory_path() / ("morvane-program-" + std::to_string(::getpid()));
    fs::path out = dir / "disk.adf";
    std::unique_ptr<sim::VirtualBoard> board;
};

// On Linux such keys send ESC and more bytes at once; answered byte by byte, ESC and "[" asked
// again and the "A" of an arrow answered Abort.
TEST_F(ProgramOnBoard, AKeyThatSendsASequenceAtTheReadQuestionIsOneUnansweredKey) {
    sim::BoardConfig config;
    config.drive.sectors.push_back({0, 0, 4, sim::SectorFault::Kind::Missing});
    startBoard(config);
    auto program = read();
    ASSERT_TRUE(program->waitForOutput(ReadQuestion, 30s)) << program->output();

    struct Key {
        const char* name;
        std::string bytes;
    };
    const std::vector<Key> keys = {
        {"up", "\x1b[A"},       {"left", "\x1b[D"},    {"Home", "\x1b[H"},    {"End", "\x1b[F"},
        {"Home vt", "\x1b[1~"}, {"End vt", "\x1b[4~"}, {"F1", "\x1bOP"},      {"F1 console", "\x1b[[A"},
        {"F5", "\x1b[15~"},     {"ctrl-up", "\x1b[1;5A"}, {"alt-a", "\x1b" "a"}, {"alt-up", "\x1b\x1b[A"},
    };
    size_t asked = program->occurrences(ReadQuestion);
    for (const Key& key : keys) {
        SCOPED_TRACE(key.name);
        program->type(key.bytes);
        // The question comes again once, for the one key, and nothing is answered.
        EXPECT_TRUE(program->waitForOutput(ReadQuestion, 5s, asked + 1));
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(program->occurrences(ReadQuestion), asked + 1) << program->output().substr(program->output().size() - 200);
        asked = program->occurrences(ReadQuestion);
        ASSERT_EQ(program->output().find("File aborted."), std::string::npos);
    }
    program->type("a");
    ASSERT_TRUE(program->waitForExit(10s));
    EXPECT_TRUE(endsWith(program->output(), finalLine("File aborted.") + "\r\n\r\n"));
}

// Ctrl-C, a kill (SIGTERM) and a closed terminal (SIGHUP) all let the read end as an Abort
// would: the motor goes off when the link is closed, and nothing half-written is left beside
// the file. Where no file was, it keeps the whole tracks read so far; where one was, the old
// file stays as it was and the tracks read go beside it under a name that says so.
TEST_F(ProgramOnBoard, AStopSignalEndsTheReadThroughItsNormalEnd) {
    struct Case {
        int signal;
        bool fileExisted;
    };
    for (const Case c : {Case{SIGINT, false}, Case{SIGTERM, true}, Case{SIGHUP, false}, Case{SIGINT, true}}) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.fileExisted ? ", over an old file" : ""));
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string old(3 * DdTrackBytes + 17, 'o');
        if (c.fileExisted) std::ofstream(out, std::ios::binary) << old;
        sim::BoardConfig config;
        config.realtime = true;  // a track takes its revolutions, so the read is still going
        startBoard(config);
        auto program = read();
        ASSERT_TRUE(program->waitForOutput("Reading DD Track 2, ", 60s)) << program->output();
        ASSERT_TRUE(board->drive().motorOn);

        program->signal(c.signal);
        ASSERT_TRUE(program->waitForExit(20s)) << "the read went on after the signal";
        ASSERT_TRUE(program->exitedNormally()) << "ended by signal " << program->endingSignal();
        EXPECT_EQ(program->exitCode(), 1);
        EXPECT_NE(program->output().find(finalLine("File aborted.")), std::string::npos) << tailOf(program->output());
        EXPECT_TRUE(endsWith(program->output(), "\r\n\r\n"));
        EXPECT_FALSE(board->drive().motorOn);
        EXPECT_EQ(board->bytesFromPc().back(), '-');

        const fs::path kept = c.fileExisted ? dir / "disk.interrupted.adf" : out;
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        const std::vector<std::string> expected =
            c.fileExisted ? std::vector<std::string>{"disk.adf", "disk.interrupted.adf"} : std::vector<std::string>{"disk.adf"};
        EXPECT_EQ(names, expected);
        if (c.fileExisted) {
            std::ifstream in(out, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), old) << "the old image was replaced";
            EXPECT_NE(program->output().find("the tracks read are in " + kept.string() + "."), std::string::npos)
                << tailOf(program->output());
        }
        ASSERT_TRUE(fs::exists(kept));
        const uintmax_t size = fs::file_size(kept);
        EXPECT_GE(size, 4 * DdTrackBytes);
        EXPECT_LT(size, 80 * 2 * DdTrackBytes);
        EXPECT_EQ(size % DdTrackBytes, 0u);
        program.reset();
        board.reset();
    }
}

// A port that never answers holds the connection for many seconds; the first Ctrl-C must end
// the attempt at once, not wait for it.
TEST_F(ProgramOnBoard, CtrlCWhileConnectingEndsTheProgramAtOnce) {
    sim::BoardConfig config;
    config.link.silent = true;
    startBoard(config);
    auto program = read();
    ASSERT_TRUE(program->waitForOutput("\r\n\r\n", 10s)) << program->output();  // the banner: now connecting
    std::this_thread::sleep_for(300ms);
    const auto sent = std::chrono::steady_clock::now();
    program->signal(SIGINT);
    ASSERT_TRUE(program->waitForExit(5s));
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 1s);
    EXPECT_EQ(program->endingSignal(), SIGINT);
    EXPECT_FALSE(fs::exists(out));
}

// While the job cannot come to its next callback (here the board has gone silent in the middle
// of a track), a second Ctrl-C gives it a moment to finish what it started and then ends the
// program; a third ends it at once. Either way the terminal is left as it was.
TEST_F(ProgramOnBoard, ASecondCtrlCEndsTheProgramAfterAMomentAndAThirdAtOnce) {
    for (const int presses : {2, 3}) {
        SCOPED_TRACE(std::to_string(presses) + " Ctrl-C");
        sim::BoardConfig config;
        config.link.silenceAfterBytes = 3 * 14000;
        startBoard(config);
        auto program = read();
        const termios before = program->terminalSettings();
        ASSERT_TRUE(program->waitForOutput("Reading DD Track 1, Upper side", 30s)) << program->output();
        std::this_thread::sleep_for(300ms);  // the read of that track waits for bytes that never come

        program->signal(SIGINT);
        EXPECT_FALSE(program->waitForExit(500ms)) << "the first Ctrl-C ended the program";
        program->signal(SIGINT);
        const auto second = std::chrono::steady_clock::now();
        EXPECT_FALSE(program->waitForExit(500ms)) << "the second Ctrl-C ended the program at once";
        const auto last = std::chrono::steady_clock::now();
        if (presses == 3) program->signal(SIGINT);
        ASSERT_TRUE(program->waitForExit(5s));
        if (presses == 3) {
            EXPECT_LT(std::chrono::steady_clock::now() - last, 1s);
        } else {
            EXPECT_LT(std::chrono::steady_clock::now() - second, 4s);
        }
        EXPECT_EQ(program->endingSignal(), SIGINT);
        EXPECT_EQ(program->output().find("File aborted."), std::string::npos);
        const termios after = program->terminalSettings();
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        program.reset();
        board.reset();
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
}

}  // namespace
}  // namespace Tarvelin
