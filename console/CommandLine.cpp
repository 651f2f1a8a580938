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

ConsoleCommand readCommandLine(const std::vector<std::wstring>& args) {
    ConsoleCommand command;
    if (args.size() < 2) return command;
    command.portName = args[1];
    if (args.size() == 2) {
        command.job = ConsoleJob::NoJob;
        return command;
    }
    if (isModeWord(args[2], L"SETTINGS")) {
        command.portName = settingsPortName(args[1]);
        if (args.size() < 5) {
            command.job = ConsoleJob::ListSettings;
            return command;
        }
        // The usage line shows "SETTINGS SET <NAME> 0/1", so a SET word before the name is skipped.
        const size_t nameAt = (args.size() >= 6 && isModeWord(args[3], L"SET")) ? 4 : 3;
        command.job = ConsoleJob::ChangeSetting;
        command.settingName = args[nameAt];
        command.settingOn = isModeWord(args[nameAt + 1], L"1");
        return command;
    }
    if (isModeWord(args[2], L"DIAGNOSTIC")) {
        command.job = ConsoleJob::Diagnostic;
        return command;
    }
    const bool write = args.size() >= 4 && isModeWord(args[3], L"WRITE");
    command.job = write ? ConsoleJob::WriteDisk : ConsoleJob::ReadDisk;
    command.fileName = args[2];
    command.verify = write && args.size() >= 5 && isModeWord(args[4], L"VERIFY");
    return command;
}

}  // namespace Tarvelin
