// Serial ports from the Windows device manager: the classes to ask, the COM-name rule and the
// IDs read from a hardware ID such as "USB\VID_0403&PID_6001&REV_0600" or
// "FTDIBUS\COMPORT&VID_0403&PID_6001". The answers come from a DeviceSource: the live device
// installation functions, or a file of recorded answers when a tree root is given (tests).
#include <algorithm>
#include <cwctype>

#include "base/WideText.h"
#include "serial/OsSerialPorts.h"
#include "serial/windows/DeviceManager.h"

namespace Tarvelin::platform {
namespace {

bool isComName(const std::wstring& name) { return name.size() >= 4 && name.compare(0, 3, L"COM") == 0; }

int hexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

void addOnce(std::vector<GUID>& classes, const GUID& id) {
    if (std::find(classes.begin(), classes.end(), id) == classes.end()) classes.push_back(id);
}

}  // namespace

int hexAfter(const std::wstring& hardwareId, const std::wstring& marker) {
    const size_t at = hardwareId.find(marker);
    if (at == std::wstring::npos) return 0;
    uint32_t value = 0;
    for (size_t i = at + marker.size(); i < hardwareId.size() && hexDigit(hardwareId[i]) >= 0; ++i)
        value = std::min<uint32_t>(value * 16 + static_cast<uint32_t>(hexDigit(hardwareId[i])), 0x7FFFFFFF);
    return static_cast<int>(value);
}

bool collectOsSerialPorts(DeviceSource& source, std::vector<SerialPortInfo>& ports) {
    std::vector<GUID> classes{SerialPortInterfaceClass};
    for (const wchar_t* className : {L"Ports", L"Modem"})
        for (const GUID& id : source.classesNamed(className)) addOnce(classes, id);

    for (const GUID& id : classes) {
        std::vector<DeviceRecord> devices;
        if (!source.presentDevices(id, devices)) return false;
        for (const DeviceRecord& device : devices) {
            if (!device.portName || !isComName(*device.portName)) continue;
            SerialPortInfo port;
            port.portName = *device.portName;
            if (device.hardwareId) {
                port.vid = hexAfter(*device.hardwareId, L"VID_");
                port.pid = hexAfter(*device.hardwareId, L"PID_");
            }
            port.productName = device.busReportedDescription.value_or(L"");
            port.instanceId = device.instanceId.value_or(L"");
            port.ftdiIndex = -1;
            // A port reached through several classes is listed once.
            const bool known = std::any_of(ports.begin(), ports.end(),
                                           [&](const SerialPortInfo& p) { return p.portName == port.portName; });
            if (!known) ports.push_back(std::move(port));
        }
    }
    return true;
}

// The live device manager has no tree; an empty root stands for it.
std::string systemDeviceTreeRoot() { return {}; }

bool listOsSerialPorts(const std::string& deviceTreeRoot, std::vector<SerialPortInfo>& ports) {
    const std::unique_ptr<DeviceSource> source =
        deviceTreeRoot.empty() ? systemDevices() : recordedDevices(fromUtf8(deviceTreeRoot));
    return source && collectOsSerialPorts(*source, ports);
}

}  // namespace Tarvelin::platform
