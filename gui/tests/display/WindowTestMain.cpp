// The window tests' program: wx is started once, on the display when there is one, with a
// private home folder so that nothing of the user's settings is read or written.
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include "WindowTest.h"

namespace morvane_test {
namespace {

// Set only after every step of starting wx has succeeded. Besides making tests skip, it decides
// whether wx is shut down at the end.
bool ready = false;

class TestApp : public wxApp {
public:
    // Replaces wxApp's own OnInit, which would parse the command line and could reject arguments
    // it does not know.
    bool OnInit() override { return true; }
};

// Reports a failed wx assertion as a failure of the running test, at the place wx names, instead
// of opening wx's assertion dialog. The failure is not fatal, so the test goes on.
void failOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
    ADD_FAILURE_AT(file.utf8_str().data(), line) << "wx assertion in " << func.utf8_str().data() << ": "
                                                 << cond.utf8_str().data() << " " << msg.utf8_str().data();
}

class WxEnvironment : public ::testing::Environment {
public:
    WxEnvironment(int argc, char** argv) : argc_(argc), argv_(argv) {}

    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array;
        // home_ keeps a copy for TearDown.
        char pattern[] = "/tmp/morvane-gui-home-XXXXXX";
        if (const char* home = mkdtemp(pattern)) {
            home_ = home;
            setenv("HOME", home, 1);
            setenv("XDG_CONFIG_HOME", (home_ + "/.config").c_str(), 1);
        }
        // The last argument 0 keeps a value already set by the caller, unlike HOME above, which is
        // replaced. All of these must be set before wx starts GTK, which reads them then.
        setenv("GSETTINGS_BACKEND", "memory", 0);
        setenv("GDK_BACKEND", "x11", 0);
        setenv("NO_AT_BRIDGE", "1", 0);
        const char* display = getenv("DISPLAY");
        if (!display || !*display) return;
        // Set before wxEntryStart so that wx uses this object instead of creating one;
        // wxEntryCleanup deletes it.
        wxApp::SetInstance(new TestApp);
        if (!wxEntryStart(argc_, argv_) || !wxTheApp->CallOnInit()) return;
        wxSetAssertHandler(failOnAssert);
        wxInitAllImageHandlers();
        ready = true;
    }

    void TearDown() override {
        if (ready) wxEntryCleanup();
        ready = false;
        std::error_code ec;
        // Removed after wx has shut down. The error code overload keeps a failed removal from
        // throwing.
        if (!home_.empty()) std::filesystem::remove_all(home_, ec);
    }

private:
    int argc_;
    char** argv_;
    std::string home_;
};

}  // namespace

bool displayReady() { return ready; }

unsigned long activeXWindow() {
    FILE* answer = popen("xdotool getactivewindow 2>/dev/null", "r");
    if (!answer) return 0;
    unsigned long window = 0;
    if (std::fscanf(answer, "%lu", &window) != 1) window = 0;
    pclose(answer);
    return window;
}

bool becomesActive(WXWidget handle, std::chrono::milliseconds limit) {
    return runEventsUntil([handle] {
        const unsigned long window = xWindowOf(handle);
        return window != 0 && activeXWindow() == window;
    }, limit);
}

// The X server's own picture (ImageMagick's import, as for the screenshots): GTK's screen
// device context does not read what the server shows.
ScreenArea grabScreen(const wxRect& rect) {
    ScreenArea area{rect, {}};
    const std::string command = "import -window root -crop " + std::to_string(rect.width) + "x" +
                                std::to_string(rect.height) + "+" + std::to_string(rect.x) + "+" +
                                std::to_string(rect.y) + " +repage -depth 8 rgb:-";
    FILE* picture = popen(command.c_str(), "r");
    if (!picture) return area;
    std::vector<unsigned char> bytes(size_t(rect.width) * size_t(rect.height) * 3);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), picture);
    pclose(picture);
    if (got != bytes.size()) return area;
    for (size_t i = 0; i < bytes.size(); i += 3)
        area.pixels.push_back(uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2]);
    return area;
}

void pressRealKey(int keyCode, int modifiers) {
    const std::string key = xKeyName(keyCode, modifiers);
    if (std::system(("xdotool key " + key).c_str()) != 0) ADD_FAILURE() << "xdotool key " << key << " failed";
}

void clickRealMouse(const wxPoint& at) {
    const std::string command = "xdotool mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 1";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << command << " failed";
}

// GTK's own calls, looked up in the process (wx has loaded GTK) rather than linked.
unsigned long xWindowOf(WXWidget handle) {
    using WidgetWindow = void* (*)(void*);
    using WindowXid = unsigned long (*)(void*);
    static const auto widgetWindow = reinterpret_cast<WidgetWindow>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
    static const auto windowXid = reinterpret_cast<WindowXid>(dlsym(RTLD_DEFAULT, "gdk_x11_window_get_xid"));
    if (!handle || !widgetWindow || !windowXid) return 0;
    void* window = widgetWindow(handle);
    return window ? windowXid(window) : 0;
}

void saveScreenshot(wxWindow& window, const std::string& name, bool settle) {
    const char* folder = getenv("MORVANE_GUI_SCREENSHOTS");
    if (!folder || !*folder) return;
    wxWindow* top = wxGetTopLevelParent(&window);
    top->Raise();
    top->Refresh();
    top->Update();
    if (settle) runEventsFor(std::chrono::milliseconds(400));
    // The X server's own picture of the screen (ImageMagick's import), cut to the window.
    const wxRect area = top->GetScreenRect();
    // The crop area is written as width x height + left + top: a 400 by 300 window at 10, 20 gives
    // 400x300+10+20.
    const std::string command = "import -window root -crop " + std::to_string(area.width) + "x" +
                                std::to_string(area.height) + "+" + std::to_string(area.x) + "+" +
                                std::to_string(area.y) + " +repage '" + folder + "/" + name + ".png'";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "screenshot failed: " << command;
}

}  // namespace morvane_test

// InitGoogleTest goes first because it removes its own flags from the arguments handed on to wx.
// googletest takes ownership of the environment and runs its SetUp before the first test and its
// TearDown after the last.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new morvane_test::WxEnvironment(argc, argv));
    return RUN_ALL_TESTS();
}

// Under LeakSanitizer: fontconfig keeps its font cache for the life of the process by design.
// ALSA keeps its parsed configuration for the life of the process too.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libasound.so\n"; }
