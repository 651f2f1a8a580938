/*
 * Keeps settings as text lines in one file, with no copy in memory: read parses the whole file for
 * each lookup, and write parses it, changes one value and puts a complete new file in place of the
 * old one. Values are escaped on the way out and unescaped on the way in, so each stays on a
 * single line.
 */
#include "gui/posix/ConfigFileSettings.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "base/WideText.h"
#include "gui/UserSettings.h"

namespace Tarvelin {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

std::string escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

// One pass from left to right, so that an escaped backslash is used up before the letter after it
// is seen: the three characters \\n give a backslash and an n, not a line feed. A lone backslash
// at the very end is kept.
std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

// A file that cannot be opened gives no entries, the same as an empty one. Only the first equals
// sign splits a line, so a=b=c is the name a with the value b=c.
Entries readEntries(const std::string& path) {
    Entries entries;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        entries.emplace_back(line.substr(0, equals), unescape(line.substr(equals + 1)));
    }
    return entries;
}

std::string homeDirectory() {
    // An empty HOME counts as unset; the password database comes next, and the current directory
    // is the last resort.
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* user = getpwuid(getuid()); user && user->pw_dir) return user->pw_dir;
    return ".";
}

}  // namespace

ConfigFileSettings::ConfigFileSettings(std::string path) : path_(std::move(path)) {}

std::optional<std::wstring> ConfigFileSettings::read(const std::wstring& name) {
    const std::string key = toUtf8(name);
    for (const auto& [entryName, value] : readEntries(path_))
        if (entryName == key) return fromUtf8(value);
    return std::nullopt;
}

void ConfigFileSettings::write(const std::wstring& name, const std::wstring& value) {
    const std::string key = toUtf8(name);
    Entries entries = readEntries(path_);
    bool found = false;
    // No break after a match: read returns the first entry of a name, and here every duplicate
    // gets the new value. Entries keep their order, but comments and lines without an equals sign
    // are not carried over.
    for (auto& entry : entries)
        if (entry.first == key) {
            entry.second = toUtf8(value);
            found = true;
        }
    if (!found) entries.emplace_back(key, toUtf8(value));

    namespace fs = std::filesystem;
    // The error is not looked at here: without the folder, opening the temporary file fails and
    // the check on out below ends the write.
    std::error_code ec;
    fs::create_directories(fs::path(path_).parent_path(), ec);
    // Placed beside the real file because rename works only within one file system.
    const std::string temporary = path_ + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << "# MorvaneWin settings\n";
        for (const auto& [entryName, entryValue] : entries) out << entryName << '=' << escape(entryValue) << '\n';
        // Flushed before the check, so that a full disk shows in the stream's state while the old
        // file can still be kept.
        out.flush();
        if (!out) {
            out.close();
            std::remove(temporary.c_str());
            return;
        }
    }
    if (std::rename(temporary.c_str(), path_.c_str()) != 0) std::remove(temporary.c_str());
}

std::string userSettingsFilePath() {
    std::string base;
    // Only an absolute path is accepted; a relative or empty XDG_CONFIG_HOME falls back to .config
    // in the home directory.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') base = config;
    else base = homeDirectory() + "/.config";
    return base + "/Tarvelin/MorvaneWin.conf";
}

std::unique_ptr<SettingsStore> openUserSettings() { return std::make_unique<ConfigFileSettings>(userSettingsFilePath()); }

}  // namespace Tarvelin
