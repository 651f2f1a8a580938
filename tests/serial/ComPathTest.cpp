// The COM path of SerialIO on a pseudo-terminal: exclusive opening, port names, total
// time-outs, and the modem lines a pseudo-terminal lacks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "serial/SerialIO.h"
#include "base/WideText.h"

namespace Tarvelin {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The cast cuts off the fraction, so 299.9 ms counts as 299. That is one reason why the lower
// bounds in the tests lie a little under the nominal wait.
long long msSince(Clock::time_point start) {
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
}

// The far end of the line: the master side of a pseudo-terminal.
struct Line {
    // Stays -1 if openpty() fails, so the destructor has nothing to close. The slave name then
    // stays empty, and that is what the fixture checks.
    int master = -1;
    std::wstring slaveName;

    Line() {
        int slave = -1;
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
        close(slave);  // SerialIO opens it by name, as it would a real port
        slaveName = fromUtf8(name);
        // With a non-blocking master, a full queue makes send() fail its check at once instead of
        // hanging the test.
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~Line() {
        if (master >= 0) close(master);
    }
    // The bytes must all go in one write. A failed ASSERT here returns only from send(), so the
    // calling test runs on with the failure recorded.
    void send(const std::string& bytes) const { ASSERT_EQ(write(master, bytes.data(), bytes.size()), (ssize_t)bytes.size()); }
    // What arrived from SerialIO within waitMs.
    std::string received(int waitMs = 50) const {
        std::string out;
        pollfd p{master, POLLIN, 0};
        // Waits up to waitMs for the first bytes, then only 10 ms for each further piece. The text
        // is complete once the line falls quiet, and an empty string means that nothing came
        // during the first wait.
        while (poll(&p, 1, waitMs) > 0 && (p.revents & POLLIN)) {
            char buffer[4096];
            ssize_t got = read(master, buffer, sizeof buffer);
            if (got <= 0) break;
            out.append(buffer, got);
            waitMs = 10;
        }
        return out;
    }
};

class ComPath : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty name means that no pseudo-terminal could be made. A fatal failure in SetUp()
        // keeps the test body from running on a port that isn't open.
        ASSERT_FALSE(line.slaveName.empty());
        ASSERT_EQ(port.open(line.slaveName), SerialResult::SerialOk);
        ASSERT_EQ(port.configure(SerialConfig{2000000, true}), SerialResult::SerialOk);
    }
    // Declared before the port because members are destroyed in reverse order: the port closes
    // while the master still exists, so no test ends in a hang-up.
    Line line;
    SerialIO port;
};

TEST_F(ComPath, SecondHolderIsRefusedUntilTheFirstCloses) {
    SerialIO other;
    // The refused object must hold nothing afterwards, since the same object has to open the port
    // once the first holder closes.
    EXPECT_EQ(other.open(line.slaveName), SerialResult::SerialInUse);
    EXPECT_FALSE(other.isOpen());
    port.close();
    EXPECT_EQ(other.open(line.slaveName), SerialResult::SerialOk);
}

TEST_F(ComPath, OpeningAgainClosesTheFirstHandle) {
    // With the open in SetUp() this makes three opens and a single close. Opening is exclusive, so
    // any handle left over from them would make the last open below fail.
    EXPECT_EQ(port.open(line.slaveName), SerialResult::SerialOk);
    EXPECT_EQ(port.open(line.slaveName), SerialResult::SerialOk);
    port.close();
    SerialIO other;
    EXPECT_EQ(other.open(line.slaveName), SerialResult::SerialOk) << "a handle of the earlier opens was left open";
}

TEST(ComPathNames, MissingDevicesAreNotFound) {
    // The last name treats /dev/null as a folder. The system reports that as ENOTDIR rather than
    // ENOENT, and both have to end as the same result.
    for (const std::wstring& name : {std::wstring(L"/dev/nonexistent"), std::wstring(L"ttyMorvaneMissing0"),
                                     std::wstring(L"FTDI:"), std::wstring(L"ftdi:Board A"),
                                     std::wstring(L"/dev/null/tty")}) {
        SerialIO port;
        EXPECT_EQ(port.open(name), SerialResult::SerialNotFound) << toUtf8(name);
        EXPECT_FALSE(port.isOpen());
    }
}

TEST(ComPathNames, APlainNameIsLookedUpUnderDev) {
    Line line;
    std::string name = "morvane-test-" + std::to_string(getpid());
    std::string link = "/dev/" + name;
    // The link leads from a plain name under /dev to the slave. Adding it usually takes root,
    // hence the skip, and the process id keeps parallel runs apart.
    if (symlink(toUtf8(line.slaveName).c_str(), link.c_str()) != 0) GTEST_SKIP() << "cannot add a name under /dev";
    SerialIO port;
    // The result is kept and checked last, so the link is gone from /dev whatever the outcome.
    SerialResult opened = port.open(fromUtf8(name));
    port.close();
    unlink(link.c_str());
    EXPECT_EQ(opened, SerialResult::SerialOk);
}

// Root opens anything, so the refusal is tried as an unprivileged user in a child process.
TEST(ComPathNames, MissingPermissionIsAccessDeniedNotInUse) {
    auto file = std::filesystem::temp_directory_path() / ("morvane-noaccess-" + std::to_string(getpid()));
    { int fd = ::open(file.c_str(), O_CREAT | O_WRONLY, 0); ASSERT_GE(fd, 0); close(fd); }
    chmod(file.c_str(), 0);
    pid_t child = fork();
    if (child == 0) {
        // The group has to change first, because a process that has given up root may no longer
        // change it. Exit code 2 keeps a failed drop apart from a wrong answer of open(), which
        // gives 1.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        SerialIO port;
        // _exit() ends the child without running the exit handlers or flushing the output buffers
        // it shares by copy with the test program.
        _exit(port.open(fromUtf8(file.string())) == SerialResult::SerialAccessDenied ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::filesystem::remove(file);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 2) << "could not drop root";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(ComPath, ReadWaitsConstantPlusPerByteAndReturnsWhatCame) {
    port.setReadTimeouts(100, 50);
    uint8_t buffer[4] = {};
    auto start = Clock::now();
    EXPECT_EQ(port.read(buffer, 4), 0u);
    long long waited = msSince(start);
    EXPECT_GE(waited, 290);  // 100 + 4 x 50
    EXPECT_LT(waited, 2000);

    // Two of four bytes are already there, yet the read must still wait its full 300 ms for the
    // others and then hand over the two it has.
    line.send("ab");
    start = Clock::now();
    EXPECT_EQ(port.read(buffer, 4), 2u);
    EXPECT_GE(msSince(start), 290);
    EXPECT_EQ(buffer[0], 'a');
    EXPECT_EQ(buffer[1], 'b');
}

TEST_F(ComPath, GapsBetweenBytesDoNotEndARead) {
    port.setReadTimeouts(0, 400);  // 1200 ms for three bytes, however they are spread
    // The bytes leave at about 0, 250 and 500 ms, well inside the 1200 ms. A read that gave up at
    // the first pause would return 1 instead of 3.
    std::thread sender([&] {
        for (char c : std::string("xyz")) {
            line.send(std::string(1, c));
            std::this_thread::sleep_for(milliseconds(250));
        }
    });
    uint8_t buffer[3] = {};
    EXPECT_EQ(port.read(buffer, 3), 3u);
    // The thread uses the fixture's line and must end before it does. Destroying an unjoined
    // thread would also end the program, so the check above is an EXPECT, which doesn't leave the
    // test early.
    sender.join();
    EXPECT_EQ(std::string(buffer, buffer + 3), "xyz");
}

TEST_F(ComPath, FullWriteQueueEndsTheWriteAtItsTimeOut) {
    // Nobody reads the master, so the queue fills and stays full. The per-byte part is 0 because
    // even 1 ms for each of the 1048576 bytes would allow over 17 minutes.
    port.setWriteTimeouts(300, 0);
    std::vector<uint8_t> data(1 << 20, 0x55);  // far more than a pseudo-terminal queues
    auto start = Clock::now();
    size_t written = port.write(data.data(), data.size());
    long long waited = msSince(start);
    EXPECT_LT(written, data.size());
    EXPECT_GE(waited, 290);
    EXPECT_LT(waited, 3000);
}

TEST(ComPathTimeouts, StoredBeforeOpeningApplyToTheNextOpen) {
    Line line;
    SerialIO port;
    // Set while no port is open. The values have to outlast both open() and configure(), so this
    // test can't use the fixture, which opens in SetUp().
    port.setReadTimeouts(200, 0);
    ASSERT_EQ(port.open(line.slaveName), SerialResult::SerialOk);
    ASSERT_EQ(port.configure(SerialConfig{2000000, false}), SerialResult::SerialOk);
    uint8_t byte = 0;
    auto start = Clock::now();
    EXPECT_EQ(port.read(&byte, 1), 0u);
    EXPECT_GE(msSince(start), 190);
    EXPECT_LT(msSince(start), 2000);
}

TEST_F(ComPath, NothingToMoveReturnsZeroAndSendsNothing) {
    // Long on purpose: if read(nullptr, 5) waited, it would take 2000 + 5 x 200 = 3000 ms and
    // break the 500 ms limit below.
    port.setReadTimeouts(2000, 200);
    port.setWriteTimeouts(2000, 200);
    uint8_t byte = 'q';
    auto start = Clock::now();
    EXPECT_EQ(port.write(nullptr, 5), 0u);
    EXPECT_EQ(port.write(&byte, 0), 0u);
    EXPECT_EQ(port.read(nullptr, 5), 0u);
    EXPECT_EQ(port.read(&byte, 0), 0u);
    EXPECT_LT(msSince(start), 500);
    EXPECT_EQ(line.received(), "");

    SerialIO closed;
    EXPECT_EQ(closed.write(&byte, 1), 0u);
    EXPECT_EQ(closed.read(&byte, 1), 0u);
}

TEST_F(ComPath, BytesMoveBothWaysRawAndUnchanged) {
    port.setReadTimeouts(1000, 10);
    port.setWriteTimeouts(1000, 10);
    std::string all;
    // Every byte value once, including those a terminal in its usual mode would change or act on,
    // such as line feed, Ctrl-C and the XON/XOFF characters.
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    ASSERT_EQ(port.write(all.data(), all.size()), all.size());
    EXPECT_EQ(line.received(200), all);
    line.send(all);
    std::string back(256, '\0');
    ASSERT_EQ(port.read(back.data(), back.size()), back.size());
    EXPECT_EQ(back, all);
}

TEST_F(ComPath, BytesWaitingAndPurge) {
    line.send("123");
    // Gives the bytes time to cross to the slave side before they are counted.
    std::this_thread::sleep_for(milliseconds(50));
    uint32_t waiting = 0;
    ASSERT_TRUE(port.bytesWaiting(waiting));
    EXPECT_EQ(waiting, 3u);
    port.purge();
    ASSERT_TRUE(port.bytesWaiting(waiting));
    EXPECT_EQ(waiting, 0u);
    SerialIO closed;
    EXPECT_FALSE(closed.bytesWaiting(waiting));
}

TEST_F(ComPath, ModemLinesAreMissingWithoutHarm) {
    // The setters are called without a result to check, so the proof that they did no harm is that
    // the port stays open and still sends a byte.
    port.setDTR(false);
    port.setRTS(false);
    port.setDTR(true);
    port.setRTS(true);
    bool high = true;
    EXPECT_FALSE(port.isCTSHigh(high));
    EXPECT_TRUE(port.isOpen());
    port.setWriteTimeouts(1000, 10);
    uint8_t byte = '!';
    EXPECT_EQ(port.write(&byte, 1), 1u);
    EXPECT_EQ(line.received(), "!");
    SerialIO closed;
    EXPECT_FALSE(closed.isCTSHigh(high));
}

TEST(ComPathHangUp, ReadEndsSoonWhenTheFarEndGoesAway) {
    auto line = std::make_unique<Line>();
    SerialIO port;
    ASSERT_EQ(port.open(line->slaveName), SerialResult::SerialOk);
    ASSERT_EQ(port.configure(SerialConfig{2000000, true}), SerialResult::SerialOk);
    // Far longer than the 2500 ms limit below, so a read that merely ran into its time-out would
    // fail the test.
    port.setReadTimeouts(5000, 0);
    // Closes the master while the port stays open, which is why the line is held by pointer here.
    line.reset();
    uint8_t byte = 0;
    auto start = Clock::now();
    EXPECT_EQ(port.read(&byte, 1), 0u);
    EXPECT_LT(msSince(start), 2500);
}

// A port name that leads to something other than a serial device: a disk image given in the
// port's place, a folder, a pipe, a device that is no terminal. None of them is opened as a
// port, and the file keeps its bytes and its time of change.
TEST(ComPathNotADevice, AnythingButATerminalDeviceIsNotFoundAndStaysUntouched) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("morvane-notaport-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path image = dir / "disk.adf";
    const std::string contents(2048, '\x5A');
    // The temporary stream is closed at the end of this statement, so the contents are on disk
    // before the time of change is noted.
    std::ofstream(image, std::ios::binary) << contents;
    const std::filesystem::path fifo = dir / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto imageChanged = std::filesystem::last_write_time(image);

    // Opening a pipe for reading or writing alone normally blocks until another process opens the
    // other end, so this case also shows that open() comes back.
    for (const std::filesystem::path& name : {image, dir, fifo, std::filesystem::path("/dev/null")}) {
        SCOPED_TRACE(name.string());
        SerialIO port;
        EXPECT_EQ(port.open(fromUtf8(name.string())), SerialResult::SerialNotFound);
        EXPECT_FALSE(port.isOpen());
        EXPECT_EQ(port.write("\0\0\0", 3), 0u);
    }
    std::ifstream in(image, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), contents);
    EXPECT_EQ(std::filesystem::last_write_time(image), imageChanged);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace Tarvelin
