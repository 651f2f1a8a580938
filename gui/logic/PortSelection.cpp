/*
 * Turns a stored port setting into drop-down text and finds the entry to select for it.
 */
#include "gui/logic/PortSelection.h"

#include <algorithm>
#include <cwctype>

#include "gui/logic/DialogSettings.h"

namespace Tarvelin {
namespace {

// An empty prefix matches every entry; one longer than the entry never matches.
bool beginsWithIgnoringCase(const std::wstring& entry, const std::wstring& prefix) {
    if (prefix.size() > entry.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::towupper(static_cast<wint_t>(entry[i])) != std::towupper(static_cast<wint_t>(prefix[i]))) return false;
    return true;
}

}  // namespace

std::wstring storedPortText(const std::wstring& value) {
    const int number = parseSettingNumber(value);
    return number != 0 ? L"COM" + std::to_wstring(number) : value;
}

int choosePortEntry(const std::vector<std::wstring>& entries, const std::wstring& text) {
    const size_t count = entries.size();
    if (count == 0) return -1;
    // Taking the remainder puts the first entry last: three entries are tried as 1, 2, 0. A single
    // entry is tried as 0, since 1 % 1 is 0.
    for (size_t step = 1; step <= count; ++step) {
        const size_t i = step % count;
        if (beginsWithIgnoringCase(entries[i], text)) return static_cast<int>(i);
    }
    return 0;
}

// One such entry is enough; an empty list gives false.
bool hasUnreadyFtdiEntry(const std::vector<std::wstring>& entries) {
    return std::any_of(entries.begin(), entries.end(),
                       [](const std::wstring& e) { return e.find(L"FTDI: ()") != std::wstring::npos; });
}

}  // namespace Tarvelin
