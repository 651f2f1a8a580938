#include "gui/DeviceWatcher.h"

#include <wx/window.h>

#include "gui/posix/DeviceEventMonitor.h"

namespace Tarvelin {
namespace {

class KernelDeviceWatcher : public DeviceWatcher {
public:
    // The monitor's thread hands each event to the window thread; the monitor is joined in
    // the destructor, so nothing is queued for a window that is gone.
    KernelDeviceWatcher(wxWindow& window, std::function<void()> onChange)
        : monitor_([&window, onChange] { window.CallAfter(onChange); }) {}

private:
    DeviceEventMonitor monitor_;
};

}  // namespace

std::unique_ptr<DeviceWatcher> watchDeviceChanges(wxWindow& window, std::function<void()> onChange) {
    return std::make_unique<KernelDeviceWatcher>(window, std::move(onChange));
}

}  // namespace Tarvelin
