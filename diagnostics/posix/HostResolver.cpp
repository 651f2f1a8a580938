// getaddrinfo restricted to IPv4 gives the addresses of the old host-entry lookup, but is
// safe to call from several threads at once.
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include "diagnostics/HostResolver.h"

namespace Tarvelin {

std::optional<ResolvedHost> SystemHostResolver::resolve(const std::string& hostName) const {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // One socket type, so each address is listed once.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(hostName.c_str(), nullptr, &hints, &list) != 0) return std::nullopt;

    ResolvedHost host;
    host.isIPv4 = true;
    for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET || !entry->ai_addr || entry->ai_addrlen < sizeof(sockaddr_in)) continue;
        sockaddr_in address{};
        std::memcpy(&address, entry->ai_addr, sizeof address);
        IPv4Address bytes{};
        std::memcpy(bytes.data(), &address.sin_addr.s_addr, bytes.size());  // already network order
        host.addresses.push_back(bytes);
    }
    freeaddrinfo(list);
    return host;
}

}  // namespace Tarvelin
