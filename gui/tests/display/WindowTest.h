#pragma once
// Shared pieces of the window tests: the wx application they run in (set up once per process,
// only when there is a display), recorded message boxes, event-loop helpers and control access
// by the controls' own IDs.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/event.h>
#include <wx/window.h>

#include "gui/UserMessages.h"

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

class RecordedMessages : public Tarvelin::UserMessages {
public:
    void show(wxWindow*, const std::wstring& text, const std::wstring& caption, Tarvelin::MessageIcon icon) override {
        shown.push_back({text, caption, icon});
    }
    std::vector<ShownMessage> shown;
};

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

// With MORVANE_GUI_SCREENSHOTS set to a folder, saves what the top-level window shows there
// as name.png (frame included when the window manager draws one).
void saveScreenshot(wxWindow& window, const std::string& name);

}  // namespace morvane_test
