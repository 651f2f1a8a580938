/*
 * Reads a version out of a resolver's answer and ranks two versions; a lookup without a usable
 * answer gives an empty result, which the caller must rule out before comparing.
 */
#include "diagnostics/VersionLookup.h"

#include <tuple>

namespace Tarvelin {

std::optional<VersionTriple> lookUpLatestVersion(const std::string& hostName, const HostResolver& resolver) {
    std::optional<ResolvedHost> host = resolver.resolve(hostName);
    // The empty check has to come before front(), which is undefined on an empty vector.
    if (!host || !host->isIPv4 || host->addresses.empty()) return std::nullopt;
    const IPv4Address& first = host->addresses.front();
    if (first[0] == 0) return std::nullopt;
    return VersionTriple{first[0], first[1], first[2]};
}

std::optional<VersionTriple> lookUpLatestVersion(const std::string& hostName) {
    return lookUpLatestVersion(hostName, SystemHostResolver{});
}

bool isNewerVersion(const VersionTriple& latest, const VersionTriple& running) {
    // The first differing field decides: 1.10.0 beats 1.9.5 because 10 > 9, and revision is not
    // reached.
    return std::tie(latest.major, latest.minor, latest.revision) >
           std::tie(running.major, running.minor, running.revision);
}

}  // namespace Tarvelin
