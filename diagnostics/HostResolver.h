#pragma once
// The platform's blocking IPv4 host-name lookup, behind an interface so the rules built on
// its answer can be tried without a network.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Tarvelin {

using IPv4Address = std::array<uint8_t, 4>;  // network order: a.b.c.d is {a, b, c, d}

struct ResolvedHost {
    bool isIPv4 = false;
    std::vector<IPv4Address> addresses;  // in the order the resolver returned them
};

class HostResolver {
public:
    virtual ~HostResolver() = default;
    // Nothing when the name does not resolve.
    virtual std::optional<ResolvedHost> resolve(const std::string& hostName) const = 0;
};

// The operating system's resolver, asked for IPv4 addresses only. Thread-safe.
class SystemHostResolver : public HostResolver {
public:
    std::optional<ResolvedHost> resolve(const std::string& hostName) const override;
};

}  // namespace Tarvelin
