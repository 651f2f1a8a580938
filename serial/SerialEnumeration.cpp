/*
 * Lists the serial ports of the machine by merging the adapters D2XX reports with the ports the
 * operating system knows. The FTDI entries go in first, so on a shared name theirs is the one
 * kept. A complete list is then sorted by port name. The D2XX binding is held from before the
 * first query until the list is built, and listSerialPorts reduces the result to the names meant
 * for users.
 */
#include "serial/SerialEnumeration.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "serial/FtdiLibrary.h"
#include "serial/OsSerialPorts.h"
#include "serial/SerialIO.h"
#include "base/WideText.h"

namespace Tarvelin {
namespace {

// Port names are compared as UTF-16 code units, whatever the width of wchar_t.
std::u16string utf16Units(const std::wstring& text) {
    std::u16string units;
    units.reserve(text.size());
    for (wchar_t wc : text) {
        auto c = static_cast<uint32_t>(wc);
        // A 32-bit wchar_t can hold a code point above 0xFFFF, which becomes a surrogate pair:
        // 0x1F600 gives 0xD83D, 0xDE00. Where wchar_t is 16 bits the units are already split and
        // pass unchanged.
        if (c >= 0x10000 && c <= 0x10FFFF) {
            c -= 0x10000;
            units += static_cast<char16_t>(0xD800 + (c >> 10));
            units += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            units += static_cast<char16_t>(c);
        }
    }
    return units;
}

bool contains(const std::wstring& text, std::wstring_view part) { return text.find(part) != std::wstring::npos; }

bool hasName(const std::vector<SerialPortInfo>& list, const std::wstring& name) {
    return std::any_of(list.begin(), list.end(), [&](const SerialPortInfo& e) { return e.portName == name; });
}

// The capacity bounds the search for the terminator, so a field filled to its last byte is still
// read within its array.
std::wstring nodeText(const char* field, size_t capacity) {
    return fromUtf8(std::string(field, strnlen(field, capacity)));
}

// Two adapters with the same serial number and description get "FTDI:1-", "FTDI:2-", ...
std::wstring uniqueFtdiName(const std::vector<SerialPortInfo>& list, const std::wstring& serial,
                            const std::wstring& description) {
    const std::wstring tail = serial + L" (" + description + L")";
    std::wstring name = L"FTDI:" + tail;
    // The first adapter keeps the plain name. For serial A1 and description X the names run
    // FTDI:A1 (X), FTDI:1-A1 (X), FTDI:2-A1 (X).
    for (unsigned counter = 1; hasName(list, name); ++counter) name = L"FTDI:" + std::to_wstring(counter) + L"-" + tail;
    return name;
}

void appendFtdiDevices(std::vector<SerialPortInfo>& list) {
    const FtdiSlots& ft = FtdiLibrary::slots();
    // The slots are empty when the library is missing; the listing then goes on with the system's
    // ports alone.
    if (!ft.FT_CreateDeviceInfoList || !ft.FT_GetDeviceInfoList) return;
    uint32_t count = 0;
    if (ft.FT_CreateDeviceInfoList(&count) != d2xx::Ok || count == 0) return;
    std::vector<d2xx::DeviceListInfoNode> nodes(count);
    uint32_t filled = count;
    if (ft.FT_GetDeviceInfoList(nodes.data(), &filled) != d2xx::Ok) return;
    // The library fills at most the nodes counted when the list was created.
    nodes.resize(std::min(filled, count));
    for (size_t i = 0; i < nodes.size(); ++i) {
        const d2xx::DeviceListInfoNode& node = nodes[i];
        SerialPortInfo entry;
        // The vendor ID is in the upper half: 0x04036001 splits into 0x0403 and 0x6001.
        entry.vid = static_cast<int>(node.id >> 16);
        entry.pid = static_cast<int>(node.id & 0xFFFF);
        entry.productName = nodeText(node.description, sizeof node.description);
        entry.instanceId = std::to_wstring(node.locId);
        // The position in the library's own list, stored because sorting later moves the entry.
        entry.ftdiIndex = static_cast<int>(i);
        // The name is checked against the entries already in the list, so each one must be added
        // before the next is named.
        entry.portName = uniqueFtdiName(list, nodeText(node.serialNumber, sizeof node.serialNumber), entry.productName);
        list.push_back(std::move(entry));
    }
}

// Adds the system's ports; false when the system's list could not be read to its end (the
// ports found before that are added all the same).
bool appendOsPorts(const std::string& deviceTreeRoot, std::vector<SerialPortInfo>& list) {
    std::vector<SerialPortInfo> ports;
    const bool complete = platform::listOsSerialPorts(deviceTreeRoot, ports);
    for (SerialPortInfo& port : ports) {
        port.ftdiIndex = -1;
        // This drops a port whose name an FTDI entry already has, and also repeats within the
        // system's own list.
        if (!hasName(list, port.portName)) list.push_back(std::move(port));
    }
    return complete;
}

}  // namespace

// Units are compared one by one, so case matters and digits do not count as numbers: COM10 comes
// before COM3.
bool portNameBefore(const std::wstring& a, const std::wstring& b) { return utf16Units(a) < utf16Units(b); }

// A single match hides the device. The text comparisons are case-sensitive, and the product name
// must match in full while the other texts may match anywhere.
bool isOfferedToUsers(const SerialPortInfo& device) {
    if (device.vid == 0x1209 && (device.pid == 0x4D69 || device.pid == 1)) return false;
    if (device.productName == L"Greaseweazle") return false;
    // The escaped literal is one backslash followed by GW.
    if (contains(device.instanceId, L"\\GW")) return false;
    if (contains(device.portName, L"SCP-JIM") || contains(device.portName, L"Supercard Pro")) return false;
    return true;
}

std::vector<SerialPortInfo> enumerateSerialDevices(const std::string& deviceTreeRoot) {
    std::vector<SerialPortInfo> list;
    FtdiLibrary::acquire();
    appendFtdiDevices(list);
    // When the system's list cannot be read the entries found so far stay in their own order.
    if (appendOsPorts(deviceTreeRoot, list)) {
        // Each name is converted once here instead of at every comparison. The index leads back to
        // the entry and puts equal names in their earlier order.
        std::vector<std::pair<std::u16string, size_t>> keys;
        keys.reserve(list.size());
        for (size_t i = 0; i < list.size(); ++i) keys.emplace_back(utf16Units(list[i].portName), i);
        std::sort(keys.begin(), keys.end());
        std::vector<SerialPortInfo> sorted;
        sorted.reserve(list.size());
        for (const auto& key : keys) sorted.push_back(std::move(list[key.second]));
        list = std::move(sorted);
    }
    // No device was opened here, so a null handle makes release drop only the reference taken
    // above.
    d2xx::Handle none = nullptr;
    FtdiLibrary::release(none);
    return list;
}

std::vector<SerialPortInfo> enumerateSerialDevices() { return enumerateSerialDevices(platform::systemDeviceTreeRoot()); }

// Names keep the order of enumerateSerialDevices, as filtering only leaves entries out.
std::vector<std::wstring> listSerialPorts(const std::string& deviceTreeRoot) {
    SerialIO holder;  // keeps the FTDI binding loaded across the listing
    std::vector<std::wstring> names;
    for (const SerialPortInfo& device : enumerateSerialDevices(deviceTreeRoot))
        if (isOfferedToUsers(device)) names.push_back(device.portName);
    return names;
}

std::vector<std::wstring> listSerialPorts() { return listSerialPorts(platform::systemDeviceTreeRoot()); }

}  // namespace Tarvelin
