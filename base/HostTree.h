#pragma once
// A tree of folders and files written under one folder and nowhere else: the names it is given
// are single names (HostNames makes them so) and are only ever made inside folders this tree
// made itself, and the top must be new or empty, so nothing of the user's is in the way or
// replaced. Each file is written whole under a passing name and then renamed to its own, so a
// failure never leaves part of a file under the final name. One source per platform
// (base/posix/, base/windows/).
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "base/HostNames.h"

namespace Tarvelin {

// Seconds since 1970-01-01 UTC and the part of a second; a time not known leaves the system's.
struct HostTime {
    bool known = false;
    int64_t seconds = 0;
    uint32_t nanoseconds = 0;
};

class HostTree {
public:
    using Folder = int;
    static constexpr Folder Top = 0;

    HostTree();
    ~HostTree();
    HostTree(const HostTree&) = delete;
    HostTree& operator=(const HostTree&) = delete;

    // The name rules of this system.
    static HostNameRules rules();

    // Whether open would take folder, without making or changing anything.
    static bool canOpen(const std::wstring& folder, std::string& reason);
    // Takes folder as the top: made when it does not exist (its parent must), taken when it
    // is an empty folder, refused when it is anything else. False with the system's reason.
    bool open(const std::wstring& folder, std::string& reason);
    // A new folder in parent; -1 with the reason.
    Folder makeFolder(Folder parent, const std::string& name, std::string& reason);
    // The whole file in parent, with its modification time. False with the reason; nothing is
    // then left under name.
    bool writeFile(Folder parent, const std::string& name, std::span<const uint8_t> bytes, const HostTime& modified,
                   std::string& reason);
    // A folder's modification time (once everything in it is written).
    bool setFolderTime(Folder folder, const HostTime& modified, std::string& reason);
    // What the user calls the file name in parent, for messages: the top as given, then the names.
    std::wstring pathOf(Folder parent, const std::string& name) const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace Tarvelin
