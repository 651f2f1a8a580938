// The window tests' event-loop helpers and simulated user actions, shared by the Linux window
// tests and the Windows ones under Wine.
#include <wx/evtloop.h>

#include <algorithm>
#include <cmath>

#include "WindowTest.h"

namespace morvane_test {

// These helpers let a test act on windows from the window thread through a nested event loop, a
// repeating timer and hand-built wx events. runEventsUntil polls its condition from a timer inside
// a loop of its own, and runEventsFor is the same wait with a clock as the condition. The built
// events are processed before click, choose or pressKey returns, so a handler's modal loop runs
// inside the call. The two pixel functions work on an area already grabbed and run no events.
bool runEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    wxGUIEventLoop loop;
    wxTimer poll;
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // A loop started inside this one (a modal dialog) runs first; this one ends after it.
        if (wxEventLoopBase::GetActive() != &loop) return;
        if (done() || std::chrono::steady_clock::now() >= end) loop.Exit();
    });
    // A condition that already holds returns at once, without any event being processed.
    if (!done()) {
        poll.Start(5);
        loop.Run();
        poll.Stop();
    }
    // Asked afresh, so a condition that came true just at the deadline still counts; done must
    // therefore bear being called repeatedly.
    return done();
}

void runEventsFor(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    // The condition ends this wait; the limit, a second longer, is just a backstop.
    runEventsUntil([&] { return std::chrono::steady_clock::now() >= end; }, time + std::chrono::seconds(1));
}

Watcher::Watcher(std::function<bool()> step, std::chrono::milliseconds period) : step_(std::move(step)) {
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        // A step may run a loop of its own, in which this timer goes on firing; busy_ drops those
        // ticks.
        if (busy_ || finished_) return;
        busy_ = true;
        finished_ = step_();
        busy_ = false;
        if (finished_) timer_.Stop();
    });
    timer_.Start(int(period.count()));
}

void click(wxWindow& control) {
    wxCommandEvent event(wxEVT_BUTTON, control.GetId());
    event.SetEventObject(&control);
    control.ProcessWindowEvent(event);
}

void choose(wxChoice& choice, int index) {
    // SetSelection sends no event itself, so the one a user's choice would cause is built below,
    // with the index as its int.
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

namespace morvane_test {

std::string xKeyName(int keyCode, int modifiers) {
    std::string key;
    switch (keyCode) {
        case WXK_RETURN: key = "Return"; break;
        case WXK_ESCAPE: key = "Escape"; break;
        case WXK_TAB: key = "Tab"; break;
        case WXK_SPACE: key = "space"; break;
        case WXK_BACK: key = "BackSpace"; break;
        default:
            if (keyCode >= WXK_F1 && keyCode <= WXK_F12) key = "F" + std::to_string(keyCode - WXK_F1 + 1);
            else key = std::string(1, char(keyCode));
    }
    // Each prefix goes in front of the last, so Return with all three modifiers gives
    // "alt+ctrl+shift+Return".
    if (modifiers & wxMOD_SHIFT) key = "shift+" + key;
    if (modifiers & wxMOD_CONTROL) key = "ctrl+" + key;
    if (modifiers & wxMOD_ALT) key = "alt+" + key;
    return key;
}

double strongestContrast(const ScreenArea& area) {
    const auto luminance = [](uint32_t c) {
        double sum = 0;
        const double weights[] = {0.2126, 0.7152, 0.0722};
        for (int i = 0; i < 3; ++i) {
            const double v = ((c >> (16 - 8 * i)) & 0xff) / 255.0;
            sum += weights[i] * (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
        }
        return sum;
    };
    const double background = luminance(area.at(area.rect.x, area.rect.y));
    // The ratio of a colour to itself, so a plain or empty area gives 1; black on white gives 1.05
    // / 0.05 = 21.
    double best = 1;
    for (uint32_t pixel : area.pixels) {
        const double a = luminance(pixel);
        best = std::max(best, (std::max(a, background) + 0.05) / (std::min(a, background) + 0.05));
    }
    return best;
}

SeenSquare lookAtSquare(const ScreenArea& screen, wxPoint corner) {
    constexpr uint32_t Paper = 0xffffff;
    SeenSquare seen;
    if (!screen.rect.Contains(corner) || corner.x < 1 || corner.y < 1) return seen;
    int right = corner.x, bottom = corner.y;
    while (right + 1 < screen.rect.GetRight() && screen.at(right + 1, corner.y) != Paper) ++right;
    while (bottom + 1 < screen.rect.GetBottom() && screen.at(corner.x, bottom + 1) != Paper) ++bottom;
    seen.rect = wxRect(corner, wxPoint(right, bottom));
    // Both ends of the rectangle are inclusive. A square 11 pixels wide has mid 5 and, below, q =
    // 2, so its side probes lie at 2 and 8.
    const int n = seen.rect.width, mid = n / 2;
    const auto px = [&](int dx, int dy) { return screen.at(corner.x + dx, corner.y + dy); };
    seen.fill = px(mid, 0);
    // With an even width the centre lies between two pixels, so both must differ from the fill.
    const bool centre = px(mid, mid) != seen.fill && px(mid - 1, mid - 1) != seen.fill;
    // Near the corners and the side edges: inside a cross's strokes and a bar, outside a dot.
    const int q = 1 + n / 8;
    const bool diagonals = px(q, q) != seen.fill && px(n - 1 - q, q) != seen.fill && px(q, n - 1 - q) != seen.fill &&
                           px(n - 1 - q, n - 1 - q) != seen.fill;
    const bool row = px(q, mid) != seen.fill && px(n - 1 - q, mid) != seen.fill;
    const bool column = px(mid, 1) != seen.fill || px(mid, n - 2) != seen.fill;
    // A cross leaves the side probes of the middle row unmarked, which tells it from a bar; a
    // pattern that fits none of the three stays None.
    if (diagonals && centre && !row) seen.mark = Tarvelin::MapMark::Cross;
    else if (row && centre && !column && !diagonals) seen.mark = Tarvelin::MapMark::Bar;
    else if (centre && !row && !column && !diagonals) seen.mark = Tarvelin::MapMark::Dot;
    // The gap: paper just outside each edge.
    if (screen.at(corner.x - 1, corner.y + mid) != Paper || screen.at(right + 1, corner.y + mid) != Paper ||
        screen.at(corner.x + mid, corner.y - 1) != Paper || screen.at(corner.x + mid, bottom + 1) != Paper)
        seen.rect = wxRect();
    return seen;
}

}  // namespace morvane_test
