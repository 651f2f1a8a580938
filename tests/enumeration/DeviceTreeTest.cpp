// Operating-system ports from a fixture device tree, the order of the device list and the
// filter of the names offered to users.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeviceTreeFixture.h"
#include "tests/ftdi/FakeD2xxSession.h"
#include "serial/FtdiLibrary.h"
#include "serial/OsSerialPorts.h"
#include "serial/SerialEnumeration.h"

namespace {

using morvane_test::DeviceTreeFixture;
using morvane_test::FakeD2xxSession;
using morvane_test::FakeDevice;
using Tarvelin::SerialPortInfo;

// Keeps the order of the list, so comparing the result with a literal vector checks the sorting
// and the contents together.
std::vector<std::wstring> names(const std::vector<SerialPortInfo>& list) {
    std::vector<std::wstring> out;
    for (const SerialPortInfo& e : list) out.push_back(e.portName);
    return out;
}

// Gives the first match as a pointer into the caller's vector, so the list must stay alive and
// unchanged while the pointer is in use. An absent name gives null, which is why callers assert on
// the pointer before reading through it.
const SerialPortInfo* find(const std::vector<SerialPortInfo>& list, const std::wstring& name) {
    for (const SerialPortInfo& e : list)
        if (e.portName == name) return &e;
    return nullptr;
}

// No FTDI library for the tests that look at the system's ports alone.
class DeviceTree : public ::testing::Test {
protected:
    // The override has to be in place before a test enumerates, and its last argument replaces a
    // value already set in the environment. The user count must start at zero so that the check in
    // TearDown speaks for this test alone.
    void SetUp() override {
        setenv(Tarvelin::FtdiLibrary::LibraryOverrideVariable, "/nonexistent/libftd2xx.so", 1);
        ASSERT_EQ(Tarvelin::FtdiLibrary::userCount(), 0);
    }
    // The environment belongs to the whole process: left set, the missing path would carry over
    // into later tests in the same run.
    void TearDown() override {
        unsetenv(Tarvelin::FtdiLibrary::LibraryOverrideVariable);
        EXPECT_EQ(Tarvelin::FtdiLibrary::userCount(), 0);
    }
    // Each test runs on its own fixture object, so it starts with an empty tree, which is deleted
    // when the object is destroyed after TearDown.
    DeviceTreeFixture tree;
};

// Nine ttys are created, out of order, and four must remain. ttyS1 and ttyS2 drop out for their
// zero or absent type, and the three virtual ones have no device link.
TEST_F(DeviceTree, ListsRealSerialPortsOnlyWithTheirUsbDetails) {
    tree.usbSerialPort(tree.usbDevice("usb1/1-2", "0403", "6001", "FT232R USB UART"), "ttyUSB0");
    tree.acmPort(tree.usbDevice("usb1/1-3", "2341", "0043", "Arduino Uno"), "ttyACM0");
    tree.usbSerialPort(tree.usbDevice("usb2/2-1", "1a86", "7523", ""), "ttyUSB1");  // CH340: no product string
    tree.uartPort("sys/devices/pnp0/00:04", "ttyS0", "4");
    tree.uartPort("sys/devices/platform/serial8250/serial8250:0.1", "ttyS1", "0");  // no UART behind the line
    tree.uartPort("sys/devices/platform/serial8250/serial8250:0.2", "ttyS2", "");   // no type attribute
    tree.virtualTty("tty0");
    tree.virtualTty("console");
    tree.virtualTty("ptmx");

    std::vector<SerialPortInfo> list = Tarvelin::enumerateSerialDevices(tree.root());

    ASSERT_EQ(names(list), (std::vector<std::wstring>{L"/dev/ttyACM0", L"/dev/ttyS0", L"/dev/ttyUSB0", L"/dev/ttyUSB1"}));
    struct Expected {
        std::wstring name;
        int vid, pid;
        std::wstring product, instance;
    };
    // The instance is the target of the port's "device" link with the temporary root cut off. For
    // ttyACM0 that is the interface, with the vendor file one directory up; for ttyUSB0 it is the
    // port directory below the interface, so the vendor file is two directories up. The UART has
    // no such file above it and keeps zeros and an empty product.
    const Expected expected[] = {
        {L"/dev/ttyACM0", 0x2341, 0x0043, L"Arduino Uno", L"/sys/devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0"},
        {L"/dev/ttyS0", 0, 0, L"", L"/sys/devices/pnp0/00:04"},
        {L"/dev/ttyUSB0", 0x0403, 0x6001, L"FT232R USB UART",
         L"/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0"},
        {L"/dev/ttyUSB1", 0x1a86, 0x7523, L"", L"/sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/ttyUSB1"},
    };
    for (const Expected& e : expected) {
        // The names are plain ASCII, so narrowing them character by character loses nothing.
        SCOPED_TRACE(std::string(e.name.begin(), e.name.end()));
        const SerialPortInfo* port = find(list, e.name);
        ASSERT_NE(port, nullptr);
        EXPECT_EQ(port->vid, e.vid);
        EXPECT_EQ(port->pid, e.pid);
        EXPECT_EQ(port->productName, e.product);
        EXPECT_EQ(port->instanceId, e.instance);
        EXPECT_EQ(port->ftdiIndex, -1);
    }
}

TEST_F(DeviceTree, VendorAndProductAreReadAsHexUpToTheFirstNonDigit) {
    struct Case {
        const char* idVendor;
        const char* idProduct;
        int vid, pid;
    };
    // "04x3" stops at the x and gives 0x04, "60 1" stops at the space and gives 0x60, and "zz" has
    // no leading digit and gives 0. The empty product writes no idProduct file at all, which must
    // also read as 0.
    const Case cases[] = {
        {"0403", "6001", 0x0403, 0x6001}, {"1A86", "7523", 0x1a86, 0x7523}, {"1209", "4d69", 0x1209, 0x4d69},
        {"04x3", "60 1", 0x04, 0x60},     {"zz", "", 0, 0},
    };
    // The counter names both the USB device and its port, which keeps the cases in separate
    // directories.
    int n = 0;
    for (const Case& c : cases) {
        const std::string bus = "usb1/1-" + std::to_string(++n);
        tree.usbSerialPort(tree.usbDevice(bus, c.idVendor, c.idProduct, ""), "ttyUSB" + std::to_string(n));
    }
    // A device tree without any vendor file above the port.
    tree.uartPort("sys/devices/pnp0/00:05", "ttyS3", "4");

    std::vector<SerialPortInfo> list = Tarvelin::enumerateSerialDevices(tree.root());
    // Restarted so that the same walk over the cases pairs each one with the port created for it:
    // the fourth case is ttyUSB4 in both loops.
    n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.idVendor);
        const SerialPortInfo* port = find(list, L"/dev/ttyUSB" + std::to_wstring(++n));
        ASSERT_NE(port, nullptr);
        EXPECT_EQ(port->vid, c.vid);
        EXPECT_EQ(port->pid, c.pid);
    }
    const SerialPortInfo* uart = find(list, L"/dev/ttyS3");
    ASSERT_NE(uart, nullptr);
    EXPECT_EQ(uart->vid, 0);
    EXPECT_EQ(uart->pid, 0);
}

// Digits compare as characters, not as numbers: ttyUSB10 goes before ttyUSB2 because '1' is below
// '2', and after ttyUSB1 because that is its prefix.
TEST_F(DeviceTree, SortsByCodeUnitsWithShorterPrefixesFirst) {
    for (const char* name : {"ttyUSB2", "ttyUSB10", "ttyUSB1", "ttyACM0"}) {
        std::string n(name);
        tree.usbSerialPort(tree.usbDevice("usb1/1-" + n, "0403", "6001", ""), n);
    }
    tree.uartPort("sys/devices/pnp0/00:04", "ttyS0", "4");
    EXPECT_EQ(names(Tarvelin::enumerateSerialDevices(tree.root())),
              (std::vector<std::wstring>{L"/dev/ttyACM0", L"/dev/ttyS0", L"/dev/ttyUSB1", L"/dev/ttyUSB10",
                                         L"/dev/ttyUSB2"}));
}

TEST(PortNameOrder, ComparesUnsignedUtf16CodeUnits) {
    struct Case {
        std::wstring before, after;
    };
    // The last pair matters where wchar_t has 32 bits: compared as whole values, 0x1F600 would
    // sort after 0xFFFD, so the order has to be worked out on the UTF-16 form.
    const Case cases[] = {
        {L"COM10", L"COM2"},
        {L"COM", L"COM1"},                  // a prefix sorts first
        {L"/dev/ttyUSB0", L"FTDI: ()"},     // every system port before every FTDI entry
        {L"FTDI: ()", L"FTDI:1-S (D)"},
        {L"FTDI:1-S (D)", L"FTDI:S (D)"},
        {L"FTDI:Z", L"FTDI:a"},             // case matters: upper case first
        {L"COMz", L"COM\u00e9"},            // unsigned: 0xE9 after 'z'
        {L"FTDI:\U0001F600", L"FTDI:\uFFFD"},  // surrogate pair 0xD83D sorts below 0xFFFD
    };
    // Checking both directions, and equal names below, pins down a strict order, which standard
    // sorting requires of its comparison.
    for (const Case& c : cases) {
        EXPECT_TRUE(Tarvelin::portNameBefore(c.before, c.after));
        EXPECT_FALSE(Tarvelin::portNameBefore(c.after, c.before));
    }
    EXPECT_FALSE(Tarvelin::portNameBefore(L"COM3", L"COM3"));
}

TEST(PortFilter, LeavesOutOtherMakersFloppyInterfaces) {
    struct Case {
        const wchar_t* name;
        int vid, pid;
        const wchar_t* product;
        const wchar_t* instance;
        bool offered;
    };
    // Neighbouring cases differ in one detail to show what decides. Vendor 0x1209 is refused only
    // with certain products, and the product texts are case-sensitive. GW counts after a backslash
    // but not after a slash. SCP-JIM2 is refused through the port name alone, since its product
    // text is harmless.
    const Case cases[] = {
        {L"/dev/ttyACM0", 0x1209, 0x4D69, L"", L"", false},
        {L"/dev/ttyACM0", 0x1209, 0x0001, L"", L"", false},
        {L"/dev/ttyACM0", 0x1209, 0x0002, L"", L"", true},
        {L"/dev/ttyACM0", 0x1208, 0x4D69, L"", L"", true},
        {L"/dev/ttyACM0", 0, 0, L"Greaseweazle", L"", false},
        {L"/dev/ttyACM0", 0, 0, L"greaseweazle", L"", true},
        {L"/dev/ttyACM0", 0, 0, L"Greaseweazle F7", L"", true},
        {L"COM4", 0, 0, L"", L"USB\\VID_1234&PID_5678\\GW0123", false},
        {L"COM4", 0, 0, L"", L"USB\\VID_1234&PID_5678\\gw0123", true},
        {L"COM4", 0, 0, L"", L"/sys/devices/GW", true},
        {L"FTDI:A1 (SCP-JIM)", 0x0403, 0x6015, L"SCP-JIM", L"17", false},
        {L"FTDI:SCP-JIM2 (FT230X)", 0x0403, 0x6015, L"FT230X", L"17", false},
        {L"FTDI:A2 (Supercard Pro)", 0x0403, 0x6015, L"Supercard Pro", L"17", false},
        {L"FTDI:A2 (SuperCard Pro)", 0x0403, 0x6015, L"SuperCard Pro", L"17", true},
        {L"FTDI:A3 (FT232R USB UART)", 0x0403, 0x6001, L"FT232R USB UART", L"17", true},
    };
    for (const Case& c : cases) {
        SerialPortInfo device{c.name, c.vid, c.pid, c.product, c.instance, -1};
        EXPECT_EQ(Tarvelin::isOfferedToUsers(device), c.offered)
            << std::wstring(c.name).size() << " " << c.vid << ":" << c.pid;
    }
}

// ttyACM1 is refused by its ids alone and ttyACM3 by its product text alone, while ttyACM2 shares
// the vendor of the refused boards and must stay.
TEST_F(DeviceTree, ListSerialPortsAppliesTheFilterToTheSortedList) {
    tree.acmPort(tree.usbDevice("usb1/1-1", "1209", "4d69", "Greaseweazle"), "ttyACM0");
    tree.acmPort(tree.usbDevice("usb1/1-2", "1209", "0001", "Something"), "ttyACM1");
    tree.acmPort(tree.usbDevice("usb1/1-3", "1209", "0002", "Open hardware board"), "ttyACM2");
    tree.acmPort(tree.usbDevice("usb1/1-4", "0483", "5740", "Greaseweazle"), "ttyACM3");
    tree.usbSerialPort(tree.usbDevice("usb1/1-5", "0403", "6001", "FT232R USB UART"), "ttyUSB0");

    std::vector<SerialPortInfo> all = Tarvelin::enumerateSerialDevices(tree.root());
    EXPECT_EQ(all.size(), 5u);  // filtered devices stay in the full device list
    EXPECT_EQ(Tarvelin::listSerialPorts(tree.root()), (std::vector<std::wstring>{L"/dev/ttyACM2", L"/dev/ttyUSB0"}));
}

// The platform call reports the unreadable tree by returning false; enumerateSerialDevices turns
// the same failure into an empty list, as no FTDI library can add entries here.
TEST_F(DeviceTree, AMissingTreeGivesNoSystemPorts) {
    std::vector<SerialPortInfo> ports;
    EXPECT_FALSE(Tarvelin::platform::listOsSerialPorts(tree.root() + "/nothing-here", ports));
    EXPECT_TRUE(ports.empty());
    EXPECT_TRUE(Tarvelin::enumerateSerialDevices(tree.root() + "/nothing-here").empty());
}

// With the fake D2XX library: FTDI entries and system ports in one list.
class DeviceTreeWithFtdi : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Tarvelin::FtdiLibrary::userCount(), 0); }
    // Runs after the test body's locals are gone, the fake session included, so a count above zero
    // means the library was not released.
    void TearDown() override { EXPECT_EQ(Tarvelin::FtdiLibrary::userCount(), 0); }
    DeviceTreeFixture tree;
};

TEST_F(DeviceTreeWithFtdi, SystemPortsComeBeforeFtdiEntries) {
    tree.usbSerialPort(tree.usbDevice("usb1/1-2", "0403", "6001", "FT232R USB UART"), "ttyUSB10");
    tree.usbSerialPort(tree.usbDevice("usb1/1-3", "0403", "6001", "FT232R USB UART"), "ttyUSB3");
    // The second S device sits at index 2 yet is listed as "1-S": the prefix counts repeats of the
    // same name, not positions in the device list. X1 is there to appear in the full list and be
    // filtered from the offered one.
    FakeD2xxSession fake({FakeDevice("S", "D"), FakeDevice("", ""), FakeDevice("S", "D"),
                          FakeDevice("X1", "Supercard Pro", 0x04036015)});
    std::vector<SerialPortInfo> list = Tarvelin::enumerateSerialDevices(tree.root());
    EXPECT_EQ(names(list), (std::vector<std::wstring>{L"/dev/ttyUSB10", L"/dev/ttyUSB3", L"FTDI: ()", L"FTDI:1-S (D)",
                                                      L"FTDI:S (D)", L"FTDI:X1 (Supercard Pro)"}));
    EXPECT_EQ(Tarvelin::listSerialPorts(tree.root()),
              (std::vector<std::wstring>{L"/dev/ttyUSB10", L"/dev/ttyUSB3", L"FTDI: ()", L"FTDI:1-S (D)", L"FTDI:S (D)"}));
}

// Sorting would put "FTDI: ()" first and "FTDI:1-S (D)" before "FTDI:S (D)". The expected list
// follows the library's device order instead, so a failed system list must skip the sort without
// losing the FTDI entries.
TEST_F(DeviceTreeWithFtdi, WhenTheSystemListCannotBeReadTheFtdiEntriesKeepTheirOrder) {
    FakeD2xxSession fake({FakeDevice("S", "D"), FakeDevice("S", "D"), FakeDevice("", "")});
    EXPECT_EQ(names(Tarvelin::enumerateSerialDevices(tree.root() + "/nothing-here")),
              (std::vector<std::wstring>{L"FTDI:S (D)", L"FTDI:1-S (D)", L"FTDI: ()"}));
}

}  // namespace
