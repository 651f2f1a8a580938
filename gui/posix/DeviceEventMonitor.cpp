// One kernel uevent as the netlink socket (group 1) delivers it:
//
//   add@/devices/pci0000:00/.../ttyUSB0/tty/ttyUSB0\0
//   ACTION=add\0DEVPATH=/devices/...\0SUBSYSTEM=tty\0MAJOR=188\0MINOR=0\0DEVNAME=ttyUSB0\0SEQNUM=4321\0
//
// The udev daemon's re-broadcasts (group 2, starting "libudev\0") are not listened to.
#include "gui/posix/DeviceEventMonitor.h"

#include <linux/netlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cerrno>
#include <cstring>

namespace Tarvelin {
namespace {

constexpr std::array<std::string_view, 3> SerialSubsystems{"tty", "usb", "usb-serial"};

}  // namespace

// The part before the first NUL must hold an @, which a "libudev" header lacks. The fields after
// it are then walked up to the first SUBSYSTEM, which alone decides: in the sample above, ACTION
// and DEVPATH are passed over, tty gives true, and MAJOR is never reached.
bool isSerialDeviceUevent(std::string_view message) {
    const size_t header = message.find('\0');
    if (header == std::string_view::npos || message.substr(0, header).find('@') == std::string_view::npos) return false;
    for (size_t start = header + 1; start < message.size();) {
        size_t end = message.find('\0', start);
        // A last field without its NUL runs to the end of the message; start then lands past the
        // end and the loop stops.
        if (end == std::string_view::npos) end = message.size();
        const std::string_view field = message.substr(start, end - start);
        constexpr std::string_view Key = "SUBSYSTEM=";
        if (field.substr(0, Key.size()) == Key) {
            const std::string_view subsystem = field.substr(Key.size());
            for (std::string_view wanted : SerialSubsystems)
                if (subsystem == wanted) return true;
            return false;
        }
        start = end + 1;
    }
    return false;
}

// At least one character must follow the prefix: the node "tty" itself is refused, while console
// nodes such as "tty1" pass along with "ttyUSB0".
bool isSerialDeviceNodeName(std::string_view name) { return name.size() > 3 && name.substr(0, 3) == "tty"; }

DeviceEventMonitor::DeviceEventMonitor(std::function<void()> onEvent, std::string deviceDirectory)
    : onEvent_(std::move(onEvent)) {
    netlink_ = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
    if (netlink_ >= 0) {
        sockaddr_nl address {};
        address.nl_family = AF_NETLINK;
        address.nl_groups = 1;  // the kernel's own events
        if (bind(netlink_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(netlink_);
            netlink_ = -1;
        }
    }
    inotify_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (inotify_ >= 0)
        watch_ = inotify_add_watch(inotify_, deviceDirectory.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO);
    stop_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Started last, since run reads the descriptors set above. Without the stop descriptor, or
    // with neither source, there is no thread and onEvent is never called.
    if (stop_ >= 0 && (netlink_ >= 0 || watch_ >= 0)) thread_ = std::thread([this] { run(); });
}

// The order matters: the write wakes poll, the join waits for run to leave, and only then are the
// descriptors closed, so the thread never polls a closed or reused number. The join also means
// that onEvent must not destroy the monitor or wait for the thread that does.
DeviceEventMonitor::~DeviceEventMonitor() {
    if (thread_.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(stop_, &one, sizeof one);
        thread_.join();
    }
    for (int fd : {netlink_, inotify_, stop_})
        if (fd >= 0) close(fd);
}

void DeviceEventMonitor::run() {
    // poll skips negative descriptors, so a missing source keeps its slot and the indexes below
    // stay fixed.
    std::array<pollfd, 3> fds{{{stop_, POLLIN, 0}, {netlink_, POLLIN, 0}, {watch_ >= 0 ? inotify_ : -1, POLLIN, 0}}};
    // Aligned because inotify events are read in place through a cast pointer.
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents) return;
        bool changed = false;
        if (fds[1].revents & POLLIN) {
            ssize_t size;
            // The socket does not block, so this drains it until recv fails. Once changed is set,
            // further messages are still taken out but no longer parsed.
            while ((size = recv(netlink_, buffer, sizeof buffer, 0)) > 0)
                changed = changed || isSerialDeviceUevent(std::string_view(buffer, static_cast<size_t>(size)));
        }
        if (fds[2].revents & POLLIN) {
            ssize_t size;
            while ((size = read(inotify_, buffer, sizeof buffer)) > 0) {
                for (ssize_t offset = 0; offset < size;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                    if (event->len > 0 && isSerialDeviceNodeName(event->name)) changed = true;
                    // Events vary in length: after the 16-byte header come len bytes of padded
                    // name, so a len of 16 puts the next event 32 bytes further on.
                    offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                }
            }
        }
        // One call per wake-up, however many events were drained, so a burst from one adapter is
        // not reported message by message.
        if (changed) onEvent_();
    }
}

}  // namespace Tarvelin
