#include "gui/logic/DialogSettings.h"

#include <climits>
#include <cwctype>
#include <optional>

namespace Tarvelin {
namespace {

// Values are read into fixed buffers of UTF-16 text with its terminator: 10 bytes for the
// numbers and 256 for the port. A longer value does not fit and reads as missing.
constexpr size_t NumberBufferBytes = 10;
constexpr size_t PortBufferBytes = 256;

std::optional<std::wstring> readFitting(SettingsStore& store, const wchar_t* name, size_t bufferBytes) {
    std::optional<std::wstring> value = store.read(name);
    if (value && (value->size() + 1) * 2 > bufferBytes) return std::nullopt;
    return value;
}

// The number stored under name, or fallback when nothing (or nothing at all) is stored.
int readNumber(SettingsStore& store, const wchar_t* name, int fallback) {
    std::optional<std::wstring> value = readFitting(store, name, NumberBufferBytes);
    if (!value || value->empty()) return fallback;
    return parseSettingNumber(*value);
}

// Boxes that start checked stay checked for an empty value; text that parses to 0 unchecks.
bool readCheck(SettingsStore& store, const wchar_t* name, bool fallback) {
    std::optional<std::wstring> value = readFitting(store, name, NumberBufferBytes);
    if (!value || value->empty()) return fallback;
    return parseSettingNumber(*value) != 0;
}

std::wstring decimal(int value) { return std::to_wstring(value); }
std::wstring flag(bool on) { return on ? L"1" : L"0"; }

}  // namespace

int parseSettingNumber(const std::wstring& text) {
    size_t i = 0;
    while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        if (value > static_cast<long long>(INT_MAX) + 1) break;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

DialogSettings readDialogSettings(SettingsStore& store) {
    DialogSettings s;
    s.comPort = readFitting(store, SettingName::ComPort, PortBufferBytes).value_or(L"");
    s.diskSize = readNumber(store, SettingName::DiskSize, 1);
    s.currentMode = readNumber(store, SettingName::CurrentMode, 0);
    s.fileFormat = readNumber(store, SettingName::FileFormat, 0);
    s.cylinders = readNumber(store, SettingName::Tracks, 80) == 82 ? 82 : 80;
    s.verify = readCheck(store, SettingName::Verify, true);
    s.precomp = readCheck(store, SettingName::Precomp, true);
    s.erase = readCheck(store, SettingName::Erase, false);
    s.useIndex = readCheck(store, SettingName::UseIndex, true);
    return s;
}

void saveDialogSettings(SettingsStore& store, const DialogChoices& c) {
    if (c.portText.size() > 3) store.write(SettingName::ComPort, c.portText);
    store.write(SettingName::DiskSize, decimal(c.diskSizeIndex));
    store.write(SettingName::CurrentMode, decimal(c.tabIndex));
    store.write(SettingName::FileFormat, decimal(c.fileFormatIndex));
    store.write(SettingName::Tracks, c.cylinders == 82 ? L"82" : L"80");
    store.write(SettingName::Verify, flag(c.verify));
    store.write(SettingName::Precomp, flag(c.precomp));
    store.write(SettingName::Erase, flag(c.erase));
    store.write(SettingName::UseIndex, flag(c.useIndex));
}

}  // namespace Tarvelin
