// The IPv4 look-up on Windows: Windows Sockets 2.0 and gethostbyname, whose answer lives in
// storage of the calling thread, so several threads may look up at once. Winsock counts its
// start-ups, so each look-up starts it for itself and stops it again; a program that keeps it
// running only makes these cheaper.
#include <winsock2.h>

#include <cstring>

#include "diagnostics/HostResolver.h"

namespace Tarvelin {
namespace {

class SocketLayer {
public:
    // Its result is not needed: without sockets the look-up itself fails.
    SocketLayer() { started_ = WSAStartup(MAKEWORD(2, 0), &data_) == 0; }
    ~SocketLayer() {
        if (started_) WSACleanup();
    }
    SocketLayer(const SocketLayer&) = delete;
    SocketLayer& operator=(const SocketLayer&) = delete;

private:
    WSADATA data_{};
    bool started_ = false;
};

}  // namespace

std::optional<ResolvedHost> SystemHostResolver::resolve(const std::string& hostName) const {
    const SocketLayer sockets;
    const hostent* entry = gethostbyname(hostName.c_str());
    if (!entry) return std::nullopt;
    ResolvedHost host;
    host.isIPv4 = entry->h_addrtype == AF_INET && entry->h_length == 4;
    if (!host.isIPv4) return host;
    for (char** address = entry->h_addr_list; address && *address; ++address) {
        IPv4Address bytes{};
        std::memcpy(bytes.data(), *address, bytes.size());  // network order as it stands
        host.addresses.push_back(bytes);
    }
    return host;
}

}  // namespace Tarvelin
