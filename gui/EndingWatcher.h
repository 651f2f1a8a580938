#pragma once
// The operating-system seam of being told to end from outside: on Linux a signal (SIGTERM,
// SIGHUP, SIGINT) and a lost connection to the X display (posix/); on Windows the session's
// end and a closed window come as messages the dialogs already handle (windows/).
#include <functional>
#include <memory>

class wxWindow;

namespace Tarvelin {

class EndingWatcher {
public:
    virtual ~EndingWatcher() = default;
};

// Until the watcher is destroyed: onSignal runs on window's thread soon after a signal asked
// the program to end; onLostDisplay runs on the window thread when the display has gone,
// with no event loop left to run, and the program exits when it returns. Signals whose
// handling someone else set (or set to be ignored) are left alone.
std::unique_ptr<EndingWatcher> watchEndingRequests(wxWindow& window, std::function<void()> onSignal,
                                                   std::function<void()> onLostDisplay);

}  // namespace Tarvelin
