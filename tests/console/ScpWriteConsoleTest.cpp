// The console's SCP writing against the virtual board: the banner without the warning, the
// progress lines, the density messages for an HD disk or HD data, the firmware rules and the
// final texts of bad files; the callback variants of the three image kinds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/ConsoleJobs.h"
#include "console/ConsoleWriteCallback.h"
#include "sim/VirtualBoard.h"

namespace Tarvelin {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const fs::path Fixtures = MORVANE_FIXTURES_DIR;

// Stands in for the terminal: everything printed piles up in output, and the keys given to the
// constructor are handed out one per readKey call.
class RecordingConsole : public ConsoleIO {
public:
    explicit RecordingConsole(std::string keys = {}) : keys_(std::move(keys)) {}
    void print(const std::string& text) override { output += text; }
    // Once the keys run out each call returns -1. The cast keeps a key byte above 127 from coming
    // out negative where char is signed, so it cannot be taken for that -1.
    int readKey() override { return next_ < keys_.size() ? static_cast<unsigned char>(keys_[next_++]) : -1; }
    std::string output;

private:
    std::string keys_;
    size_t next_ = 0;
};

// A file that cannot be opened gives an empty vector and no error, which is why firstTracks checks
// the size before it changes a byte.
Bytes bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A copy of a fixture (or any bytes), removed with the test.
class TempImage {
public:
    // mkstemp wants its X's at the end of the name, so the suffix is added afterwards and the bare
    // file it created is removed. The stream is a temporary that closes at the end of its
    // statement, so the bytes are written out before a test opens the path.
    explicit TempImage(const Bytes& bytes, const char* suffix = ".scp") {
        char name[] = "/tmp/morvane-scpc-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        std::remove(name);
        path_ = std::string(name) + suffix;
        std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }
    ~TempImage() { std::remove(path_.c_str()); }
    std::wstring wide() const { return path_.wstring(); }

private:
    fs::path path_;
};

// A fixture cut to its first tracks by the header's last track: the blocks stay where they are.
Bytes firstTracks(const char* fixture, uint8_t lastTrack) {
    Bytes b = bytesOf(Fixtures / fixture);
    // The last track is inclusive and counts sides from 0: a value of 2 leaves three, cylinder 0
    // lower, cylinder 0 upper and cylinder 1 lower.
    if (b.size() > 7) b[7] = lastTrack;
    return b;
}

// A constructor cannot use ASSERT_TRUE, so a failed start only leaves started false and each test
// asserts it first. The board is declared before the imager because members are destroyed in
// reverse order: the imager goes while the board it is connected to still exists.
struct Console {
    explicit Console(sim::BoardConfig config = {}, bool hdDisk = false) : board(config) {
        board.loadBlank(hdDisk);
        if (!board.start()) return;
        const std::string path = board.devicePath();
        // Widens the path byte by byte, which is right only for an ASCII device path.
        started = imager.openAndPrepareDrive(std::wstring(path.begin(), path.end()));
    }
    sim::VirtualBoard board;
    DiskImager imager;
    bool started = false;
};

// The number is how many spaces are added, not a total width, so it belongs to one message and
// must change with that message's length.
std::string padded(const std::string& text, int spaces) { return text + std::string(size_t(spaces), ' '); }
std::string progress(int cylinder, const char* side) {
    return "\nWriting Track " + std::to_string(cylinder) + ", " + side + " side     ";
}

const std::string ScpBanner = "\nWrite disk from SCP mode\n\n";
const std::string DensityText = padded("\nSCP writing is only supported for DD disks and images", 29);

TEST(ScpWriteConsole, BannerProgressLinesAndSuccess) {
    Console c;
    ASSERT_TRUE(c.started);
    const TempImage image(firstTracks("dd-random.scp", 2));
    RecordingConsole io;
    // VERIFY reads each track back, one more line a track, and ends with how many of the image's
    // sectors read back; no warning either way.
    for (bool verify : {false, true}) {
        io.output.clear();
        EXPECT_EQ(writeFileToDisk(c.imager, image.wide(), verify, io), ExitCode::Success);
        // The lower side of cylinder 0 is reported once before any track is written, then each
        // track has its own line, doubled by VERIFY. Three tracks thus give 1 + 3 = 4 lines
        // without it and 1 + 3 * 2 = 7 with it; the 33 sectors are 3 tracks of 11.
        auto track = [&](int cylinder, const char* side) {
            return progress(cylinder, side) + (verify ? progress(cylinder, side) : "");
        };
        EXPECT_EQ(io.output, ScpBanner + progress(0, "Lower") + track(0, "Lower") + track(0, "Upper") +
                                 track(1, "Lower") + padded("\nFile written to disk", 63) +
                                 (verify ? "\nVerified: 33 of the 33 good sectors the image holds" : ""));
    }
    EXPECT_EQ(c.board.lastWrite().command, 'W');
    // Track 2 is the lower side of cylinder 1, the last one the shortened header allows.
    EXPECT_EQ(c.board.lastWrite().track, 2);
}

struct FinalCase {
    std::string name;
    sim::BoardConfig config;
    bool hdDisk;
    Bytes file;
    std::string output;  // after the banner
};

sim::BoardConfig firmwareBuild(int build) {
    sim::BoardConfig config;
    config.firmware.build = build;
    return config;
}

// A size beyond the fixture's would pad it with zeros instead of cutting it.
Bytes cutTo(const char* fixture, size_t size) {
    Bytes b = bytesOf(Fixtures / fixture);
    b.resize(size);
    return b;
}

const std::string OldFirmwareText =
    "The Arduino is running an older version of the firmware/sketch.  Please re-upload.";

class ScpWriteConsoleFinal : public ::testing::TestWithParam<FinalCase> {};

TEST_P(ScpWriteConsoleFinal, EndsWithItsText) {
    const FinalCase& f = GetParam();
    Console c(f.config, f.hdDisk);
    ASSERT_TRUE(c.started);
    const TempImage image(f.file);
    RecordingConsole io;
    EXPECT_EQ(writeFileToDisk(c.imager, image.wide(), false, io), ExitCode::Failed);
    // The whole output is compared, so a case also fixes how far the write got: those starting
    // with a progress line fail after the first report, the firmware ones before it.
    EXPECT_EQ(io.output, ScpBanner + f.output);
}

// The case names become part of the test names, where gtest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Results, ScpWriteConsoleFinal,
    ::testing::Values(
        // High-density data by its header, and a high-density disk: nothing is written.
        FinalCase{"hdImage", {}, false, firstTracks("hd-random.scp", 3), progress(0, "Lower") + DensityText},
        FinalCase{"hdDisk", {}, true, firstTracks("dd-random.scp", 3), progress(0, "Lower") + DensityText},
        FinalCase{"firmware1917", firmwareBuild(17), false, firstTracks("dd-random.scp", 3),
                  padded("\nCannot write this file, you need to upgrade the firmware first.", 20)},
        // 1.9.20 erases through the flux path but cannot write flux: refused before the disk
        // is touched.
        FinalCase{"firmware1920", firmwareBuild(20), false, firstTracks("dd-random.scp", 3),
                  padded("\nError communicating with the Morvane interface.", 33) +
                      padded("\n" + OldFirmwareText, 50)},
        FinalCase{"badFile",
                  {},
                  false,
                  Bytes(700, 'x'),
                  progress(0, "Lower") + padded("\nBad, invalid or unsupported SCP file", 47)},
        FinalCase{"cutInsideTheTable",
                  {},
                  false,
                  cutTo("dd-random.scp", 400),
                  progress(0, "Lower") + padded("\nAn unknown error occured", 59)}),
    [](const auto& info) { return info.param.name; });

TEST(ScpWriteConsole, MissingFileAndNoDisk) {
    {
        Console c;
        ASSERT_TRUE(c.started);
        RecordingConsole io;
        EXPECT_EQ(writeFileToDisk(c.imager, L"/tmp/morvane-scpc-none.scp", false, io), ExitCode::Failed);
        EXPECT_EQ(io.output, ScpBanner + padded("\nError opening file.", 64) +
                                 "\n/tmp/morvane-scpc-none.scp: No such file or directory");
    }
    Console c;
    ASSERT_TRUE(c.started);
    // The disk goes after the drive was opened. The file named below does not exist either, yet
    // the missing disk is what gets reported, so the disk is checked before the file.
    c.board.removeDisk();
    RecordingConsole io;
    EXPECT_EQ(writeFileToDisk(c.imager, L"/tmp/morvane-scpc-none.scp", false, io), ExitCode::Failed);
    EXPECT_EQ(io.output, ScpBanner + padded("\nError communicating with the Morvane interface.", 33) +
                             padded("\nNo disk in drive", 50));
}

// A name without any "." is an SCP file when writing; ".ipf" is not written by this build.
TEST(ScpWriteConsole, NamesThatSelectTheScpWriter) {
    for (const std::wstring name : {L"/tmp/disk.scp", L"/tmp/DISK.SCP", L"/tmp/morvane-disk"}) {
        // This imager was never opened, so each write stops at the communication error and needs
        // neither a board nor a file. The banner before it shows which writer the name chose, with
        // upper and lower case alike.
        DiskImager closed;
        RecordingConsole io;
        EXPECT_EQ(writeFileToDisk(closed, name, false, io), ExitCode::Failed);
        // Searching backwards from position 0 can only match there, so this tests the start of the
        // output and leaves the text after it open.
        EXPECT_EQ(io.output.rfind(ScpBanner + padded("\nError communicating with the Morvane interface.", 33), 0), 0u);
    }
}

TEST(ScpWriteConsole, CallbackVariantsDifferInTheirFirstCharacter) {
    struct Case {
        WriteCallbackVariant variant;
        char progress;
        char question;
    };
    // No newline in front, unlike the other padded texts: the first character is what differs
    // between the variants and is added in the comparison.
    const std::string question =
        padded("Disk write verify error on track 7, Upper side. [R]etry, [S]kip, [A]bort?", 35);
    const std::string line = "Writing Track 7, Upper side     ";
    for (Case c : {Case{WriteCallbackVariant::Adf, '\n', '\n'}, Case{WriteCallbackVariant::Scp, '\n', '\r'},
                   Case{WriteCallbackVariant::Ipf, '\r', '\r'}}) {
        // One key for one question: the first callback reports no error and must not read it, the
        // second asks and takes the lower-case s as Skip.
        RecordingConsole io("s");
        const WriteCallback callback = consoleWriteCallback(io, c.variant);
        EXPECT_EQ(callback(7, DiskSurface::Upper, false, CallbackOperation::WritingCylinder), WriteResponse::Continue);
        EXPECT_EQ(callback(7, DiskSurface::Upper, true, CallbackOperation::ReverifyingCylinder), WriteResponse::Skip);
        // The second call prints its question first and then the progress line again. For the Scp
        // variant that makes a newline, a carriage return and a newline as the three leading
        // characters.
        EXPECT_EQ(io.output, c.progress + line + c.question + question + c.progress + line);
    }
}

}  // namespace
}  // namespace Tarvelin
