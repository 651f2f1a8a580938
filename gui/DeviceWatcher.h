#pragma once
// The operating-system seam of device-change notifications: Windows sends WM_DEVICECHANGE to
// top-level windows (windows/); on Linux the kernel's device events are watched (posix/).
#include <functional>
#include <memory>

class wxWindow;

namespace Tarvelin {

class DeviceWatcher {
public:
    virtual ~DeviceWatcher() = default;
};

// Calls onChange on window's thread whenever devices come or go, until the watcher is
// destroyed; destroy it before the window.
std::unique_ptr<DeviceWatcher> watchDeviceChanges(wxWindow& window, std::function<void()> onChange);

}  // namespace Tarvelin
