/*
 * Runs xdotool and ImageMagick's import through the shell and turns their output or exit status
 * into results for the tests. No state is kept between calls, so each one asks again which window
 * is active. The screenshot functions return at once when no folder is set; after that, a command
 * that fails becomes a test failure and the test goes on.
 */
#include "ActiveWindow.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <wx/toplevel.h>
#include <wx/window.h>

namespace morvane_test {
namespace {

std::string outputOf(const std::string& command) {
    // A stream from popen must be closed with pclose, which also waits for the command to end.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return {};
    std::string text;
    std::array<char, 256> buffer{};
    while (fgets(buffer.data(), int(buffer.size()), pipe.get())) text += buffer.data();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

const char* screenshotFolder() {
    // A variable that is set but empty counts as not set.
    const char* folder = std::getenv("MORVANE_GUI_SCREENSHOTS");
    return folder && *folder ? folder : nullptr;
}

struct Area {
    long x = 0, y = 0, width = 0, height = 0;
};

// The window's place on the screen as xdotool reports it (the client area, give or take the
// window manager's offsets).
bool areaOf(const std::string& window, Area& area) {
    const std::string shell = outputOf("xdotool getwindowgeometry --shell " + window + " 2>/dev/null");
    auto field = [&](const char* name, long& value) {
        const size_t at = shell.find(std::string(name) + "=");
        if (at == std::string::npos) return false;
        value = std::strtol(shell.c_str() + at + std::string(name).size() + 1, nullptr, 10);
        return true;
    };
    // Stops at the first missing field, so on false the area may be partly filled.
    return field("X", area.x) && field("Y", area.y) && field("WIDTH", area.width) && field("HEIGHT", area.height);
}

}  // namespace

std::string activeWindowName() { return outputOf("xdotool getactivewindow getwindowname 2>/dev/null"); }

bool pressKeyInActiveWindow(const std::string& key) {
    // Held modifiers are released while the key is sent, so they do not change its meaning.
    return std::system(("xdotool key --clearmodifiers " + key + " 2>/dev/null").c_str()) == 0;
}

void saveActiveWindowScreenshot(const std::string& name) {
    const char* folder = screenshotFolder();
    if (!folder) return;
    const std::string window = outputOf("xdotool getactivewindow 2>/dev/null");
    const std::string command = "import -frame -window " + window + " '" + folder + "/" + name + ".png'";
    // An empty window id is tested first, so import is not run without one.
    if (window.empty() || std::system(command.c_str()) != 0) ADD_FAILURE() << "screenshot failed: " << command;
}

void saveActiveWindowOver(wxWindow& under, const std::string& name) {
    const char* folder = screenshotFolder();
    if (!folder) return;
    auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(&under));
    if (!top) return;
    const wxRect frame = top->GetScreenRect();  // the frame the window manager draws included
    const std::string box = outputOf("xdotool getactivewindow 2>/dev/null");
    const std::string behind =
        outputOf("xdotool search --onlyvisible --name '^" + top->GetTitle().ToStdString() + "$' 2>/dev/null | head -1");
    Area a, b;
    if (box.empty() || behind.empty() || !areaOf(box, a) || !areaOf(behind, b)) {
        ADD_FAILURE() << "no windows to take under '" << top->GetTitle() << "'";
        return;
    }
    // What xdotool's figures lack of the frame, measured on the window behind, is the box's too.
    const long left = std::min<long>(frame.x, a.x - (b.x - frame.x));
    const long up = std::min<long>(frame.y, a.y - (b.y - frame.y));
    // GetRight() is the last pixel inside, hence the + 1. With the frame at x 100, 408 wide, and
    // its client area at 104, 400 wide, a box at 454, 100 wide, ends at 454 - 4 + 100 + 8 = 558,
    // past the frame's 508.
    const long right = std::max<long>(frame.GetRight() + 1, a.x - (b.x - frame.x) + a.width + (frame.width - b.width));
    const long down = std::max<long>(frame.GetBottom() + 1, a.y - (b.y - frame.y) + a.height + (frame.height - b.height));
    const std::string command = "import -window root -crop " + std::to_string(right - left) + "x" +
                                std::to_string(down - up) + "+" + std::to_string(std::max(0L, left)) + "+" +
                                std::to_string(std::max(0L, up)) + " +repage '" + folder + "/" + name + ".png'";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "screenshot failed: " << command;
}

}  // namespace morvane_test
