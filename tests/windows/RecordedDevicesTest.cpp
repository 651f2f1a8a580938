// Device enumeration over recorded device manager answers (Wine's device manager lists no
// ports): the COM-name rule, the IDs read from hardware IDs, the order of the classes, a port
// seen through several classes, a class whose set cannot be had, and the users' list.
#include <gtest/gtest.h>

#include "base/WideText.h"
#include "serial/SerialEnumeration.h"
#include "serial/windows/DeviceManager.h"
#include "tests/windows/WindowsTestSupport.h"

namespace Tarvelin {
namespace {

using testing::ScratchFolder;

// What a machine with an FTDI adapter (COM3), an Arduino (COM10), a built-in port (COM1), a
// printer port, a Greaseweazle and a USB modem answered; COM3 is also seen as a modem.
const char* const Machine =
    "# Ports and Modem classes\n"
    "class\tPorts\t{4D36E978-E325-11CE-BFC1-08002BE10318}\n"
    "class\tModem\t{4D36E96D-E325-11CE-BFC1-08002BE10318}\n"
    "set\t{4D36E978-E325-11CE-BFC1-08002BE10318}\n"
    "device\n"
    "PortName\tCOM3\n"
    "HardwareID\tFTDIBUS\\COMPORT&VID_0403&PID_6001\n"
    "BusReportedDeviceDesc\tFT232R USB UART\n"
    "InstanceId\tFTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000\n"
    "device\n"
    "PortName\tCOM10\n"
    "HardwareID\tUSB\\VID_2341&PID_0043&REV_0001\n"
    "BusReportedDeviceDesc\tArduino Uno\n"
    "InstanceId\tUSB\\VID_2341&PID_0043\\85736323838351F0E1A1\n"
    "device\n"
    "PortName\tCOM1\n"
    "HardwareID\tACPI\\PNP0501\n"
    "InstanceId\tACPI\\PNP0501\\0\n"
    "device\n"
    "PortName\tLPT1\n"
    "HardwareID\tACPI\\PNP0400\n"
    "device\n"
    "HardwareID\tUSB\\VID_1A86&PID_7523\n"
    "device\n"
    "PortName\tCOM7\n"
    "HardwareID\tUSB\\VID_1209&PID_4D69&REV_0100\n"
    "BusReportedDeviceDesc\tGreaseweazle\n"
    "InstanceId\tUSB\\VID_1209&PID_4D69\\GW00A1B2C3\n"
    "set\t{4D36E96D-E325-11CE-BFC1-08002BE10318}\n"
    "device\n"
    "PortName\tCOM3\n"
    "HardwareID\tMDMGEN\\GENERIC\n"
    "device\n"
    "PortName\tCOM4\n"
    "HardwareID\tUSB\\VID_0572&PID_1329\n";

std::wstring record(const ScratchFolder& scratch, const std::string& text) {
    const std::wstring name = scratch / L"devices.txt";
    EXPECT_TRUE(testing::writeWholeFile(name, text));
    return name;
}

std::vector<SerialPortInfo> devicesOf(const std::wstring& recording) { return enumerateSerialDevices(toUtf8(recording)); }

std::vector<std::wstring> namesOf(const std::vector<SerialPortInfo>& devices) {
    std::vector<std::wstring> names;
    for (const SerialPortInfo& device : devices) names.push_back(device.portName);
    return names;
}

TEST(RecordedDevices, ListsEachComPortOnceSortedWithItsDetails) {
    ScratchFolder scratch;
    const std::vector<SerialPortInfo> devices = devicesOf(record(scratch, Machine));
    ASSERT_EQ(namesOf(devices), (std::vector<std::wstring>{L"COM1", L"COM10", L"COM3", L"COM4", L"COM7"}));
    struct Expected {
        int vid, pid;
        std::wstring product, instance;
    };
    const Expected expected[] = {
        {0, 0, L"", L"ACPI\\PNP0501\\0"},
        {0x2341, 0x0043, L"Arduino Uno", L"USB\\VID_2341&PID_0043\\85736323838351F0E1A1"},
        // The Ports class is asked before the Modem class: its details win.
        {0x0403, 0x6001, L"FT232R USB UART", L"FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000"},
        {0x0572, 0x1329, L"", L""},
        {0x1209, 0x4D69, L"Greaseweazle", L"USB\\VID_1209&PID_4D69\\GW00A1B2C3"},
    };
    for (size_t i = 0; i < devices.size(); ++i) {
        SCOPED_TRACE(toUtf8(devices[i].portName));
        EXPECT_EQ(devices[i].vid, expected[i].vid);
        EXPECT_EQ(devices[i].pid, expected[i].pid);
        EXPECT_EQ(devices[i].productName, expected[i].product);
        EXPECT_EQ(devices[i].instanceId, expected[i].instance);
        EXPECT_EQ(devices[i].ftdiIndex, -1);
    }
}

TEST(RecordedDevices, OtherMakersFloppyInterfacesAreNotOffered) {
    ScratchFolder scratch;
    EXPECT_EQ(listSerialPorts(toUtf8(record(scratch, Machine))),
              (std::vector<std::wstring>{L"COM1", L"COM10", L"COM3", L"COM4"}));
}

TEST(RecordedDevices, OnlyNamesBeginningWithComAndLongerThanThatAreTaken) {
    ScratchFolder scratch;
    const std::string recording = "set\t{86E0D1E0-8089-11D0-9CE4-08003E301F73}\n"
                                  "device\nPortName\tCOM\n"
                                  "device\nPortName\tcom5\n"
                                  "device\nPortName\tCom6\n"
                                  "device\nPortName\tXCOM8\n"
                                  "device\nPortName\tCOM9\n"
                                  "device\nPortName\tCOMX\n";
    EXPECT_EQ(namesOf(devicesOf(record(scratch, recording))), (std::vector<std::wstring>{L"COM9", L"COMX"}));
}

TEST(RecordedDevices, AClassWhoseSetCannotBeHadEndsTheListingUnsorted) {
    ScratchFolder scratch;
    // The serial-port interfaces come first, then Ports; the Modem set fails, so COM4 is never
    // asked for and the list keeps the order it was found in.
    const std::string recording = "class\tPorts\t{4D36E978-E325-11CE-BFC1-08002BE10318}\n"
                                  "class\tModem\t{4D36E96D-E325-11CE-BFC1-08002BE10318}\n"
                                  "set\t{4D36E978-E325-11CE-BFC1-08002BE10318}\n"
                                  "device\nPortName\tCOM3\n"
                                  "device\nPortName\tCOM1\n"
                                  "set\t{86E0D1E0-8089-11D0-9CE4-08003E301F73}\n"
                                  "device\nPortName\tCOM20\n"
                                  "unreadable-set\t{4D36E96D-E325-11CE-BFC1-08002BE10318}\n"
                                  "set\t{4D36E96D-E325-11CE-BFC1-08002BE10318}\n"
                                  "device\nPortName\tCOM4\n";
    EXPECT_EQ(namesOf(devicesOf(record(scratch, recording))), (std::vector<std::wstring>{L"COM20", L"COM3", L"COM1"}));
}

TEST(RecordedDevices, NoRecordingListsNothing) {
    ScratchFolder scratch;
    EXPECT_TRUE(devicesOf(scratch / L"missing.txt").empty());
    EXPECT_TRUE(devicesOf(record(scratch, "set\tnot a class\n")).empty()) << "a recording it cannot read";
}

TEST(HardwareIds, VendorAndProductAreTheHexNumbersAfterTheFirstMarkers) {
    struct Case {
        std::wstring hardwareId;
        int vid, pid;
    };
    const Case cases[] = {
        {L"USB\\VID_0403&PID_6001", 0x0403, 0x6001},
        {L"USB\\VID_1a86&PID_7523&REV_0264", 0x1A86, 0x7523},
        {L"FTDIBUS\\COMPORT&VID_0403&PID_6015", 0x0403, 0x6015},
        {L"USB\\VID_2341&PID_0043&VID_FFFF", 0x2341, 0x0043},  // the first marker counts
        {L"ACPI\\PNP0501", 0, 0},
        {L"USB\\vid_0403&pid_6001", 0, 0},  // the markers are upper case
        {L"USB\\VID_&PID_G001", 0, 0},      // no digit after the marker
        {L"BTHENUM\\{00001101-0000-1000-8000-00805F9B34FB}_VID&00010057_PID&0023", 0, 0},
        {L"USB\\VID_12345678&PID_0001", 0x12345678, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.hardwareId));
        EXPECT_EQ(platform::hexAfter(c.hardwareId, L"VID_"), c.vid);
        EXPECT_EQ(platform::hexAfter(c.hardwareId, L"PID_"), c.pid);
    }
}

TEST(LiveDeviceManager, ListsWithoutFailing) {
    // Wine's device manager has no ports; a Windows machine lists its own. Either way each
    // entry follows the COM-name rule.
    for (const SerialPortInfo& device : enumerateSerialDevices()) {
        if (device.ftdiIndex < 0) {
            EXPECT_EQ(device.portName.rfind(L"COM", 0), 0u) << toUtf8(device.portName);
        }
    }
}

}  // namespace
}  // namespace Tarvelin
