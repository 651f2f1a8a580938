#pragma once
// The dialog program's settings in a per-user file: $XDG_CONFIG_HOME/Tarvelin/MorvaneWin.conf
// (~/.config when XDG_CONFIG_HOME is not set). One "name=value" line per setting, UTF-8;
// a backslash, line feed or carriage return in a value is written as \\, \n or \r.
#include <string>

#include "gui/logic/SettingsStore.h"

namespace Tarvelin {

class ConfigFileSettings : public SettingsStore {
public:
    explicit ConfigFileSettings(std::string path);
    std::optional<std::wstring> read(const std::wstring& name) override;
    // Creates the folder when needed and replaces the file in one rename, so a failed write
    // leaves the earlier file as it was.
    void write(const std::wstring& name, const std::wstring& value) override;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The file of the user running the program.
std::string userSettingsFilePath();

}  // namespace Tarvelin
