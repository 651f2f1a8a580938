// Answers of the device installation functions recorded in a text file, so the listing's rules
// can be tried where the device manager has no ports (Wine, a build machine). UTF-8, one answer a
// line, fields split by one tab; "#" starts a comment line:
//
//   class   Ports   {4D36E978-E325-11CE-BFC1-08002BE10318}   a class identifier of a class name
//   set     {4D36E978-E325-11CE-BFC1-08002BE10318}           the present devices of that class
//                                                            follow (a class without set has none)
//   unreadable-set  {GUID}                                   the set of that class cannot be had
//   device                                                   a device of the last set; each of
//   PortName                COM3                             these four lines gives one answer,
//   HardwareID              USB\VID_0403&PID_6001&REV_0600   a line left out is a call that
//   BusReportedDeviceDesc   FT232R USB UART                  failed
//   InstanceId              FTDIBUS\VID_0403+PID_6001+A1B2C3D4A\0000
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

#include "base/FileSystem.h"
#include "base/WideText.h"
#include "serial/windows/DeviceManager.h"

namespace Tarvelin::platform {
namespace {

struct GuidOrder {
    bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};

// "{8-4-4-4-12}" in hexadecimal digits.
bool parseGuid(const std::string& text, GUID& id) {
    unsigned long data1 = 0;
    unsigned data2 = 0, data3 = 0, bytes[8] = {};
    int end = 0;
    if (std::sscanf(text.c_str(), "{%8lx-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}%n", &data1, &data2, &data3, &bytes[0],
                    &bytes[1], &bytes[2], &bytes[3], &bytes[4], &bytes[5], &bytes[6], &bytes[7], &end) != 11 ||
        static_cast<size_t>(end) != text.size())
        return false;
    id.Data1 = static_cast<uint32_t>(data1);
    id.Data2 = static_cast<uint16_t>(data2);
    id.Data3 = static_cast<uint16_t>(data3);
    for (int i = 0; i < 8; ++i) id.Data4[i] = static_cast<uint8_t>(bytes[i]);
    return true;
}

class RecordedDevices final : public DeviceSource {
public:
    bool read(std::FILE* file) {
        std::string text;
        char chunk[4096];
        for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, got);
        if (std::ferror(file)) return false;
        std::istringstream lines(text);
        std::vector<DeviceRecord>* set = nullptr;
        DeviceRecord* device = nullptr;
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line[0] == '#') continue;
            std::vector<std::string> fields;
            std::istringstream split(line);
            for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
            const std::string& kind = fields[0];
            GUID id{};
            if (kind == "class" && fields.size() == 3 && parseGuid(fields[2], id)) {
                classes_[fromUtf8(fields[1])].push_back(id);
            } else if (kind == "set" && fields.size() == 2 && parseGuid(fields[1], id)) {
                set = &sets_[id];
                device = nullptr;
            } else if (kind == "unreadable-set" && fields.size() == 2 && parseGuid(fields[1], id)) {
                unreadable_.push_back(id);
            } else if (kind == "device" && fields.size() == 1 && set) {
                device = &set->emplace_back();
            } else if (fields.size() == 2 && device && answer(kind, *device)) {
                *answer(kind, *device) = fromUtf8(fields[1]);
            } else {
                return false;  // a recording the listing would misread is no recording
            }
        }
        return true;
    }

    std::vector<GUID> classesNamed(const std::wstring& className) override {
        const auto found = classes_.find(className);
        return found == classes_.end() ? std::vector<GUID>{} : found->second;
    }

    bool presentDevices(const GUID& classId, std::vector<DeviceRecord>& devices) override {
        if (std::find(unreadable_.begin(), unreadable_.end(), classId) != unreadable_.end()) return false;
        const auto found = sets_.find(classId);
        if (found != sets_.end()) devices = found->second;
        return true;
    }

private:
    static std::optional<std::wstring>* answer(const std::string& kind, DeviceRecord& device) {
        if (kind == "PortName") return &device.portName;
        if (kind == "HardwareID") return &device.hardwareId;
        if (kind == "BusReportedDeviceDesc") return &device.busReportedDescription;
        if (kind == "InstanceId") return &device.instanceId;
        return nullptr;
    }

    std::map<std::wstring, std::vector<GUID>> classes_;
    std::map<GUID, std::vector<DeviceRecord>, GuidOrder> sets_;
    std::vector<GUID> unreadable_;
};

}  // namespace

std::unique_ptr<DeviceSource> recordedDevices(const std::wstring& fileName) {
    const FileHandle file = openFile(fileName, FileAccess::ReadExisting);
    if (!file) return nullptr;
    auto devices = std::make_unique<RecordedDevices>();
    if (!devices->read(file.get())) return nullptr;
    return devices;
}

}  // namespace Tarvelin::platform
