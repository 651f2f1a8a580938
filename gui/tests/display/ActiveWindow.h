#pragma once
// The window system's own view of the keyboard: which window is active (xdotool asks the
// window manager), keys pressed there as a user presses them, and a screenshot of that window.
// A box that the program believes focused but the window manager does not shows up here.
#include <string>

class wxWindow;

namespace morvane_test {

// The title of the window that has the keyboard now; empty when none or xdotool fails.
std::string activeWindowName();
// Presses a key (xdotool's names: "Return", "Escape", "alt+i") in the active window.
bool pressKeyInActiveWindow(const std::string& key);
// With MORVANE_GUI_SCREENSHOTS set, saves the active window, frame included, as name.png.
void saveActiveWindowScreenshot(const std::string& name);
// With MORVANE_GUI_SCREENSHOTS set, saves the part of the screen that holds both the active
// window and the top-level window of under (a box and the dialog behind it) as name.png.
void saveActiveWindowOver(wxWindow& under, const std::string& name);

}  // namespace morvane_test
