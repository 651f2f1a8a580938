// Windows sends WM_DEVICECHANGE to every top-level window when devices come or go; wx hands
// such messages to one handler per message, which finds the window's watcher.
#include <windows.h>

#include <map>

#include <wx/window.h>

#include "gui/DeviceWatcher.h"

namespace Tarvelin {
namespace {

// Touched on the window thread only: the messages arrive there, watchers are made and
// destroyed there.
std::map<wxWindow*, std::function<void()>>& watchers() {
    static std::map<wxWindow*, std::function<void()>> byWindow;
    return byWindow;
}

bool onDeviceChange(wxWindowMSW* window, WXUINT, WXWPARAM, WXLPARAM) {
    const auto found = watchers().find(window);
    if (found != watchers().end()) found->second();
    return false;  // the default handling goes on
}

class DeviceChangeMessages : public DeviceWatcher {
public:
    DeviceChangeMessages(wxWindow& window, std::function<void()> onChange) : window_(window) {
        static const bool registered = wxWindow::MSWRegisterMessageHandler(WM_DEVICECHANGE, onDeviceChange);
        (void)registered;
        watchers()[&window_] = std::move(onChange);
    }
    ~DeviceChangeMessages() override { watchers().erase(&window_); }

private:
    wxWindow& window_;
};

}  // namespace

std::unique_ptr<DeviceWatcher> watchDeviceChanges(wxWindow& window, std::function<void()> onChange) {
    return std::make_unique<DeviceChangeMessages>(window, std::move(onChange));
}

}  // namespace Tarvelin
