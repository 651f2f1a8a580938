#pragma once
// Shared pieces of the window tests: the wx application they run in (set up once per process,
// only when there is a display), recorded message boxes, event-loop helpers and control access
// by the controls' own IDs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/event.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include "gui/UserMessages.h"
#include "gui/logic/AudioOutput.h"
#include "codec/SectorMapLegend.h"

namespace morvane_test {

// True once wx runs on a display; the tests skip without one.
bool displayReady();

#define REQUIRE_DISPLAY()                                                       \
    do {                                                                        \
        if (!::morvane_test::displayReady()) GTEST_SKIP() << "no X display (DISPLAY is not set)"; \
    } while (0)

struct ShownMessage {
    std::wstring text;
    std::wstring caption;
    Tarvelin::MessageIcon icon;
};

struct AskedQuestion {
    Tarvelin::MessageBoxText box;
    Tarvelin::MessageAnswer answer;
};

// Message boxes the test sees instead of the user. Questions get the answer the test's
// function gives, or the first button's (OK, Yes, Abort).
class RecordedMessages : public Tarvelin::UserMessages {
public:
    using UserMessages::show;
    void show(wxWindow*, const std::wstring& text, const std::wstring& caption, Tarvelin::MessageIcon icon) override {
        shown.push_back({text, caption, icon});
    }
    Tarvelin::MessageAnswer ask(wxWindow*, const Tarvelin::MessageBoxText& box) override {
        Tarvelin::MessageAnswer given = answer ? answer(box) : firstButton(box.buttons);
        asked.push_back({box, given});
        return given;
    }
    static Tarvelin::MessageAnswer firstButton(Tarvelin::MessageButtons buttons) {
        switch (buttons) {
            case Tarvelin::MessageButtons::YesNo: return Tarvelin::MessageAnswer::Yes;
            case Tarvelin::MessageButtons::AbortRetryIgnore: return Tarvelin::MessageAnswer::Abort;
            default: return Tarvelin::MessageAnswer::Ok;
        }
    }
    std::function<Tarvelin::MessageAnswer(const Tarvelin::MessageBoxText&)> answer;
    std::vector<ShownMessage> shown;
    std::vector<AskedQuestion> asked;
};

// The audio layer as the test sees it: what was handed to it.
class RecordedAudio : public Tarvelin::AudioOutput {
public:
    void play(Tarvelin::PcmSound sound) override { played.push_back(std::move(sound)); }
    std::vector<Tarvelin::PcmSound> played;
};

// Calls step on the window thread every few milliseconds, in whatever event loop is running
// (the modal loops of the dialogs too), until step returns true or the watcher goes. A step
// that runs an event loop of its own is not entered again meanwhile.
class Watcher {
public:
    explicit Watcher(std::function<bool()> step, std::chrono::milliseconds period = std::chrono::milliseconds(5));
    ~Watcher() { timer_.Stop(); }
    bool finished() const { return finished_; }

private:
    std::function<bool()> step_;
    wxTimer timer_;
    bool busy_ = false;
    bool finished_ = false;
};

// The shown top-level window of this type, or nullptr.
template <typename Window>
Window* shownWindow() {
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* typed = dynamic_cast<Window*>(window); typed && typed->IsShown()) return typed;
    return nullptr;
}

// Runs the event loop until done() holds or the time is up; returns done().
bool runEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5));
// Runs the event loop for this long.
void runEventsFor(std::chrono::milliseconds time);

template <typename Control>
Control& control(wxWindow& parent, int id) {
    wxWindow* found = parent.FindWindow(id);
    Control* typed = dynamic_cast<Control*>(found);
    if (!typed) throw std::runtime_error("no control " + std::to_string(id));
    return *typed;
}

// What a click or a selection by the user sends.
void click(wxWindow& control);
void choose(wxChoice& choice, int index);
// Delivers a key press the way the dialog sees it first.
void pressKey(wxWindow& window, int keyCode);

// The keyboard as the window system sees it, not as the program thinks: the X window it holds
// active (asked of xdotool, on the X display that Wine draws on too), 0 when there is none.
unsigned long activeXWindow();
// The X window by which the window system knows a top-level window (its native handle: a
// GTK widget, or a window handle under Wine); 0 when it has none yet.
unsigned long xWindowOf(WXWidget handle);
// Runs events until the window system holds the window active; false when it never did.
bool becomesActive(WXWidget handle, std::chrono::milliseconds limit = std::chrono::seconds(3));

// A key press as the user makes it, through the window system to whichever window it holds
// active (xdotool through the X server, on Linux and under Wine; the system's input queue on
// Windows itself). keyCode: a wx key code or a lower-case letter; modifiers: wxMOD_ALT,
// wxMOD_SHIFT, wxMOD_CONTROL.
void pressRealKey(int keyCode, int modifiers = wxMOD_NONE);
// The same key as xdotool names it ("Return", "alt+i").
std::string xKeyName(int keyCode, int modifiers);
// A click of the left button at a point of the screen, the same way; it returns at once, before
// what the click opens has run.
void clickRealMouse(const wxPoint& screenPoint);

// What the window system's screen shows now, as 0xRRGGBB row by row, in screen coordinates.
struct ScreenArea {
    wxRect rect;
    std::vector<uint32_t> pixels;
    // Outside the area: a value that is no colour.
    uint32_t at(int x, int y) const {
        return rect.Contains(x, y) && !pixels.empty() ? pixels[size_t(y - rect.y) * size_t(rect.width) + size_t(x - rect.x)] : 0xff000000u;
    }
};
ScreenArea grabScreen(const wxRect& rect);
// The highest contrast ratio (sRGB relative luminance, as for text on a page) of any pixel of
// the area against its top-left pixel, taken for the background. Worked out here rather than
// by the program's own sum, which chose the colours.
double strongestContrast(const ScreenArea& area);

// A sector map's square as the screen shows it, read from its top-left corner: the run of
// non-paper pixels along its top row and left column (empty when no gap of paper surrounds
// it), the colour at the middle of its top edge, and the mark its pixels draw.
struct SeenSquare {
    wxRect rect;
    uint32_t fill = 0;
    Tarvelin::MapMark mark = Tarvelin::MapMark::None;
};
SeenSquare lookAtSquare(const ScreenArea& screen, wxPoint corner);

// With MORVANE_GUI_SCREENSHOTS set to a folder, saves what the top-level window shows there
// as name.png (frame included when the window manager draws one). Unless told not to settle,
// it first runs the event loop a little, so the window is raised and painted; a window that
// has long been on screen, in the middle of a job, is taken as it is, so that no event of the
// job runs inside the screenshot.
void saveScreenshot(wxWindow& window, const std::string& name, bool settle = true);

}  // namespace morvane_test
