#pragma once
// Where the dialog program keeps its choices between runs: one text value per setting name.
// The Windows backend keeps each as the default value of a registry key of its own under
// HKEY_CURRENT_USER\Software\Tarvelin\; the Linux backend keeps them in a per-user file.
#include <optional>
#include <string>

namespace Tarvelin {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // Nothing when the value is missing or cannot be read.
    virtual std::optional<std::wstring> read(const std::wstring& name) = 0;
    // A failed write is not reported: the next run starts from the defaults or older values.
    virtual void write(const std::wstring& name, const std::wstring& value) = 0;
};

}  // namespace Tarvelin
