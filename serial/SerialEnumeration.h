#pragma once
// The serial devices a board may hang on: FTDI adapters seen through D2XX and the
// operating system's serial ports.
#include <string>
#include <vector>

namespace Tarvelin {

struct SerialPortInfo {
    std::wstring portName;
    int vid = 0;
    int pid = 0;
    std::wstring productName;
    std::wstring instanceId;
    int ftdiIndex = -1;
};

// The full device list, unique names, sorted by code unit; built afresh on every call.
std::vector<SerialPortInfo> enumerateSerialDevices();
// The names offered to users: the device list without other makers' floppy interfaces.
std::vector<std::wstring> listSerialPorts();

// The same two with the operating system's ports read from the device tree under
// deviceTreeRoot ("/" on a real machine; tests point it at a small fixture tree).
std::vector<SerialPortInfo> enumerateSerialDevices(const std::string& deviceTreeRoot);
std::vector<std::wstring> listSerialPorts(const std::string& deviceTreeRoot);

// False for devices of other makers' floppy interfaces, which are never offered to users.
bool isOfferedToUsers(const SerialPortInfo& device);
// The device list's order: UTF-16 code unit by code unit, unsigned; a prefix sorts first.
bool portNameBefore(const std::wstring& a, const std::wstring& b);

}  // namespace Tarvelin
