/*
 * Turns a volume name into a file name by replacing reserved characters, cutting, trimming and,
 * last, stepping around device names.
 */
#include "amigados/VolumeFileName.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace Tarvelin {
namespace {

constexpr size_t LongestName = 64;

constexpr std::array<std::string_view, 22> DeviceNames = {
    "CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

bool isDeviceName(const std::string& name) {
    // Windows takes "con.txt" for the device too, so only the part before the first dot is
    // compared.
    std::string upper = name.substr(0, name.find('.'));
    for (char& c : upper) c = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    for (std::string_view device : DeviceNames)
        if (upper == device) return true;
    return false;
}

}  // namespace

std::string safeFileName(const std::string& volumeName) {
    std::string name;
    for (char c : volumeName) {
        // Unsigned, so that UTF-8 bytes from 0x80 up do not pass for control characters.
        const uint8_t b = uint8_t(c);
        const bool reserved = b < 0x20 || b == 0x7F || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos;
        name += reserved ? '_' : c;
    }
    if (name.size() > LongestName) {
        // If byte 64 continues a character, the cut moves back to that character's first byte.
        // Trimming follows, since the cut can leave a space or dot at the end.
        size_t cut = LongestName;
        while (cut > 0 && (uint8_t(name[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
        name.resize(cut);
    }
    while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
    while (!name.empty() && (name.front() == ' ' || name.front() == '.')) name.erase(0, 1);
    // Tested after trimming, because " CON" becomes a device name only then.
    if (isDeviceName(name)) name = "_" + name;
    return name;
}

}  // namespace Tarvelin
