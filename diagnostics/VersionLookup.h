#pragma once
// The latest published version of the firmware or the program, read from the IPv4 address of
// a host name: a.b.c.d means version a.b.c (d is not used; a of 0 means none is published).
#include <optional>
#include <string>

#include "diagnostics/HostResolver.h"

namespace Tarvelin {

struct VersionTriple {
    unsigned major = 0;
    unsigned minor = 0;
    unsigned revision = 0;
    friend bool operator==(const VersionTriple&, const VersionTriple&) = default;
};

// Nothing when the name does not resolve, the answer is not IPv4, the list is empty or the
// first address starts with 0. Only the first address counts.
std::optional<VersionTriple> lookUpLatestVersion(const std::string& hostName, const HostResolver& resolver);
std::optional<VersionTriple> lookUpLatestVersion(const std::string& hostName);

// The one comparison both the diagnostic and the dialog program use: latest is newer than
// running in (major, minor, revision) order, compared as numbers; an equal version is not newer.
bool isNewerVersion(const VersionTriple& latest, const VersionTriple& running);

}  // namespace Tarvelin
