// The "FTDI:" path of SerialIO and the FTDI entries of the device list, against the fake
// D2XX library.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FakeD2xxSession.h"
#include "serial/FtdiLibrary.h"
#include "serial/SerialEnumeration.h"
#include "serial/SerialIO.h"
#include "tests/support/PtyPair.h"

namespace {

using morvane_test::FakeD2xxSession;
using morvane_test::FakeDevice;
using PseudoTerminal = testsupport::PtyPair;
using Tarvelin::SerialConfig;
using Tarvelin::SerialIO;
using Tarvelin::SerialPortInfo;
using Tarvelin::SerialResult;

// A device tree without any serial port, so that only FTDI entries are listed.
class EmptyDeviceTree {
public:
    // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a
    // string literal. The empty sys/class/tty below it stands in for the system's list of serial
    // ports.
    EmptyDeviceTree() {
        char pattern[] = "/tmp/morvane-emptytree-XXXXXX";
        root_ = mkdtemp(pattern);
        std::filesystem::create_directories(root_ + "/sys/class/tty");
    }
    // The error_code form does not report a failed removal by throwing, which a destructor must
    // not do.
    ~EmptyDeviceTree() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    const std::string& root() const { return root_; }

private:
    std::string root_;
};

// Checks around each test that no user of the shared library is left over. Objects local to a test
// body are gone before TearDown runs, so a count above 0 there means that a use was not given
// back.
class FtdiPath : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Tarvelin::FtdiLibrary::userCount(), 0); }
    void TearDown() override { EXPECT_EQ(Tarvelin::FtdiLibrary::userCount(), 0); }
};

// No SerialIO is alive here, so listing has to work without one, and TearDown checks that it
// leaves no user behind. The first adapter with a given name keeps it plain; later ones get a
// counter before the serial number.
TEST_F(FtdiPath, EntriesGetUniqueNamesAndTheDetailsOfTheirNodes) {
    FakeD2xxSession fake({{"S", "D", 0x04036001, 4097},
                          {"S", "D", 0x04036015, 4098},
                          {"", "", 0x04036001, 0},
                          {"S", "D", 0x04036010, 4099},
                          {"A1B2", "FT232R USB UART", 0x04036001, 0x2141}});
    ASSERT_TRUE(fake.loaded());
    EmptyDeviceTree tree;

    std::vector<SerialPortInfo> list = Tarvelin::enumerateSerialDevices(tree.root());

    struct Expected {
        std::wstring name;
        int index, vid, pid;
        std::wstring product, instance;
    };
    // Sorted by name, while `index` keeps the position in the library's own list, which is what
    // FT_Open needs. The ID splits into vendor and product halves: 0x04036015 gives 0x0403 and
    // 0x6015. The location is written in decimal, so 0x2141 becomes 8513.
    const std::vector<Expected> expected = {
        {L"FTDI: ()", 2, 0x0403, 0x6001, L"", L"0"},
        {L"FTDI:1-S (D)", 1, 0x0403, 0x6015, L"D", L"4098"},
        {L"FTDI:2-S (D)", 3, 0x0403, 0x6010, L"D", L"4099"},
        {L"FTDI:A1B2 (FT232R USB UART)", 4, 0x0403, 0x6001, L"FT232R USB UART", L"8513"},
        {L"FTDI:S (D)", 0, 0x0403, 0x6001, L"D", L"4097"},
    };
    ASSERT_EQ(list.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i].portName, expected[i].name);
        EXPECT_EQ(list[i].ftdiIndex, expected[i].index);
        EXPECT_EQ(list[i].vid, expected[i].vid);
        EXPECT_EQ(list[i].pid, expected[i].pid);
        EXPECT_EQ(list[i].productName, expected[i].product);
        EXPECT_EQ(list[i].instanceId, expected[i].instance);
    }
}

TEST_F(FtdiPath, ACounterAlreadyTakenByARealSerialNumberIsSkipped) {
    // The second "S (D)" cannot be "FTDI:1-S (D)" when an adapter's serial number is "1-S".
    FakeD2xxSession fake({{"1-S", "D"}, {"S", "D"}, {"S", "D"}});
    EmptyDeviceTree tree;
    std::vector<std::wstring> names;
    for (const SerialPortInfo& e : Tarvelin::enumerateSerialDevices(tree.root())) names.push_back(e.portName);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"FTDI:1-S (D)", L"FTDI:2-S (D)", L"FTDI:S (D)"}));
}

TEST_F(FtdiPath, NamesThatAreNotListedNeverReachFtOpen) {
    PseudoTerminal line;
    // The adapter has a working line, so a name matched too loosely would show up as an open port.
    FakeD2xxSession fake({{"S", "D", 0x04036001, 1, line.path()}});
    SerialIO serial;
    // Matching is exact: another description, another letter case or a trailing space is enough to
    // miss.
    for (const std::wstring& name : {std::wstring(L"FTDI:S (E)"), std::wstring(L"FTDI:s"), std::wstring(L"FTDI:s (D)"),
                                     std::wstring(L"FTDI:S (D) "), std::wstring(L"FTDI:"), std::wstring(L"ftdi:S (D)")}) {
        // Copying character by character works because these names are plain ASCII.
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        EXPECT_EQ(serial.open(name), SerialResult::SerialNotFound);
        EXPECT_FALSE(serial.isOpen());
    }
    EXPECT_EQ(fake.calls("FT_Open"), 0u);
    // "FTDI:" alone and a lower-case prefix are operating-system port names: no device listing.
    fake.resetLog();
    EXPECT_EQ(serial.open(L"FTDI:"), SerialResult::SerialNotFound);
    EXPECT_EQ(serial.open(L"ftdi:S (D)"), SerialResult::SerialNotFound);
    EXPECT_EQ(fake.calls("FT_CreateDeviceInfoList"), 0u);
}

// The serial number alone, as on the adapter's label, names the one adapter that has it; where
// two share it, only their listed names tell them apart.
TEST_F(FtdiPath, TheSerialNumberAloneOpensTheOnlyAdapterWithIt) {
    PseudoTerminal line;
    {
        // The adapter that was not asked for comes first, so index 1 shows that the serial number
        // was looked up and not just the first entry taken.
        FakeD2xxSession fake({{"A7", "Other", 0x04036001, 1, "/nonexistent"}, {"S", "D", 0x04036001, 2, line.path()}});
        SerialIO serial;
        ASSERT_EQ(serial.open(L"FTDI:S"), SerialResult::SerialOk);
        EXPECT_EQ(fake.deviceCalls(), (std::vector<std::string>{"FT_Open 1"}));
    }
    // The block above has closed the earlier session and its port before this one replaces the
    // device list.
    FakeD2xxSession fake({{"S", "D", 0x04036001, 1, line.path()}, {"S", "D", 0x04036001, 2, line.path()},
                          {"S2", "D", 0x04036001, 3, line.path()}});
    SerialIO serial;
    // With two adapters to choose from, neither is opened. The refusal concerns this name only: S2
    // belongs to one adapter and opens from the same object.
    EXPECT_EQ(serial.open(L"FTDI:S"), SerialResult::SerialNotFound);
    EXPECT_EQ(fake.calls("FT_Open"), 0u);
    EXPECT_EQ(serial.open(L"FTDI:S2"), SerialResult::SerialOk);
}

TEST_F(FtdiPath, FtOpenStatusesMapToSerialResults) {
    struct Case {
        uint32_t status;
        SerialResult result;
    };
    // Statuses 2 and 3 have results of their own; 4 and 18 both end up as the general failure.
    const Case cases[] = {{2, SerialResult::SerialNotFound},
                          {3, SerialResult::SerialInUse},
                          {4, SerialResult::SerialFailed},
                          {18, SerialResult::SerialFailed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // A new session for each status, as the status FT_Open returns is part of the device's
        // description. `serial` is declared later and so goes first, while the fake library is
        // still there.
        FakeD2xxSession fake({{"S", "D", 0x04036001, 1, "/nonexistent", c.status}});
        SerialIO serial;
        EXPECT_EQ(serial.open(L"FTDI:S (D)"), c.result);
        EXPECT_FALSE(serial.isOpen());
        // A failed open is not tried again.
        EXPECT_EQ(fake.calls("FT_Open"), 1u);
    }
}

TEST_F(FtdiPath, OpensTheListedIndexAndClosesOnReopenAndDestruction) {
    PseudoTerminal first, second;
    FakeD2xxSession fake({{"S", "D", 0x04036001, 1, first.path()}, {"S", "D", 0x04036001, 2, second.path()}});
    {
        SerialIO serial;
        // The two adapters differ only in their place in the list, so the counter in the name has
        // to lead back to index 1.
        ASSERT_EQ(serial.open(L"FTDI:1-S (D)"), SerialResult::SerialOk);
        EXPECT_TRUE(serial.isOpen());
        EXPECT_TRUE(serial.isFtdi());
        EXPECT_EQ(fake.deviceCalls(), (std::vector<std::string>{"FT_Open 1"}));
        // The same name again: the first handle is closed before the second open.
        ASSERT_EQ(serial.open(L"FTDI:1-S (D)"), SerialResult::SerialOk);
        // One handle open and one close: the reopen did not leave the first handle behind. The
        // destructor closes the second, which the check after the block confirms.
        EXPECT_EQ(fake.openHandles(), 1);
        EXPECT_EQ(fake.calls("FT_Close"), 1u);
    }
    EXPECT_EQ(fake.openHandles(), 0);
}

TEST_F(FtdiPath, ConfigureSendsTheLineSettingsInOrder) {
    PseudoTerminal line;
    FakeD2xxSession fake({{"S", "D", 0x04036001, 1, line.path()}});
    SerialIO serial;
    ASSERT_EQ(serial.open(L"FTDI:S (D)"), SerialResult::SerialOk);
    // Only the first call depends on the CTS setting: 256 with it, 0 without. Both rounds use the
    // same open port, so configure must send everything again and not just what changed.
    for (bool cts : {true, false}) {
        fake.resetLog();
        EXPECT_EQ(serial.configure(SerialConfig{2000000, cts}), SerialResult::SerialOk);
        // Compares the whole log, so an extra, missing or reordered call fails. DTR and RTS are
        // cleared last, once the line settings are in place.
        EXPECT_EQ(fake.log(), (std::vector<std::string>{cts ? "FT_SetFlowControl 256 0 0" : "FT_SetFlowControl 0 0 0",
                                                        "FT_SetDataCharacteristics 8 0 0", "FT_SetBaudRate 2000000",
                                                        "FT_SetLatencyTimer 2", "FT_ClrDtr", "FT_ClrRts"}));
    }
}

TEST_F(FtdiPath, ALibraryWithoutFtSetBaudRateFailsConfigure) {
    PseudoTerminal line;
    FakeD2xxSession fake({{"S", "D", 0x04036001, 1, line.path()}}, MORVANE_FAKE_D2XX_NOBAUD);
    // The library still counts as loaded and opens devices without this function; its absence
    // shows only when configure needs it.
    ASSERT_TRUE(fake.loaded());
    SerialIO serial;
    ASSERT_EQ(serial.open(L"FTDI:S (D)"), SerialResult::SerialOk);
    fake.resetLog();
    EXPECT_EQ(serial.configure(SerialConfig{}), SerialResult::SerialFailed);
    // configure stops at the missing call: the latency timer, DTR and RTS are not touched. The 256
    // also shows that a default SerialConfig has CTS flow control on.
    EXPECT_EQ(fake.log(), (std::vector<std::string>{"FT_SetFlowControl 256 0 0", "FT_SetDataCharacteristics 8 0 0"}));
    EXPECT_TRUE(serial.isOpen());  // a failed configure leaves the port open
}

TEST_F(FtdiPath, TimeoutsAreRecomputedForEveryTransfer) {
    PseudoTerminal line;
    FakeD2xxSession fake({{"S", "D", 0x04036001, 1, line.path()}});
    SerialIO serial;
    // Stored while closed; on the FTDI path they go out with each transfer, nothing at open.
    serial.setReadTimeouts(2000, 200);
    serial.setWriteTimeouts(2000, 200);
    ASSERT_EQ(serial.open(L"FTDI:S (D)"), SerialResult::SerialOk);
    // Drops the calls made by open, so that the log below holds the transfers alone.
    fake.resetLog();
    uint8_t buffer[100] = {};
    ASSERT_EQ(::write(line.master(), "0123456789", 10), 10);  // more than asked for: no waiting
    EXPECT_EQ(serial.read(buffer, 1), 1u);
    EXPECT_EQ(serial.write(buffer, 100), 100u);
    // Changes the read side only; the write side keeps 2000 and 200.
    serial.setReadTimeouts(10, 250);
    EXPECT_EQ(serial.read(buffer, 9), 9u);
    // One byte: 2000 + 200 = 2200. A hundred: 2000 + 100 x 200 = 22000. Nine, with the new read
    // values: 10 + 9 x 250 = 2260 for reading and 2000 + 9 x 200 = 3800 for writing.
    EXPECT_EQ(fake.log(), (std::vector<std::string>{"FT_SetTimeouts 2200 2200", "FT_Read 1", "FT_SetTimeouts 22000 22000",
                                                    "FT_Write 100", "FT_SetTimeouts 2260 3800", "FT_Read 9"}));
    // The first read took the "0", so the second one starts at "1".
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 9), "123456789");
    // Nothing is sent for an empty transfer.
    fake.resetLog();
    // A length of 0 and a null buffer both return 0 before the timeouts are sent.
    EXPECT_EQ(serial.write(buffer, 0), 0u);
    EXPECT_EQ(serial.read(nullptr, 5), 0u);
    EXPECT_TRUE(fake.log().empty());
}

TEST_F(FtdiPath, LineControlQueueAndBufferCallsReachTheDevice) {
    PseudoTerminal line;
    FakeD2xxSession fake({{"S", "D", 0x04036001, 1, line.path()}});
    SerialIO serial;
    ASSERT_EQ(serial.open(L"FTDI:S (D)"), SerialResult::SerialOk);
    ASSERT_EQ(::write(line.master(), "abc", 3), 3);
    ::usleep(20000);
    // The short sleep above gives the bytes time to cross the pseudo-terminal; the count could
    // otherwise still be below 3.
    uint32_t waiting = 0;
    EXPECT_TRUE(serial.bytesWaiting(waiting));
    EXPECT_EQ(waiting, 3u);
    // Keeps the calls behind bytesWaiting out of the log compared below.
    fake.resetLog();
    serial.setDTR(true);
    serial.setDTR(false);
    serial.setRTS(true);
    serial.setRTS(false);
    serial.purge();
    serial.setBufferSizes(256, 13888);
    EXPECT_EQ(fake.log(), (std::vector<std::string>{"FT_SetDtr", "FT_ClrDtr", "FT_SetRts", "FT_ClrRts", "FT_Purge 3",
                                                    "FT_SetUSBParameters 256 13888"}));
    // The three bytes were never read, so the count of 0 shows that purge discarded received data.
    EXPECT_TRUE(serial.bytesWaiting(waiting));
    EXPECT_EQ(waiting, 0u);
}

TEST_F(FtdiPath, CtsFollowsBit16OfTheModemStatus) {
    PseudoTerminal line;
    FakeD2xxSession fake({{"S", "D", 0x04036001, 1, line.path()}});
    bool ctsLine = false;
    // The lambda captures nothing, so it converts to a plain function pointer; the state reaches
    // it through the context pointer instead.
    fake.setCtsProbe([](int, void* context) { return *static_cast<bool*>(context) ? 1 : 0; }, &ctsLine);
    SerialIO serial;
    bool high = true;
    EXPECT_FALSE(serial.isCTSHigh(high));  // nothing open
    ASSERT_EQ(serial.open(L"FTDI:S (D)"), SerialResult::SerialOk);
    // Each state is the opposite of what `high` held before, so a call that left it alone or
    // returned an older reading would fail.
    for (bool state : {false, true, false}) {
        ctsLine = state;
        ASSERT_TRUE(serial.isCTSHigh(high));
        EXPECT_EQ(high, state);
    }
}

TEST_F(FtdiPath, WithoutTheLibraryThereAreNoFtdiEntriesAndPortsStillWork) {
    // Has to be set before the first SerialIO exists, because the library is loaded for its first
    // user. No fake session is made here, since it would supply a library.
    setenv(Tarvelin::FtdiLibrary::LibraryOverrideVariable, "/nonexistent/libftd2xx.so", 1);
    PseudoTerminal line;
    EmptyDeviceTree tree;
    {
        SerialIO serial;
        EXPECT_EQ(Tarvelin::FtdiLibrary::slots().FT_Open, nullptr);
        EXPECT_TRUE(Tarvelin::enumerateSerialDevices(tree.root()).empty());
        EXPECT_EQ(serial.open(L"FTDI:S (D)"), SerialResult::SerialNotFound);
        // A name without the prefix goes to the operating system, so the missing library must not
        // matter to it.
        ASSERT_EQ(serial.open(std::wstring(line.path().begin(), line.path().end())), SerialResult::SerialOk);
        EXPECT_EQ(serial.configure(SerialConfig{}), SerialResult::SerialOk);
        serial.setWriteTimeouts(100, 10);
        EXPECT_EQ(serial.write("hi", 2), 2u);
        char echo[2] = {};
        EXPECT_EQ(::read(line.master(), echo, 2), 2);
        EXPECT_EQ(std::string(echo, 2), "hi");
    }
    // The variable belongs to the whole process and would keep later tests from loading the
    // library.
    unsetenv(Tarvelin::FtdiLibrary::LibraryOverrideVariable);
}

// The session itself is not counted as a user: with two SerialIO objects the count is 2.
TEST_F(FtdiPath, TheLibraryStaysLoadedWhileAnySerialIOExists) {
    FakeD2xxSession fake({FakeDevice("S", "D")});
    {
        SerialIO first;
        EXPECT_NE(Tarvelin::FtdiLibrary::slots().FT_Open, nullptr);
        {
            SerialIO second;
            EXPECT_EQ(Tarvelin::FtdiLibrary::userCount(), 2);
        }
        // The second object's destructor gave back one use, and the functions must stay available
        // to the first.
        EXPECT_NE(Tarvelin::FtdiLibrary::slots().FT_Open, nullptr);
        // Lists the machine's real ports as well, so only a minimum is certain: the one fake
        // adapter. The unchanged count afterwards shows that listing keeps no use of the library.
        EXPECT_GE(Tarvelin::listSerialPorts().size(), 1u);
        EXPECT_EQ(Tarvelin::FtdiLibrary::userCount(), 1);
    }
    // With the last user gone the function table is cleared, although the fake session is still
    // alive.
    EXPECT_EQ(Tarvelin::FtdiLibrary::slots().FT_Open, nullptr);
}

}  // namespace
