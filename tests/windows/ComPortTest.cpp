// The COM path through the communications functions, on a virtual board served as a COM port:
// opening by name and its errors, the line settings, the total time-outs kept by the driver, and
// the modem lines a pseudo-terminal lacks (Wine fails those calls with error 50).
#include <gtest/gtest.h>

#include <chrono>

#include "base/WideText.h"
#include "serial/SerialIO.h"
#include "tests/windows/WindowsTestSupport.h"

namespace Tarvelin {
namespace {

using Clock = std::chrono::steady_clock;

long long millisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class ComPort : public ::testing::Test {
protected:
    void SetUp() override {
        const std::optional<std::wstring> name = testing::environmentText(L"MORVANE_TEST_READ_PORT");
        if (!name) GTEST_SKIP() << "no virtual board named in MORVANE_TEST_READ_PORT";
        port = *name;
    }
    std::wstring port;
};

TEST(ComPortNames, NamesThatAreNoPortAreNotFound) {
    for (const std::wstring name : {L"COM199", L"FTDI:", L"3", L"ftdi:A1B2C3 (FT232R USB UART)", L"NUL\\x"}) {
        SerialIO io;
        EXPECT_EQ(io.open(name), SerialResult::SerialNotFound) << toUtf8(name);
        EXPECT_FALSE(io.isOpen());
    }
}

TEST(ComPortNames, AFileReachedThroughTheDeviceNamespaceIsNoPort) {
    testing::ScratchFolder scratch;
    const std::wstring file = scratch / L"disk.adf";
    ASSERT_TRUE(testing::writeWholeFile(file, "not a port"));
    SerialIO io;
    EXPECT_EQ(io.open(file), SerialResult::SerialNotFound);
    EXPECT_EQ(testing::readWholeFile(file), testing::Bytes(std::begin("not a port"), std::end("not a port") - 1));
}

TEST_F(ComPort, OpensConfiguresAndTalksToTheBoard) {
    SerialIO io;
    ASSERT_EQ(io.open(port), SerialResult::SerialOk);
    EXPECT_TRUE(io.isOpen());
    EXPECT_EQ(io.configure({2000000, true}), SerialResult::SerialOk);
    EXPECT_EQ(io.configure({2000000, false}), SerialResult::SerialOk);
    io.setBufferSizes(16, 16);
    io.purge();
    io.setReadTimeouts(1000, 100);
    io.setWriteTimeouts(1000, 100);
    // "?" asks for the version: "1" and four bytes of text.
    ASSERT_EQ(io.write("?", 1), 1u);
    char reply[5] = {};
    ASSERT_EQ(io.read(reply, 5), 5u);
    EXPECT_EQ(std::string(reply, 5), "1V1.9");
    EXPECT_EQ(io.write(nullptr, 1), 0u);
    EXPECT_EQ(io.write("?", 0), 0u);
    uint32_t waiting = 99;
    EXPECT_TRUE(io.bytesWaiting(waiting));
    EXPECT_EQ(waiting, 0u);
    io.close();
    EXPECT_FALSE(io.isOpen());
    EXPECT_EQ(io.read(reply, 1), 0u);
}

TEST_F(ComPort, ModemLinesThatAreNotThereAreNotAvailable) {
    SerialIO io;
    ASSERT_EQ(io.open(port), SerialResult::SerialOk);
    ASSERT_EQ(io.configure({2000000, true}), SerialResult::SerialOk);
    io.setDTR(false);
    io.setRTS(false);
    io.setDTR(true);
    io.setRTS(true);
    bool high = true;
    EXPECT_FALSE(io.isCTSHigh(high)) << "the virtual board's pseudo-terminal has no CTS line";
    // The port is as good as before.
    io.setReadTimeouts(1000, 100);
    io.setWriteTimeouts(1000, 100);
    ASSERT_EQ(io.write("?", 1), 1u);
    char reply[5] = {};
    EXPECT_EQ(io.read(reply, 5), 5u);
}

TEST_F(ComPort, AReadEndsWhenItsTotalTimeOutRunsOut) {
    SerialIO io;
    ASSERT_EQ(io.open(port), SerialResult::SerialOk);
    ASSERT_EQ(io.configure({2000000, true}), SerialResult::SerialOk);
    io.purge();
    // Nothing is asked, so nothing comes: 200 + 4 x 100 ms, then the read gives up.
    io.setReadTimeouts(200, 100);
    char buffer[4];
    Clock::time_point start = Clock::now();
    EXPECT_EQ(io.read(buffer, 4), 0u);
    long long waited = millisecondsSince(start);
    EXPECT_GE(waited, 550);
    EXPECT_LT(waited, 3000);
    // One byte with (10, 250): 260 ms.
    io.setReadTimeouts(10, 250);
    start = Clock::now();
    EXPECT_EQ(io.read(buffer, 1), 0u);
    waited = millisecondsSince(start);
    EXPECT_GE(waited, 220);
    EXPECT_LT(waited, 2000);
    // No time at all: at once with what has come.
    io.setReadTimeouts(0, 0);
    start = Clock::now();
    EXPECT_EQ(io.read(buffer, 4), 0u);
    EXPECT_LT(millisecondsSince(start), 200);
}

TEST_F(ComPort, TimeOutsSetWhileClosedApplyAtTheNextOpen) {
    SerialIO io;
    io.setReadTimeouts(300, 0);
    ASSERT_EQ(io.open(port), SerialResult::SerialOk);
    io.purge();
    char buffer[8];
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(io.read(buffer, 8), 0u);
    const long long waited = millisecondsSince(start);
    EXPECT_GE(waited, 250);
    EXPECT_LT(waited, 2500);
}

bool runsUnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

TEST_F(ComPort, OpeningAgainClosesTheFirstHandle) {
    SerialIO io;
    ASSERT_EQ(io.open(port), SerialResult::SerialOk);
    ASSERT_EQ(io.open(port), SerialResult::SerialOk);
    io.setReadTimeouts(1000, 100);
    io.setWriteTimeouts(1000, 100);
    ASSERT_EQ(io.write("?", 1), 1u);
    char reply[5] = {};
    EXPECT_EQ(io.read(reply, 5), 5u) << "the second open left a working port";
    // Windows refuses a second holder of a COM port with access denied; Wine's pseudo-terminal
    // ports do not keep one out.
    if (!runsUnderWine()) {
        SerialIO other;
        EXPECT_EQ(other.open(port), SerialResult::SerialInUse);
        io.close();
        EXPECT_EQ(other.open(port), SerialResult::SerialOk);
    }
}

}  // namespace
}  // namespace Tarvelin
