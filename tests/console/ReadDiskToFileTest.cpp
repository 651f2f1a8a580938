/*
 * Checks the console side of reading a disk into an image file, down to the exact characters
 * printed. Two table-driven suites call the callback from consoleReadCallback directly: one for
 * the progress line, one for the question asked once the retries are used up. The remaining tests
 * run readDiskToFile with an imager opened on the port of a simulated board, whose tracks come
 * from a function of cylinder and side. In both halves a scripted console supplies the keys and
 * gathers the output, which is then compared along with the exit code and, where a file was made,
 * its size.
 */
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "base/WideText.h"
#include "console/ConsoleJobs.h"
#include "console/ConsoleRead.h"
#include "tests/imaging/DiskToAdfTestBoard.h"
#include "tests/support/CaseNames.h"

namespace Tarvelin {
namespace {

using testing::DiskBoard;

// Stands in for the terminal: printed text piles up in one string, carriage returns included, so a
// test sees overwritten lines as well as the last one.
class ScriptedConsole : public ConsoleIO {
public:
    explicit ScriptedConsole(std::string keys = {}) : keys_(keys.begin(), keys.end()) {}
    void print(const std::string& text) override { output += text; }
    int readKey() override {
        // Running out of keys gives -1 instead of waiting, so a test with too few keys ends rather
        // than hangs.
        if (keys_.empty()) return -1;
        int key = keys_.front();
        keys_.pop_front();
        return key;
    }
    std::string output;

private:
    std::deque<char> keys_;
};

// Fills a message with spaces to 80 characters, counting the leading carriage return, so that it
// covers the progress line it overwrites. "\rFile aborted." is 14 characters and gets 66 spaces.
// Text longer than 80 would be cut.
std::string padded(std::string text) {
    text.resize(80, ' ');
    return text;
}

// The question has a fixed tail of 38 spaces instead of being filled to 80: 68 characters of text
// make 106 in all, so padded() cannot build it.
const std::string Question = "\rDisk has checksum errors/missing data.  [R]etry, [I]gnore, [A]bort?" + std::string(38, ' ');

struct ProgressCase {
    // isADF decides whether the retry and sector counts are printed: the third case passes retry 4
    // with isADF false, and no count appears in its line.
    bool isADF, isHD;
    int cylinder;
    DiskSurface side;
    int retry, found, bad, total;
    std::string expected;
};

class ConsoleReadProgress : public ::testing::TestWithParam<ProgressCase> {};

// The second case sits on the boundary: at retry 20, with 21 of 22 sectors found, the callback
// still reports progress and continues without asking.
TEST_P(ConsoleReadProgress, PrintsOneOverwritingLineAndContinues) {
    const ProgressCase& c = GetParam();
    ScriptedConsole io;
    auto callback = consoleReadCallback(c.isADF, c.isHD, io);
    EXPECT_EQ(callback(c.cylinder, c.side, c.retry, c.found, c.bad, c.total, CallbackOperation::RereadingCylinder),
              WriteResponse::Continue);
    EXPECT_EQ(io.output, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConsoleReadProgress,
    ::testing::Values(
        ProgressCase{true, false, 5, DiskSurface::Lower, 0, 0, 0, 11,
                     "\rReading DD Track 5, Lower side (retry: 0) - Got 0/11 sectors (0 bad found)   "},
        ProgressCase{true, true, 79, DiskSurface::Upper, 20, 21, 1, 22,
                     "\rReading HD Track 79, Upper side (retry: 20) - Got 21/22 sectors (1 bad found)   "},
        ProgressCase{false, true, 3, DiskSurface::Upper, 4, 0, 0, 0, "\rReading HD Track 3, Upper side   "},
        ProgressCase{false, false, 0, DiskSurface::Lower, 0, 0, 0, 0, "\rReading DD Track 0, Lower side   "}),
    [](const auto& info) { return testing::caseName(info.param.expected); });

struct KeyCase {
    std::string keys;
    WriteResponse answer;
    // How many times the question is printed, which is once per key read, the unknown keys
    // included: "x\n r" has three unknown keys before the r, so 4.
    int questions;
};

class ConsoleReadQuestion : public ::testing::TestWithParam<KeyCase> {};

// Retry 21 is the first one past the limit. The output must be questions alone, so a call that
// asks prints no progress line.
TEST_P(ConsoleReadQuestion, AfterTwentyRetriesAsksUntilAKnownKey) {
    const KeyCase& c = GetParam();
    ScriptedConsole io(c.keys);
    auto callback = consoleReadCallback(true, false, io);
    EXPECT_EQ(callback(1, DiskSurface::Lower, 21, 10, 1, 11, CallbackOperation::RereadingCylinder), c.answer);
    std::string expected;
    for (int i = 0; i < c.questions; ++i) expected += Question;
    EXPECT_EQ(io.output, expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ConsoleReadQuestion,
                         ::testing::Values(KeyCase{"R", WriteResponse::Retry, 1}, KeyCase{"r", WriteResponse::Retry, 1},
                                           KeyCase{"I", WriteResponse::Skip, 1}, KeyCase{"i", WriteResponse::Skip, 1},
                                           KeyCase{"A", WriteResponse::Abort, 1}, KeyCase{"a", WriteResponse::Abort, 1},
                                           KeyCase{"x\n r", WriteResponse::Retry, 4},
                                           // Input that has ended cannot answer: give up the job.
                                           KeyCase{"", WriteResponse::Abort, 1}),
                         [](const auto& info) { return testing::keysName(info.param.keys); });

class ReadDiskToFile : public ::testing::Test {
protected:
    // The process id keeps test programs running at the same time out of each other's folder.
    // Tests within one process share the path, so TearDown has to empty it for the next.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("morvane-read-" + std::to_string(::getpid()));
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    static DiskBoard::TrackSource cleanDisk(bool hd) {
        // The density is captured by value because the returned function outlives this call.
        return [hd](int c, int h, int) {
            return testing::cleanTrack(c, h ? DiskSurface::Upper : DiskSurface::Lower, hd);
        };
    }
};

const std::string AdfBanner = "\nCreate ADF from disk mode\n\n";
const std::string ScpBanner = "\nCreate SCP file from disk mode\n\n";
// The first report comes before any track is read, hence 0/0 sectors. It also precedes the
// creation of the file, so it shows up even when that fails.
const std::string PreparingLine = "\rReading DD Track 0, Lower side (retry: 0) - Got 0/0 sectors (0 bad found)   ";
const std::string ScpPreparingLine = "\rReading DD Track 0, Lower side   ";

TEST_F(ReadDiskToFile, ExtensionChoosesTheOutputKind) {
    DiskBoard board(cleanDisk(false));
    DiskImager imager;
    ASSERT_TRUE(imager.openAndPrepareDrive(board.portName()));
    // A name in a folder that does not exist fails at once, after the first report.
    for (const wchar_t* name : {L"disk.scp", L"DISK.Scp", L"a.b.scp"}) {
        ScriptedConsole io;
        EXPECT_EQ(readDiskToFile(imager, (dir / "missing" / name).wstring(), io), ExitCode::Failed);
        const std::wstring path = (dir / "missing" / name).wstring();
        EXPECT_EQ(io.output, ScpBanner + ScpPreparingLine + padded("\rError creating file.") + "\n" +
                                 toUtf8(path) + ": No such file or directory")
            << io.output;
    }
    // Whatever is not .scp falls back to ADF, including a name without an extension and the near
    // miss .scpx.
    for (const wchar_t* name : {L"disk.adf", L"disk.img", L"disk", L"disk.scp.adf", L"disk.scpx"}) {
        ScriptedConsole io;
        EXPECT_EQ(readDiskToFile(imager, (dir / "missing" / name).wstring(), io), ExitCode::Failed);
        const std::wstring path = (dir / "missing" / name).wstring();
        EXPECT_EQ(io.output, AdfBanner + PreparingLine + padded("\rError creating file.") + "\n" + toUtf8(path) +
                                 ": No such file or directory")
            << io.output;
    }
}

TEST_F(ReadDiskToFile, FirmwareVersionRules) {
    struct Case {
        const char* version;
        const wchar_t* name;
        std::string expected;
        // Whether a 'T' is expected among the bytes the board received, which is how the density
        // question is recognised.
        bool asksDensity;
    };
    const std::string recommend =
        "Tolvar strongly recommends updating the firmware on your Arduino to at least V1.8.\n"
        "That version is even better at reading old disks.\n";
    // d.scp lies in the folder that exists, so its failure comes from the firmware rule and not
    // from the path. The other names lie in a missing folder, which ends the job right after the
    // preparing line.
    for (const Case& c : {Case{"1.7", L"d.scp", ScpBanner + "This requires firmware V1.8 or newer.\n", false},
                          Case{"1.7", L"missing/d.adf", AdfBanner + recommend + PreparingLine + padded("\rError creating file."), false},
                          Case{"1.8", L"missing/d.adf", AdfBanner + PreparingLine + padded("\rError creating file."), false},
                          Case{"1.9", L"missing/d.adf", AdfBanner + PreparingLine + padded("\rError creating file."), true}}) {
        DiskBoard board(cleanDisk(false), false, c.version);
        DiskImager imager;
        ASSERT_TRUE(imager.openAndPrepareDrive(board.portName()));
        ScriptedConsole io;
        EXPECT_EQ(readDiskToFile(imager, (dir / c.name).wstring(), io), ExitCode::Failed);
        // The system's reason follows only a failed creation; the firmware refusal has none.
        const std::string reason = c.expected.find("Error creating") == std::string::npos
                                       ? ""
                                       : "\n" + toUtf8((dir / c.name).wstring()) + ": No such file or directory";
        EXPECT_EQ(io.output, c.expected + reason) << c.version;
        auto sent = board.received();
        EXPECT_EQ(std::find(sent.begin(), sent.end(), 'T') != sent.end(), c.asksDensity) << c.version;
    }
}

TEST_F(ReadDiskToFile, UnusableDensityAnswerReadsNothing) {
    // "x" is the board saying there is no disk: that is said too, as every job says it.
    for (const auto& [answer, cause] : {std::pair{"0", ""}, std::pair{"1x", "No disk in drive\n"}}) {
        DiskBoard board(cleanDisk(false));
        board.setDensityAnswer(answer);
        DiskImager imager;
        ASSERT_TRUE(imager.openAndPrepareDrive(board.portName()));
        ScriptedConsole io;
        // The density is settled before the file is created, so a failure here must leave neither
        // a file nor a single track read.
        EXPECT_EQ(readDiskToFile(imager, (dir / "d.adf").wstring(), io), ExitCode::Failed);
        EXPECT_EQ(io.output, AdfBanner + "Unable to work out the density of the disk inserted.\n" + cause);
        EXPECT_FALSE(std::filesystem::exists(dir / "d.adf"));
        EXPECT_EQ(board.reads(), 0);
    }
}

TEST_F(ReadDiskToFile, DiskRemovedMidReadNamesTheLinkFailure) {
    DiskBoard board(cleanDisk(true), true);
    // Four tracks succeed: both sides of cylinders 0 and 1. The last of them is Track 1, Upper
    // side, and the file keeps 4 x 11264 bytes, each track being 22 sectors of 512.
    board.removeDiskAfter(4);
    DiskImager imager;
    ASSERT_TRUE(imager.openAndPrepareDrive(board.portName()));
    ScriptedConsole io;
    EXPECT_EQ(readDiskToFile(imager, (dir / "d.adf").wstring(), io), ExitCode::Failed);
    // The expected text below is built from the link's own last result, so the cause is pinned
    // first; otherwise a different failure would match itself.
    ASSERT_EQ(imager.link().lastResult(), LinkResult::NoDiskInDrive);
    std::string tail = padded("\rError communicating with the Arduino interface.") + "\n" +
                       imager.link().lastResultText() + std::string(50, ' ');
    // Without this check a shorter output would make the unsigned subtraction wrap and substr
    // throw.
    ASSERT_GE(io.output.size(), tail.size());
    EXPECT_EQ(io.output.substr(io.output.size() - tail.size()), tail);
    EXPECT_NE(io.output.find("Reading HD Track 1, Upper side (retry: 0)"), std::string::npos);
    EXPECT_EQ(std::filesystem::file_size(dir / "d.adf"), 4u * 11264);
}

TEST_F(ReadDiskToFile, BadSectorIsAskedAboutAndIgnoredForPartialSuccess) {
    DiskBoard board([](int c, int h, int) {
        auto side = h ? DiskSurface::Upper : DiskSurface::Lower;
        auto track = testing::cleanTrack(c, side, false);
        // The damage depends only on cylinder and side, so rereading never cures it and the
        // retries run out. The byte changed is 800 + 3264 + 700 = 4764.
        if (c == 0 && h == 0) track[800 + 3 * 1088 + 700] ^= 0x08;  // a data bit of sector 3 (it starts 3 bits into a byte)
        return track;
    });
    DiskImager imager;
    ASSERT_TRUE(imager.openAndPrepareDrive(board.portName()));
    ScriptedConsole io("?I");
    EXPECT_EQ(readDiskToFile(imager, (dir / "d.adf").wstring(), io), ExitCode::AcceptedErrors);
    const std::string last = "\rReading DD Track 0, Lower side (retry: 20) - Got 10/11 sectors (1 bad found)   ";
    size_t at = io.output.find(last);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(io.output.substr(at + last.size(), 2 * Question.size()), Question + Question);
    // At the 21st retry the question takes the place of the progress line.
    EXPECT_EQ(io.output.find("(retry: 21)"), std::string::npos);
    EXPECT_EQ(io.output.substr(io.output.size() - 80), padded("\rFile created with partial success."));
    // An ignored sector still takes up its room: 160 tracks x 11 sectors x 512 bytes = 901120, the
    // size of a full image.
    EXPECT_EQ(std::filesystem::file_size(dir / "d.adf"), 901120u);
}

// Tracks are read lower side first, so three are complete before the blank one at cylinder 1,
// upper side: 3 x 5632 = 16896 bytes stay in the file after the abort.
TEST_F(ReadDiskToFile, AbortKeepsTheTracksReadSoFar) {
    DiskBoard board([](int c, int h, int) {
        auto track = testing::cleanTrack(c, h ? DiskSurface::Upper : DiskSurface::Lower, false);
        if (c == 1 && h == 1) std::fill(track.begin(), track.end(), 0xAA);  // nothing on it
        return track;
    });
    DiskImager imager;
    ASSERT_TRUE(imager.openAndPrepareDrive(board.portName()));
    ScriptedConsole io("a");
    EXPECT_EQ(readDiskToFile(imager, (dir / "d.adf").wstring(), io), ExitCode::Failed);
    EXPECT_EQ(io.output.substr(io.output.size() - 80), padded("\rFile aborted."));
    EXPECT_EQ(std::filesystem::file_size(dir / "d.adf"), 3u * 5632);
}

}  // namespace
}  // namespace Tarvelin
