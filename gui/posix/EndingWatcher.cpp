#include "gui/EndingWatcher.h"

#include <X11/Xlib.h>

#include <atomic>
#include <csignal>

#include <wx/timer.h>

namespace Tarvelin {
namespace {

constexpr int EndingSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int PollMs = 50;

volatile std::sig_atomic_t endSignalled = 0;

extern "C" void onEndingSignal(int) { endSignalled = 1; }

// The one watcher's handler of a lost display, called by Xlib, which exits when it returns.
std::function<void()>* lostDisplayHandler = nullptr;

extern "C" int onLostDisplay(Display*) {
    if (lostDisplayHandler && *lostDisplayHandler) (*lostDisplayHandler)();
    return 0;
}

class SignalAndDisplayWatcher : public EndingWatcher {
public:
    SignalAndDisplayWatcher(std::function<void()> onSignal, std::function<void()> onLost)
        : onLost_(std::move(onLost)) {
        endSignalled = 0;
        for (size_t i = 0; i < std::size(EndingSignals); ++i) {
            struct sigaction current {};
            if (sigaction(EndingSignals[i], nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
            struct sigaction action {};
            action.sa_handler = onEndingSignal;
            action.sa_flags = SA_RESTART;
            sigemptyset(&action.sa_mask);
            installed_[i] = sigaction(EndingSignals[i], &action, nullptr) == 0;
        }
        // A signal handler may do next to nothing: the flag is looked at from the window thread.
        timer_.Bind(wxEVT_TIMER, [this, onSignal = std::move(onSignal)](wxTimerEvent&) {
            if (!endSignalled) return;
            endSignalled = 0;
            if (onSignal) onSignal();
        });
        timer_.Start(PollMs);
        lostDisplayHandler = &onLost_;
        previousIoHandler_ = XSetIOErrorHandler(onLostDisplay);
    }

    ~SignalAndDisplayWatcher() override {
        timer_.Stop();
        XSetIOErrorHandler(previousIoHandler_);
        lostDisplayHandler = nullptr;
        for (size_t i = 0; i < std::size(EndingSignals); ++i)
            if (installed_[i]) std::signal(EndingSignals[i], SIG_DFL);
    }

private:
    std::function<void()> onLost_;
    wxTimer timer_;
    XIOErrorHandler previousIoHandler_ = nullptr;
    bool installed_[std::size(EndingSignals)] = {};
};

}  // namespace

// The timer runs on the window thread, as the window does.
std::unique_ptr<EndingWatcher> watchEndingRequests(wxWindow&, std::function<void()> onSignal,
                                                   std::function<void()> onLostDisplay) {
    return std::make_unique<SignalAndDisplayWatcher>(std::move(onSignal), std::move(onLostDisplay));
}

}  // namespace Tarvelin
