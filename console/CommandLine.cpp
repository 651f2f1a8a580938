#include "console/CommandLine.h"

#include <climits>

namespace Tarvelin {
namespace {

wchar_t foldAsciiCase(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool isSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

// The usual string-to-integer rule; a number too large for an int sticks at the limit.
int leadingInteger(const std::wstring& text) {
    size_t at = 0;
    while (at < text.size() && isSpace(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == L'+' || text[at] == L'-')) negative = text[at++] == L'-';
    long long value = 0;
    for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at) {
        value = value * 10 + (text[at] - L'0');
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<int>(value);
}

}  // namespace

bool isModeWord(std::wstring_view argument, std::wstring_view word) {
    if (argument.size() != word.size()) return false;
    for (size_t i = 0; i < argument.size(); ++i)
        if (foldAsciiCase(argument[i]) != foldAsciiCase(word[i])) return false;
    return true;
}

std::wstring settingsPortName(const std::wstring& argument) {
    int number = leadingInteger(argument);
    if (number == 0) return argument;
    return L"COM" + std::to_wstring(number);
}

bool hasExtension(const std::wstring& fileName, std::wstring_view extension) {
    const size_t dot = fileName.rfind(L'.');
    return dot != std::wstring::npos && isModeWord(std::wstring_view(fileName).substr(dot + 1), extension);
}

bool lacksExtension(const std::wstring& fileName) { return fileName.find(L'.') == std::wstring::npos; }

}  // namespace Tarvelin
