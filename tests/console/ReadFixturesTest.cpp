// Whole disks read with Morvane from the virtual board: the independent fixtures must come back
// as exactly their source ADF, and a board or disk in trouble must end with a clear line.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "console/ConsoleJobs.h"
#include "sim/VirtualBoard.h"

namespace Tarvelin {
namespace {

namespace fs = std::filesystem;
const fs::path fixtures = MORVANE_FIXTURES_DIR;

// Stands in for a person at the console: the keys are fixed up front and handed out one at a time,
// while everything printed is appended to output. When the keys run out, readKey gives -1, so a
// run that asks more than was planned still gets an answer instead of waiting.
class KeysConsole : public ConsoleIO {
public:
    explicit KeysConsole(std::string keys = {}) : keys_(keys.begin(), keys.end()) {}
    void print(const std::string& text) override { output += text; }
    int readKey() override {
        ++keysAsked;
        if (keys_.empty()) return -1;
        int key = keys_.front();
        keys_.pop_front();
        return key;
    }
    std::string output;
    int keysAsked = 0;

private:
    std::deque<char> keys_;
};

// Binary mode keeps every byte as stored. A file that cannot be opened gives an empty vector, not
// an error.
std::vector<uint8_t> bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Builds a closing line as the console shows it: a carriage return, the text, then spaces up to 80
// characters in all, which blanks what was left of a longer progress line. "File aborted." has 13
// characters, so 66 spaces follow it. Text beyond 79 characters would be cut.
std::string finalLine(const std::string& text) {
    std::string line = "\r" + text;
    line.resize(80, ' ');
    return line;
}

const char* const SuccessLine = "File created successfully.";

class ReadFixtures : public ::testing::Test {
protected:
    // The process id keeps test processes running side by side from sharing a file. Tests within
    // one process use the same path, so TearDown removes it after each; removing a file that was
    // never made is no error.
    fs::path out = fs::temp_directory_path() / ("morvane-fixture-" + std::to_string(::getpid()) + ".adf");
    sim::VirtualBoard board;
    void TearDown() override { fs::remove(out); }

    // Replaces the board's whole configuration before starting it, so a test that wants to keep
    // the current one must pass board.config(). A failed assertion here leaves only this helper,
    // not the test that called it.
    void startWith(const sim::BoardConfig& config = {}) {
        board.setConfig(config);
        std::string error;
        ASSERT_TRUE(board.start(&error)) << error;
    }
    ExitCode runRead(KeysConsole& io) {
        DiskImager imager;
        std::string path = board.devicePath();
        return runMorvane({L"Morvane", std::wstring(path.begin(), path.end()), out.wstring()}, imager, io);
    }
    static bool endsWith(const std::string& text, const std::string& tail) {
        return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    }
};

TEST_F(ReadFixtures, EveryFixtureReadsBackAsItsSourceAdf) {
    struct Case {
        const char* scp;
        const char* adf;
        const char* density;
    };
    for (Case c : {Case{"dd-random.scp", "dd-random.adf", "DD"}, Case{"hd-random.scp", "hd-random.adf", "HD"},
                   Case{"dd-formatted.scp", "dd-formatted.adf", "DD"}}) {
        SCOPED_TRACE(c.scp);
        // A new board and imager for each fixture keep drive state from carrying over. The output
        // path is shared, so each case also writes over the image before it.
        sim::VirtualBoard fresh;
        std::string error;
        ASSERT_TRUE(fresh.loadScp((fixtures / c.scp).string(), &error)) << error;
        ASSERT_TRUE(fresh.start(&error)) << error;
        DiskImager imager;
        KeysConsole io;
        std::string path = fresh.devicePath();
        // A failure shows just the last 400 characters of output; the size check keeps the
        // unsigned subtraction from wrapping when there are fewer.
        ASSERT_EQ(runMorvane({L"Morvane", std::wstring(path.begin(), path.end()), out.wstring()}, imager, io),
                  ExitCode::Success)
            << io.output.substr(io.output.size() > 400 ? io.output.size() - 400 : 0);
        // Upper side of track 79 is the last of the 160 sides, so this line shows that the read
        // got to the end with the right density and without a retry there.
        EXPECT_NE(io.output.find(std::string("Reading ") + c.density + " Track 79, Upper side (retry: 0)"),
                  std::string::npos);
        EXPECT_NE(io.output.find(finalLine(SuccessLine)), std::string::npos);
        EXPECT_TRUE(bytesOf(out) == bytesOf(fixtures / c.adf));
        EXPECT_EQ(io.keysAsked, 0);
    }
}

TEST_F(ReadFixtures, EightyTwoCylindersGiveTheLongerImages) {
    for (bool hd : {false, true}) {
        sim::VirtualBoard fresh;
        // 82 cylinders x 2 sides x 11 sectors x 512 bytes is 923648; high density has 22 sectors a
        // track, which doubles it.
        std::vector<uint8_t> adf(hd ? 1847296 : 923648);
        // The i * 7 part repeats every 256 bytes, so i / 512 is added to tell neighbouring sectors
        // apart: sector 0 starts with 0 and sector 1 with 1.
        for (size_t i = 0; i < adf.size(); ++i) adf[i] = uint8_t(i * 7 + i / 512);
        fresh.loadAdfBytes(adf, hd);
        ASSERT_TRUE(fresh.start());
        DiskImager imager;
        std::string path = fresh.devicePath();
        ASSERT_TRUE(imager.openAndPrepareDrive(std::wstring(path.begin(), path.end())));
        // Starts as the opposite of the right answer, so the check below passes only if the call
        // really sets it.
        bool detected = !hd;
        ASSERT_EQ(imager.detectDiskDensity(detected), 0);
        EXPECT_EQ(detected, hd);
        EXPECT_EQ(imager.diskToADF(out.wstring(), hd, 82, ReadCallback{}), ReadDiskResult::Success);
        EXPECT_TRUE(bytesOf(out) == adf) << (hd ? "HD" : "DD");
    }
}

TEST_F(ReadFixtures, BadSectorIsAskedAboutAfterTwentyRetriesAndIgnored) {
    ASSERT_TRUE(board.loadScp((fixtures / "dd-badsector.scp").string()));
    // Hands back the configuration the board has after loading; the default argument would put a
    // fresh one in its place.
    startWith(board.config());
    KeysConsole io("I");
    EXPECT_EQ(runRead(io), ExitCode::AcceptedErrors);
    EXPECT_EQ(io.keysAsked, 1);
    EXPECT_NE(io.output.find("Reading DD Track 5, Lower side (retry: 20) - Got 10/11 sectors (1 bad found)"),
              std::string::npos);
    EXPECT_NE(io.output.find(finalLine("File created with partial success.")), std::string::npos);
    // Everything but the accepted copy of sector 5 on track 10 is exact.
    auto got = bytesOf(out), want = bytesOf(fixtures / "dd-random.adf");
    ASSERT_EQ(got.size(), want.size());
    // Cylinder 5, lower side, is track 5 * 2 + 0 = 10 in the ADF, so the sector starts at (110 +
    // 5) * 512 = 58880.
    const size_t bad = (10 * 11 + 5) * 512;
    // The same 512 bytes are cut from both images, so all that follows still lines up for the
    // comparison.
    got.erase(got.begin() + long(bad), got.begin() + long(bad) + 512);
    want.erase(want.begin() + long(bad), want.begin() + long(bad) + 512);
    EXPECT_TRUE(got == want);
}

// The fault sits on cylinder 12, head 1, sector 4, which the tests below rely on for their offsets
// and progress lines.
sim::BoardConfig withSectorFault(sim::SectorFault::Kind kind, int reads = 1) {
    sim::BoardConfig config;
    config.drive.sectors.push_back({12, 1, 4, kind, reads});
    return config;
}

TEST_F(ReadFixtures, MissingSectorBecomesZerosAfterASecondIgnore) {
    ASSERT_TRUE(board.loadAdf((fixtures / "dd-random.adf").string()));
    startWith(withSectorFault(sim::SectorFault::Kind::Missing));
    KeysConsole io("II");
    EXPECT_EQ(runRead(io), ExitCode::AcceptedErrors);
    EXPECT_EQ(io.keysAsked, 2);
    auto got = bytesOf(out), want = bytesOf(fixtures / "dd-random.adf");
    // Upper sides follow lower ones, so this is track 12 * 2 + 1 = 25, sector 279 of the disk, at
    // byte 142848.
    const size_t missing = ((12 * 2 + 1) * 11 + 4) * 512;
    std::fill(want.begin() + long(missing), want.begin() + long(missing) + 512, 0);
    EXPECT_TRUE(got == want);
}

TEST_F(ReadFixtures, FlakySectorIsReadCleanlyByARetry) {
    ASSERT_TRUE(board.loadAdf((fixtures / "dd-random.adf").string()));
    startWith(withSectorFault(sim::SectorFault::Kind::Flaky, 3));
    // With no keys to give, the run can reach Success only if the retries alone recover the
    // sector.
    KeysConsole io;
    EXPECT_EQ(runRead(io), ExitCode::Success);
    EXPECT_NE(io.output.find("Reading DD Track 12, Upper side (retry: 3) - Got 10/11 sectors (1 bad found)"),
              std::string::npos);
    EXPECT_TRUE(bytesOf(out) == bytesOf(fixtures / "dd-random.adf"));
}

TEST_F(ReadFixtures, AbortKeepsTheTracksReadSoFar) {
    ASSERT_TRUE(board.loadAdf((fixtures / "hd-random.adf").string()));
    sim::BoardConfig config;
    config.drive.sectors.push_back({3, 0, 17, sim::SectorFault::Kind::Bad, 1});
    startWith(config);
    // The x is no answer, so it is used up and the question waits for another key; that is why two
    // keys are counted.
    KeysConsole io("xA");
    EXPECT_EQ(runRead(io), ExitCode::Failed);
    EXPECT_EQ(io.keysAsked, 2);
    EXPECT_NE(io.output.find(finalLine("File aborted.")), std::string::npos);
    auto want = bytesOf(fixtures / "hd-random.adf");
    // A high density track is 22 * 512 = 11264 bytes. The abort comes on cylinder 3, lower side,
    // which is track 6, so tracks 0 to 5 remain and nothing of the track in trouble.
    want.resize(6 * 11264);
    EXPECT_TRUE(bytesOf(out) == want);
}

// Trouble on the way: each ends with one of the final lines, in bounded time, and never with
// success.
TEST_F(ReadFixtures, TroubleEndsWithAClearLine) {
    struct Case {
        const char* name;
        std::function<void(sim::BoardConfig&)> setUp;
        // Null where the trouble may end in more than one way; the reason is then not looked at
        // either.
        const char* finalText;
        const char* reason;  // the link's text on the line after it
    };
    // The silent board's reason is a bare newline, which asks only that the final line be followed
    // by a line break. Corrupted bytes can upset different stages of the run, so that case names
    // no single ending.
    const Case cases[] = {
        {"disk removed", [](sim::BoardConfig& c) { c.drive.removeDiskAfterCommands = 120; },
         "Error communicating with the Arduino interface.", "\nNo disk in drive"},
        {"board falls silent", [](sim::BoardConfig& c) { c.link.silenceAfterBytes = 200000; },
         "Error communicating with the Arduino interface.", "\n"},
        {"garbage on the line", [](sim::BoardConfig& c) { c.link.corruptEveryNth = 997; }, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::VirtualBoard fresh;
        ASSERT_TRUE(fresh.loadAdf((fixtures / "hd-random.adf").string()));
        // Each setUp changes the configuration the board has after loading, and it must be set
        // before start.
        sim::BoardConfig config = fresh.config();
        c.setUp(config);
        fresh.setConfig(config);
        ASSERT_TRUE(fresh.start());
        DiskImager imager;
        KeysConsole io;  // no keys: a question is answered by the end of input
        std::string path = fresh.devicePath();
        auto start = std::chrono::steady_clock::now();
        ExitCode code = runMorvane({L"Morvane", std::wstring(path.begin(), path.end()), out.wstring()}, imager, io);
        // Checked once the run has returned, so it catches a slow ending but does not cut a
        // hanging one short.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(40));
        EXPECT_NE(code, ExitCode::Success);
        if (c.finalText) {
            // The reason must come directly after the padding of the final line, so the two are
            // searched for as one string.
            EXPECT_NE(io.output.find(finalLine(c.finalText) + c.reason), std::string::npos)
                << io.output.substr(io.output.size() > 300 ? io.output.size() - 300 : 0);
        } else {
            bool clear = false;
            for (const char* text : {"Error communicating with the Arduino interface.", "File aborted.",
                                     "Unable to work out the density of the disk inserted."})
                clear = clear || io.output.find(text) != std::string::npos;
            EXPECT_TRUE(clear) << io.output.substr(io.output.size() > 300 ? io.output.size() - 300 : 0);
        }
        // Removes what a partial read may have left, so the next case starts without a file.
        fs::remove(out);
    }
}

}  // namespace
}  // namespace Tarvelin
