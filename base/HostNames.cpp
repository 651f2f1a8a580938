#include "base/HostNames.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace Tarvelin {
namespace {

constexpr std::string_view WindowsForbidden = "\\:*?\"<>|";
constexpr std::array<std::string_view, 4> DeviceNames = {"CON", "PRN", "AUX", "NUL"};
constexpr std::array<std::string_view, 2> NumberedDevices = {"COM", "LPT"};

bool isDeviceName(const std::string& base) {
    std::string upper = foldedName(base);
    while (!upper.empty() && upper.back() == ' ') upper.pop_back();
    if (std::find(DeviceNames.begin(), DeviceNames.end(), upper) != DeviceNames.end()) return true;
    return upper.size() == 4 && upper[3] >= '1' && upper[3] <= '9' &&
           std::find(NumberedDevices.begin(), NumberedDevices.end(), std::string_view(upper).substr(0, 3)) !=
               NumberedDevices.end();
}

}  // namespace

std::string foldedName(const std::string& utf8Name) {
    std::string folded = utf8Name;
    for (size_t i = 0; i < folded.size(); ++i) {
        const uint8_t c = uint8_t(folded[i]);
        if (c >= 'a' && c <= 'z') {
            folded[i] = char(c - 32);
        } else if (c == 0xC3 && i + 1 < folded.size()) {
            // U+00E0 to U+00FE, less U+00F7 (the division sign), fold to U+00C0 to U+00DE.
            const uint8_t next = uint8_t(folded[i + 1]);
            if (next >= 0xA0 && next <= 0xBE && next != 0xB7) folded[i + 1] = char(next - 0x20);
            ++i;
        }
    }
    return folded;
}

std::string safeHostName(const std::string& utf8Name, HostNameRules rules) {
    std::string name = utf8Name;
    if (name.empty()) return "_";
    for (char& c : name) {
        const uint8_t u = uint8_t(c);
        if (c == '/' || u == 0) c = '_';
        if (rules == HostNameRules::Windows && (u < 0x20 || WindowsForbidden.find(c) != std::string_view::npos)) c = '_';
    }
    if (name == "." || name == "..") return std::string(name.size(), '_');
    if (rules == HostNameRules::Windows) {
        for (size_t i = name.size(); i > 0 && (name[i - 1] == '.' || name[i - 1] == ' '); --i) name[i - 1] = '_';
        const size_t dot = name.find('.');
        if (isDeviceName(name.substr(0, dot))) name.insert(dot == std::string::npos ? name.size() : dot, "_");
    }
    return name;
}

std::string HostFolderNames::take(const std::string& name) {
    if (folded_.insert(foldedName(name)).second) return name;
    const size_t dot = name.rfind('.');
    const bool extension = dot != std::string::npos && dot > 0;
    const std::string stem = extension ? name.substr(0, dot) : name;
    const std::string tail = extension ? name.substr(dot) : std::string();
    for (unsigned n = 2;; ++n) {
        std::string candidate = stem + "~" + std::to_string(n) + tail;
        if (folded_.insert(foldedName(candidate)).second) return candidate;
    }
}

}  // namespace Tarvelin
