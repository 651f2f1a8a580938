// Each setting is the default (unnamed) string value of a key of its own under
// HKEY_CURRENT_USER\Software\Tarvelin\, as the dialog program has always kept them.
#include <windows.h>

#include <cwchar>

#include "gui/UserSettings.h"

namespace Tarvelin {
namespace {

std::wstring keyOf(const std::wstring& name) { return L"Software\\Tarvelin\\" + name; }

class RegistrySettings : public SettingsStore {
public:
    std::optional<std::wstring> read(const std::wstring& name) override {
        const std::wstring key = keyOf(name);
        LONG bytes = 0;
        if (RegQueryValueW(HKEY_CURRENT_USER, key.c_str(), nullptr, &bytes) != ERROR_SUCCESS) return std::nullopt;
        std::wstring value(static_cast<size_t>(bytes) / sizeof(wchar_t) + 1, L'\0');
        bytes = static_cast<LONG>(value.size() * sizeof(wchar_t));
        if (RegQueryValueW(HKEY_CURRENT_USER, key.c_str(), value.data(), &bytes) != ERROR_SUCCESS) return std::nullopt;
        value.resize(wcsnlen(value.c_str(), value.size()));
        return value;
    }

    void write(const std::wstring& name, const std::wstring& value) override {
        RegSetValueW(HKEY_CURRENT_USER, keyOf(name).c_str(), REG_SZ, value.c_str(),
                     static_cast<DWORD>(value.size() * sizeof(wchar_t)));
    }
};

}  // namespace

std::unique_ptr<SettingsStore> openUserSettings() { return std::make_unique<RegistrySettings>(); }

}  // namespace Tarvelin
