// The board link over an "FTDI:" name: the fake D2XX library carries the bytes to a virtual
// board's pseudo-terminal.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FakeD2xxSession.h"
#include "board/ArduinoLink.h"
#include "serial/FtdiLibrary.h"
#include "sim/VirtualBoard.h"

namespace {

using morvane_test::FakeD2xxSession;
using morvane_test::FakeDevice;
using Tarvelin::ArduinoLink;
using Tarvelin::LinkResult;

class FtdiBoardLink : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Tarvelin::FtdiLibrary::userCount(), 0);
        sim::BoardConfig config;
        config.firmware.major = 1;
        config.firmware.minor = 9;
        config.firmware.build = 23;
        config.firmware.features = sim::FirmwareSpec::DensityDetect | sim::FirmwareSpec::DiskChangePin;
        config.firmware.featuresFollowEeprom = false;
        board = std::make_unique<sim::VirtualBoard>(config);
        std::string error;
        ASSERT_TRUE(board->start(&error)) << error;
    }
    void TearDown() override { EXPECT_EQ(Tarvelin::FtdiLibrary::userCount(), 0); }

    std::unique_ptr<sim::VirtualBoard> board;
};

TEST_F(FtdiBoardLink, OpenPortSynchronisesAndReadsVersionAndFeatures) {
    // The board is the second of two adapters with the same serial number and description.
    FakeD2xxSession fake({FakeDevice("S", "D", 0x04036001, 1, "/nonexistent", 3),
                          FakeDevice("S", "D", 0x04036001, 2, board->devicePath())});
    {
        ArduinoLink link;
        ASSERT_EQ(link.openPort(L"FTDI:1-S (D)", true), LinkResult::Ok) << link.lastResultText();
        EXPECT_TRUE(link.isOpen());
        EXPECT_TRUE(link.usesFtdiDevice());
        EXPECT_EQ(link.firmwareInfo().major, 1);
        EXPECT_EQ(link.firmwareInfo().minor, 9);
        EXPECT_EQ(link.firmwareInfo().build, 23);
        EXPECT_EQ(link.firmwareInfo().features, Tarvelin::DensityDetect | Tarvelin::DiskChangePin);

        std::vector<std::string> calls = fake.deviceCalls();
        auto has = [&](const std::string& line) { return std::find(calls.begin(), calls.end(), line) != calls.end(); };
        EXPECT_TRUE(has("FT_Open 1"));
        EXPECT_TRUE(has("FT_SetFlowControl 256 0 0"));
        EXPECT_TRUE(has("FT_SetBaudRate 2000000"));
        // FTDI transfer sizes after synchronising: 256 in, 13888 out.
        EXPECT_TRUE(has("FT_SetUSBParameters 256 13888"));
        EXPECT_FALSE(has("FT_Open 0"));
        link.closePort();
        EXPECT_FALSE(link.isOpen());
    }
    EXPECT_EQ(fake.openHandles(), 0);
}

TEST_F(FtdiBoardLink, AnUnlistedNameFailsWithoutTouchingTheBoard) {
    FakeD2xxSession fake({FakeDevice("S", "D", 0x04036001, 2, board->devicePath())});
    ArduinoLink link;
    EXPECT_EQ(link.openPort(L"FTDI:T (D)", true), LinkResult::PortNotFound);
    EXPECT_FALSE(link.isOpen());
    EXPECT_EQ(fake.calls("FT_Open"), 0u);
    EXPECT_TRUE(board->bytesFromPc().empty());
}

TEST_F(FtdiBoardLink, ALibraryWithoutFtSetBaudRateCannotConfigureTheLink) {
    FakeD2xxSession fake({FakeDevice("S", "D", 0x04036001, 2, board->devicePath())}, MORVANE_FAKE_D2XX_NOBAUD);
    ArduinoLink link;
    EXPECT_EQ(link.openPort(L"FTDI:S (D)", true), LinkResult::PortError);
    EXPECT_TRUE(board->bytesFromPc().empty());
}

// The adapter's CTS input is wired to the board: the fake library reads the virtual board's
// CTS state for FT_GetModemStatus. Runs once the board exposes that state as ctsHigh().
template <typename Board>
int boardCtsHigh(int, void* board) {
    if constexpr (requires(const Board& b) { b.ctsHigh(); })
        return static_cast<const Board*>(board)->ctsHigh() ? 1 : 0;
    return 1;
}

template <typename Board>
constexpr bool boardReportsCts = requires(const Board& b) { b.ctsHigh(); };

TEST_F(FtdiBoardLink, TheCtsTestReadsTheLineTheBoardDrives) {
    if constexpr (!boardReportsCts<sim::VirtualBoard>) {
        GTEST_SKIP() << "the virtual board does not report its CTS line (VirtualBoard::ctsHigh) yet";
    } else {
        FakeD2xxSession fake({FakeDevice("S", "D", 0x04036001, 2, board->devicePath())});
        fake.setCtsProbe(&boardCtsHigh<sim::VirtualBoard>, board.get());
        {
            ArduinoLink link;
            ASSERT_EQ(link.openPort(L"FTDI:S (D)", false), LinkResult::Ok) << link.lastResultText();
            EXPECT_EQ(link.testCTS(), LinkResult::Ok) << link.lastResultText();
            EXPECT_EQ(fake.calls("FT_GetModemStatus"), 10u);
            link.closePort();
        }
        // A board whose CTS line stays low fails the test and the port is closed.
        sim::LinkFaults faults;
        faults.ctsFault = true;
        board->setLinkFaults(faults);
        ArduinoLink link;
        ASSERT_EQ(link.openPort(L"FTDI:S (D)", false), LinkResult::Ok) << link.lastResultText();
        EXPECT_EQ(link.testCTS(), LinkResult::CtsFault);
        EXPECT_FALSE(link.isOpen());
    }
}

// Without a probe, MORVANE_FAKE_D2XX_CTS=wire makes the adapter's CTS follow what the PC asks
// the board for, so the test runs through the FTDI path against a board without modem lines.
TEST_F(FtdiBoardLink, WithoutAProbeCtsCanFollowTheForwardedRequests) {
    FakeD2xxSession fake({FakeDevice("S", "D", 0x04036001, 2, board->devicePath())});
    struct Case {
        const char* mode;
        LinkResult expected;
        unsigned modemQueries;
    };
    // Unset, CTS stays high and the second step, which asks for it low, fails.
    for (const Case& c : {Case{"wire", LinkResult::Ok, 10}, Case{nullptr, LinkResult::CtsFault, 2},
                          Case{"high", LinkResult::CtsFault, 2}}) {
        SCOPED_TRACE(c.mode ? c.mode : "unset");
        if (c.mode)
            setenv(FAKE_D2XX_CTS_VARIABLE, c.mode, 1);
        else
            unsetenv(FAKE_D2XX_CTS_VARIABLE);
        fake.resetLog();
        ArduinoLink link;
        ASSERT_EQ(link.openPort(L"FTDI:S (D)", false), LinkResult::Ok) << link.lastResultText();
        EXPECT_EQ(link.testCTS(), c.expected);
        EXPECT_EQ(fake.calls("FT_GetModemStatus"), c.modemQueries);
        link.closePort();
    }
    unsetenv(FAKE_D2XX_CTS_VARIABLE);
}

}  // namespace
