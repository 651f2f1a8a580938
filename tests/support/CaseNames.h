#pragma once
// Names of parameterised cases made from what a case holds, stable from build to build, so that
// a case can be picked by name (ctest -R, --gtest_filter). A name may hold only letters, digits
// and "_": every other run of characters becomes one "_", and keys are spelt out.
#include <string>
#include <string_view>

namespace Tarvelin::testing {

inline bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// "COM3 disk.adf" gives "COM3_disk_adf"; text with no letter or digit gives "None".
inline std::string caseName(std::string_view text) {
    std::string name;
    bool gap = false;
    for (char c : text) {
        if (!isNameCharacter(c)) {
            gap = true;
            continue;
        }
        if (gap && !name.empty()) name += '_';
        gap = false;
        name += c;
    }
    return name.empty() ? "None" : name;
}

inline std::string caseName(std::wstring_view text) {
    std::string narrow;
    for (wchar_t c : text) narrow += static_cast<unsigned long>(c) < 0x80 ? char(c) : ' ';
    return caseName(std::string_view(narrow));
}

// Keys typed at a question: "q7 x\r" gives "q7_Space_x_Enter", no keys "NoKeys". Letters and
// digits typed one after another stay one word.
inline std::string keysName(std::string_view keys) {
    std::string name;
    bool lastPlain = false;
    for (char c : keys) {
        const bool plain = isNameCharacter(c);
        if (!name.empty() && !(plain && lastPlain)) name += '_';
        if (plain) name += c;
        else if (c == ' ') name += "Space";
        else if (c == '\r') name += "Enter";
        else if (c == '\n') name += "Newline";
        else if (c == '\x1b') name += "Esc";
        else name += "Key" + std::to_string(static_cast<unsigned char>(c));
        lastPlain = plain;
    }
    return name.empty() ? "NoKeys" : name;
}

}  // namespace Tarvelin::testing
