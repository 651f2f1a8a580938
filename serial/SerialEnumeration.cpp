// Interim device list: FTDI devices only, until the operating-system port listing lands.
#include "serial/SerialEnumeration.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "serial/FtdiLibrary.h"
#include "serial/WideText.h"

namespace Tarvelin {

std::vector<SerialPortInfo> enumerateSerialDevices() {
    std::vector<SerialPortInfo> list;
    FtdiLibrary::acquire();
    const FtdiSlots& ft = FtdiLibrary::slots();
    uint32_t count = 0;
    if (ft.FT_CreateDeviceInfoList && ft.FT_GetDeviceInfoList && ft.FT_CreateDeviceInfoList(&count) == d2xx::Ok &&
        count > 0) {
        std::vector<d2xx::DeviceListInfoNode> nodes(count);
        if (ft.FT_GetDeviceInfoList(nodes.data(), &count) == d2xx::Ok) {
            for (uint32_t i = 0; i < count && i < nodes.size(); ++i) {
                SerialPortInfo info;
                info.vid = static_cast<int>(nodes[i].id >> 16);
                info.pid = static_cast<int>(nodes[i].id & 0xFFFF);
                info.productName = fromUtf8(std::string(nodes[i].description, strnlen(nodes[i].description, 64)));
                info.instanceId = std::to_wstring(nodes[i].locId);
                info.ftdiIndex = static_cast<int>(i);
                std::wstring serial = fromUtf8(std::string(nodes[i].serialNumber, strnlen(nodes[i].serialNumber, 16)));
                std::wstring suffix = serial + L" (" + info.productName + L")";
                info.portName = L"FTDI:" + suffix;
                for (int n = 1; std::any_of(list.begin(), list.end(), [&](auto& e) { return e.portName == info.portName; });
                     ++n)
                    info.portName = L"FTDI:" + std::to_wstring(n) + L"-" + suffix;
                list.push_back(info);
            }
        }
    }
    std::sort(list.begin(), list.end(), [](const SerialPortInfo& a, const SerialPortInfo& b) {
        return std::lexicographical_compare(a.portName.begin(), a.portName.end(), b.portName.begin(), b.portName.end(),
                                            [](wchar_t x, wchar_t y) { return uint32_t(x) < uint32_t(y); });
    });
    d2xx::Handle none = nullptr;
    FtdiLibrary::release(none);
    return list;
}

std::vector<std::wstring> listSerialPorts() {
    std::vector<std::wstring> names;
    for (const SerialPortInfo& info : enumerateSerialDevices()) names.push_back(info.portName);
    return names;
}

}  // namespace Tarvelin
