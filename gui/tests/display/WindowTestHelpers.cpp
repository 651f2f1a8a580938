// The window tests' event-loop helpers and simulated user actions, shared by the Linux window
// tests and the Windows ones under Wine.
#include <wx/evtloop.h>

#include "WindowTest.h"

namespace morvane_test {

bool runEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    wxGUIEventLoop loop;
    wxTimer poll;
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // A loop started inside this one (a modal dialog) runs first; this one ends after it.
        if (wxEventLoopBase::GetActive() != &loop) return;
        if (done() || std::chrono::steady_clock::now() >= end) loop.Exit();
    });
    if (!done()) {
        poll.Start(5);
        loop.Run();
        poll.Stop();
    }
    return done();
}

void runEventsFor(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    runEventsUntil([&] { return std::chrono::steady_clock::now() >= end; }, time + std::chrono::seconds(1));
}

Watcher::Watcher(std::function<bool()> step, std::chrono::milliseconds period) : step_(std::move(step)) {
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (busy_ || finished_) return;
        busy_ = true;
        finished_ = step_();
        busy_ = false;
        if (finished_) timer_.Stop();
    });
    timer_.Start(int(period.count()));
}

bool becomesActive(WXWidget handle, std::chrono::milliseconds limit) {
    return runEventsUntil([handle] {
        const unsigned long window = xWindowOf(handle);
        return window != 0 && activeXWindow() == window;
    }, limit);
}

void click(wxWindow& control) {
    wxCommandEvent event(wxEVT_BUTTON, control.GetId());
    event.SetEventObject(&control);
    control.ProcessWindowEvent(event);
}

void choose(wxChoice& choice, int index) {
    choice.SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, choice.GetId());
    event.SetEventObject(&choice);
    event.SetInt(index);
    choice.ProcessWindowEvent(event);
}

void pressKey(wxWindow& window, int keyCode) {
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = keyCode;
    event.SetEventObject(&window);
    window.ProcessWindowEvent(event);
}

}  // namespace morvane_test
