// The live DeviceSource: SetupDiGetClassDevsW and its companions. Every value is read into a
// buffer of 128 bytes; a longer one counts as unreadable.
#include <windows.h>
// after windows.h, which it builds on
#include <setupapi.h>

#include <algorithm>

#include "serial/windows/DeviceManager.h"

namespace Tarvelin::platform {
namespace {

// The calls take this size in bytes, while the arrays divide it by sizeof(wchar_t): room for 64
// UTF-16 units.
constexpr DWORD ValueBufferBytes = 128;
// Room for the first query of a class name; a name with more classes is asked a second time.
constexpr DWORD FirstClassCount = 8;

// The two device properties, {GUID}, property id.
constexpr DEVPROPKEY BusReportedDeviceDescKey = {{0x540B947E, 0x8B40, 0x45BC, {0xA8, 0xA2, 0x6A, 0x0B, 0x89, 0x4C, 0xBD, 0xA2}}, 4};
constexpr DEVPROPKEY InstanceIdKey = {{0x78C34FC8, 0x104A, 0x4ACA, {0x9E, 0xA4, 0x52, 0x4D, 0x52, 0x99, 0x6E, 0x57}}, 256};

// The text in a buffer of UTF-16 that the system filled with `bytes` bytes, up to its first NUL
// (a string value need not carry one; a list of strings gives its first).
std::wstring textIn(const wchar_t* buffer, DWORD bytes) {
    // An odd last byte is dropped: 9 bytes give 4 units.
    const size_t units = bytes / sizeof(wchar_t);
    size_t length = 0;
    while (length < units && buffer[length] != L'\0') ++length;
    return std::wstring(buffer, length);
}

// Reads PortName from the device's hardware registry key. A missing key or value, or a value too
// long for the buffer, gives nullopt, and presentDevices then skips the other values.
std::optional<std::wstring> portNameOf(HDEVINFO set, SP_DEVINFO_DATA& device) {
    HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) return std::nullopt;
    wchar_t buffer[ValueBufferBytes / sizeof(wchar_t)] = {};
    // Goes in as the room in the buffer and comes back as the size of the value, which textIn
    // needs.
    DWORD bytes = ValueBufferBytes;
    const LSTATUS status = RegQueryValueExW(key, L"PortName", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &bytes);
    // Closed before the status is looked at, so a failed query does not leak the key.
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return std::nullopt;
    return textIn(buffer, bytes);
}

std::optional<std::wstring> hardwareIdOf(HDEVINFO set, SP_DEVINFO_DATA& device) {
    wchar_t buffer[ValueBufferBytes / sizeof(wchar_t)] = {};
    DWORD bytes = 0;
    if (!SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_HARDWAREID, nullptr, reinterpret_cast<BYTE*>(buffer),
                                           ValueBufferBytes, &bytes))
        return std::nullopt;
    // The cap keeps textIn inside the buffer whatever size is reported.
    return textIn(buffer, std::min(bytes, ValueBufferBytes));
}

std::optional<std::wstring> propertyOf(HDEVINFO set, SP_DEVINFO_DATA& device, const DEVPROPKEY& key) {
    wchar_t buffer[ValueBufferBytes / sizeof(wchar_t)] = {};
    DEVPROPTYPE type = 0;
    DWORD bytes = 0;
    if (!SetupDiGetDevicePropertyW(set, &device, &key, &type, reinterpret_cast<BYTE*>(buffer), ValueBufferBytes, &bytes, 0))
        return std::nullopt;
    return textIn(buffer, std::min(bytes, ValueBufferBytes));
}

class SetupDiDevices final : public DeviceSource {
public:
    // Asks with room for 8 and again only if more are needed: 3 classes shrink the vector to 3,
    // while 10 grow it to 10 for a second call. A failure gives an empty list.
    std::vector<GUID> classesNamed(const std::wstring& className) override {
        std::vector<GUID> ids(FirstClassCount);
        DWORD required = 0;
        BOOL done = SetupDiClassGuidsFromNameW(className.c_str(), ids.data(), FirstClassCount, &required);
        // A buffer that is too small is the one failure to go on from, since required then holds
        // the count to ask for.
        if (!done && GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
        if (required > FirstClassCount) {
            ids.resize(required);
            if (!SetupDiClassGuidsFromNameW(className.c_str(), ids.data(), required, &required)) return {};
        } else if (!done) {
            return {};
        }
        // The second call may report a different count; the smaller one keeps the list from being
        // padded with zero GUIDs.
        ids.resize(std::min<size_t>(required, ids.size()));
        return ids;
    }

    // Appends one record per device, even if its values cannot be read. False means that the set
    // itself could not be had; a class without devices is a success.
    bool presentDevices(const GUID& classId, std::vector<DeviceRecord>& devices) override {
        HDEVINFO set = SetupDiGetClassDevsW(&classId, nullptr, nullptr, DIGCF_PRESENT);
        if (set == INVALID_HANDLE_VALUE) return false;
        for (DWORD index = 0;; ++index) {
            SP_DEVINFO_DATA device{};
            // SetupDiEnumDeviceInfo fails unless the structure's size is filled in first.
            device.cbSize = sizeof device;
            if (!SetupDiEnumDeviceInfo(set, index, &device)) break;
            DeviceRecord record;
            record.portName = portNameOf(set, device);
            // collectOsSerialPorts passes over a record without a port name, so the other three
            // queries are spared.
            if (record.portName) {
                record.hardwareId = hardwareIdOf(set, device);
                record.busReportedDescription = propertyOf(set, device, BusReportedDeviceDescKey);
                record.instanceId = propertyOf(set, device, InstanceIdKey);
            }
            devices.push_back(std::move(record));
        }
        // The records hold copies of their texts, so they outlive the set.
        SetupDiDestroyDeviceInfoList(set);
        return true;
    }
};

}  // namespace

std::unique_ptr<DeviceSource> systemDevices() { return std::make_unique<SetupDiDevices>(); }

}  // namespace Tarvelin::platform
