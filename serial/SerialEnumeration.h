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

}  // namespace Tarvelin
