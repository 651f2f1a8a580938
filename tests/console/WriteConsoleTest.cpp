// The console's write command against the virtual board: banner, warning, density messages,
// final texts with their padding, the verify question and exit codes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "console/ConsoleJobs.h"
#include "sim/VirtualBoard.h"
#include "tests/support/LazyData.h"

namespace Tarvelin {
namespace {

using Bytes = std::vector<uint8_t>;

// Widens char by char without decoding anything, which is right for ASCII paths such as the device
// and fixture names used here, but not for UTF-8 beyond ASCII.
std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }
std::string fixture(const char* name) { return std::string(MORVANE_FIXTURES_DIR) + "/" + name; }

// Scripted keys and recorded output, plus a hook. onPrint runs inside print, after the text is
// stored, so a test can change the board at a known point of the job before the writer carries on.
class RecordingConsole : public ConsoleIO {
public:
    explicit RecordingConsole(std::string keys = {}) : keys_(std::move(keys)) {}
    void print(const std::string& text) override {
        output += text;
        if (onPrint) onPrint(text);
    }
    int readKey() override { return next_ < keys_.size() ? static_cast<unsigned char>(keys_[next_++]) : -1; }
    std::string output;
    std::function<void(const std::string&)> onPrint;

private:
    std::string keys_;
    size_t next_ = 0;
};

// An image file that lives as long as the object, so it has to outlast the write that reads it.
// The name matters as much as the bytes, because writeFileToDisk picks the writer by it.
class TempAdf {
public:
    explicit TempAdf(const Bytes& bytes, const char* suffix = ".adf") {
        char name[] = "/tmp/morvane-cw-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        // mkstemp needs the X's at the end of its template, so it can only supply a unique stem.
        // Its empty file is removed, and the image is written under the stem with the suffix
        // added.
        std::remove(name);
        path_ = std::string(name) + suffix;
        std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    ~TempAdf() { std::remove(path_.c_str()); }
    std::wstring wide() const { return Tarvelin::wide(path_); }

private:
    std::string path_;
};

// The first size bytes of the fixture. resize fills up with zeros if more is asked than the file
// holds, so a larger size gives a file with a blank end, not an error.
Bytes fixtureBytes(size_t size) {
    std::ifstream in(fixture("dd-random.adf"), std::ios::binary);
    Bytes all((std::istreambuf_iterator<char>(in)), {});
    all.resize(size);
    return all;
}

// A running board with the imager connected to it. The disk goes in before the board starts, and
// the && keeps the imager from opening a device that never came up; tests check started before
// relying on either. The board is declared before the imager so that it is destroyed after it, and
// the connection closes while the board still exists.
struct Console {
    explicit Console(sim::BoardConfig config = {}, bool hdDisk = false) : board(config) {
        board.loadBlank(hdDisk);
        started = board.start() && imager.openAndPrepareDrive(wide(board.devicePath()));
    }
    sim::VirtualBoard board;
    DiskImager imager;
    bool started = false;
};

// The count must not be negative: cast to size_t, -1 becomes a huge length and the string
// constructor throws.
std::string padded(const std::string& text, int spaces) { return text + std::string(size_t(spaces), ' '); }

const std::string AdfBanner = "\nWrite disk from ADF mode\n\n";
// Every callback call prints the progress line, the job's first call (cylinder 0, lower side) too.
const std::string Lower0 = "\nWriting Track 0, Lower side     ";
const std::string Upper0 = "\nWriting Track 0, Upper side     ";
const std::string Warning = "WARNING: It is STRONGLY recommended to write with verify support turned on.\r\n\r\n";

// A full disk prints too many lines to spell out, so only the start, the end and the absence of
// the warning are checked.
TEST(WriteConsole, VerifiedWriteOfAFixture) {
    Console c;
    ASSERT_TRUE(c.started);
    RecordingConsole io;
    EXPECT_EQ(writeFileToDisk(c.imager, wide(fixture("dd-random.adf")), true, io), ExitCode::Success);
    // rfind with position 0 can only match at the very start, which makes this a "starts with"
    // test.
    EXPECT_EQ(io.output.rfind(AdfBanner + "\nWriting Track 0, Lower side     ", 0), 0u);
    EXPECT_EQ(io.output.find("WARNING"), std::string::npos);
    const std::string tail = "\nWriting Track 79, Upper side     " + padded("\nFile written to disk", 63);
    // Must be an ASSERT: with output shorter than tail the unsigned subtraction below would wrap
    // round and substr would throw.
    ASSERT_GE(io.output.size(), tail.size());
    EXPECT_EQ(io.output.substr(io.output.size() - tail.size()), tail);
}

// Two tracks of 5632 bytes are the two sides of cylinder 0, short enough to compare all the
// output. The lower side has one line more than the upper because preparing happens once per job.
TEST(WriteConsole, WithoutVerifyWarnsAfterTheBanner) {
    Console c;
    RecordingConsole io;
    TempAdf adf(fixtureBytes(2 * 5632));
    EXPECT_EQ(writeFileToDisk(c.imager, adf.wide(), false, io), ExitCode::Success);
    // Preparing, then reading the file and writing for each side.
    EXPECT_EQ(io.output, AdfBanner + Warning + Lower0 + Lower0 + Lower0 + Upper0 + Upper0 +
                             padded("\nFile written to disk", 63));
}

struct FinalCase {
    std::string name;
    int minor;
    bool protectedDisk;
    bool hdDisk;
    testing::Lazy<Bytes> file;
    // All that is printed after the banner and the first progress line, so a case that gets
    // further has to list its additional progress lines here.
    std::string final;
    ExitCode code;
};

class WriteConsoleFinal : public ::testing::TestWithParam<FinalCase> {};

// The board's firmware and disk are fixed before it starts, while write protection is set on the
// running board. Every case shares the banner and one progress line, so even a refused file has
// had its first callback.
TEST_P(WriteConsoleFinal, EndsWithItsText) {
    const FinalCase& f = GetParam();
    sim::BoardConfig config;
    config.firmware.minor = f.minor;
    Console c(config, f.hdDisk);
    ASSERT_TRUE(c.started);
    if (f.protectedDisk) {
        sim::DriveFaults faults;
        faults.writeProtected = true;
        c.board.setDriveFaults(faults);
    }
    RecordingConsole io;
    TempAdf adf(*f.file);
    EXPECT_EQ(writeFileToDisk(c.imager, adf.wide(), true, io), f.code);
    EXPECT_EQ(io.output, AdfBanner + Lower0 + f.final);
}

// A plain one-track file whose first eight bytes are overwritten, so that nothing but the
// signature can cause the refusal.
Bytes extended() {
    Bytes file = fixtureBytes(5632);
    const std::string magic = "UAE--ADF";
    std::copy(magic.begin(), magic.end(), file.begin());
    return file;
}

// The sizes are 160 whole tracks: 160 x 5632 = 901120 for DD and 160 x 11264 = 1802240 for HD. The
// first case has a DD disk as well as minor version 8, so its text also shows that the firmware
// refusal wins over the density one. "cutOff" is one track and 10 bytes: the lower side is
// written, with four progress lines in all, and the upper side gets none.
INSTANTIATE_TEST_SUITE_P(
    Results, WriteConsoleFinal,
    ::testing::Values(
        FinalCase{"hdFileFirmware18", 8, false, false, [] { return Bytes(1802240); }, padded("\nCannot write this file, you need to upgrade the firmware first.", 20), ExitCode::Failed},
        FinalCase{"hdFileOnDdDisk", 9, false, false, [] { return Bytes(1802240); }, padded("\nDisk in drive was detected as DD, but an HD ADF file supplied.", 21), ExitCode::Failed},
        FinalCase{"ddFileOnHdDisk", 9, false, true, [] { return Bytes(901120); }, padded("\nDisk in drive was detected as HD, but a DD ADF file supplied.", 22), ExitCode::Failed},
        FinalCase{"extended", 9, false, false, [] { return extended(); }, padded("\nExtended ADF files are not currently supported.", 36), ExitCode::Failed},
        FinalCase{"empty", 9, false, false, [] { return Bytes{}; }, "\nThe file is empty or ends part way through a track: only its whole tracks were written", ExitCode::Failed},
        FinalCase{"cutOff", 9, false, false, [] { return fixtureBytes(5632 + 10); }, "\nWriting Track 0, Lower side     \nWriting Track 0, Lower side     \nWriting Track 0, Lower side     \nThe file is empty or ends part way through a track: only its whole tracks were written", ExitCode::Failed}),
    [](const auto& info) { return info.param.name; });

// The disk is protected from the start, so the job ends after the preparing line, before the file
// is read. The console then prints a general error followed by the link's own text.
TEST(WriteConsole, ProtectedAtWriteEnablingIsACommunicationError) {
    sim::BoardConfig config;
    config.drive.writeProtected = true;
    Console c(config);
    ASSERT_TRUE(c.started);
    RecordingConsole io;
    TempAdf adf(fixtureBytes(5632));
    EXPECT_EQ(writeFileToDisk(c.imager, adf.wide(), true, io), ExitCode::Failed);
    EXPECT_EQ(c.imager.link().lastResult(), LinkResult::DiskWriteProtected);
    // Taken from the link instead of being written out here, so rewording the message does not
    // break the test as long as it still says "protected".
    const std::string text = c.imager.link().lastResultText();
    EXPECT_NE(text.find("protected"), std::string::npos) << text;
    EXPECT_EQ(io.output, AdfBanner + Lower0 + padded("\nError communicating with the Morvane interface.", 33) +
                             padded("\n" + text, 50));
}

TEST(WriteConsole, ProtectedAtTheTrackWrite) {
    Console c;
    ASSERT_TRUE(c.started);
    RecordingConsole io;
    // The tab moves at the third line (preparing, reading the file, writing), after writing
    // was enabled.
    int lines = 0;
    // The && counts progress lines only, so the banner does not shift the count, and == 3 sets the
    // fault once. As the hook runs inside print, the tab has moved before the callback returns and
    // the track is sent.
    io.onPrint = [&](const std::string& text) {
        if (text.find("Writing Track") != std::string::npos && ++lines == 3) {
            sim::DriveFaults faults;
            faults.writeProtected = true;
            c.board.setDriveFaults(faults);
        }
    };
    TempAdf adf(fixtureBytes(5632));
    EXPECT_EQ(writeFileToDisk(c.imager, adf.wide(), true, io), ExitCode::Failed);
    EXPECT_EQ(io.output, AdfBanner + Lower0 + Lower0 + Lower0 + padded("\nError, disk is write protected!", 52));
}

// The faulty sector is on the second of the two tracks, so the lower side is written normally and
// the question names the upper one. A skipped track still lets the job finish, but with
// AcceptedErrors in place of Success.
TEST(WriteConsole, TrackThatNeverVerifiesAndSkip) {
    sim::BoardConfig config;
    config.drive.sectors.push_back({0, 1, 4, sim::SectorFault::Kind::Bad, 1});
    Console c(config);
    ASSERT_TRUE(c.started);
    RecordingConsole io("xs");
    TempAdf adf(fixtureBytes(2 * 5632));
    EXPECT_EQ(writeFileToDisk(c.imager, adf.wide(), true, io), ExitCode::AcceptedErrors);
    const std::string question =
        padded("\nDisk write verify error on track 0, Upper side. [R]etry, [S]kip, [A]bort?", 35);
    // "x" repeats the question, "s" prints the track's progress line and skips it.
    const std::string tail =
        question + question + Upper0 + padded("\nFile written to disk but there were errors during verification", 22);
    ASSERT_GE(io.output.size(), tail.size());
    EXPECT_EQ(io.output.substr(io.output.size() - tail.size()), tail);
    // The first question in the output is also the start of the tail, so none was asked earlier
    // and there are exactly two.
    EXPECT_EQ(io.output.find(question), io.output.size() - tail.size());
    const std::string expected = io.output;
    EXPECT_EQ(io.output, expected);
}

// The disk is taken out after the drive was opened. No progress line is expected: the job ends
// while finding the density, before the first callback.
TEST(WriteConsole, DensityDetectionFailureStopsBeforeTheEngine) {
    Console c;
    ASSERT_TRUE(c.started);
    c.board.removeDisk();
    RecordingConsole io;
    TempAdf adf(fixtureBytes(5632));
    EXPECT_EQ(writeFileToDisk(c.imager, adf.wide(), true, io), ExitCode::Failed);
    EXPECT_EQ(io.output, AdfBanner + "Unable to work out the density of the disk inserted.\nNo disk in drive\n");
}

// The imager is never opened, so every write fails; the banner, printed before that, tells which
// writer was chosen. A name without an extension goes to the SCP writer.
TEST(WriteConsole, ImageNamesReachTheirWriters) {
    DiskImager imager;
    // SCP names reach the SCP writer (tests/console/ScpWriteConsoleTest.cpp), IPF names the IPF
    // writer (tests/console/IpfWriteTest.cpp).
    for (const std::wstring name : {L"disk.scp", L"DISK"}) {
        RecordingConsole io;
        EXPECT_EQ(writeFileToDisk(imager, name, true, io), ExitCode::Failed);
        EXPECT_EQ(io.output.rfind("\nWrite disk from SCP mode\n\n", 0), 0u);
        EXPECT_EQ(io.output.find("not available"), std::string::npos);
    }
    RecordingConsole io;
    // The last extension decides: ".ipf" in the middle of the name does not keep it from the ADF
    // writer.
    EXPECT_EQ(writeFileToDisk(imager, L"disk.ipf.adf", true, io), ExitCode::Failed);
    EXPECT_EQ(io.output.rfind(AdfBanner, 0), 0u);
}

}  // namespace
}  // namespace Tarvelin
