// The Windows window tests' program: wx is started once on the system's windows (under Wine on
// a virtual X display in CI); screenshots are taken from the screen by wx itself, as BMP files
// (this build of wx has no PNG), which scripts/windows-test turns into PNG.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>

#include <windows.h>

#include "WindowTest.h"

namespace morvane_test {
namespace {

bool ready = false;

class TestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

void failOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
    ADD_FAILURE_AT(file.utf8_str().data(), line) << "wx assertion in " << func.utf8_str().data() << ": "
                                                 << cond.utf8_str().data() << " " << msg.utf8_str().data();
}

class WxEnvironment : public ::testing::Environment {
public:
    WxEnvironment(int argc, char** argv) : argc_(argc), argv_(argv) {}

    void SetUp() override {
        wxApp::SetInstance(new TestApp);
        if (!wxEntryStart(argc_, argv_) || !wxTheApp->CallOnInit()) return;
        wxSetAssertHandler(failOnAssert);
        ready = true;
    }

    void TearDown() override {
        if (ready) wxEntryCleanup();
        ready = false;
    }

private:
    int argc_;
    char** argv_;
};

}  // namespace

bool displayReady() { return ready; }

// Wine runs Linux programs too: xdotool, on the X display that Wine's windows are on, writes
// its answer to a file that this side then reads.
unsigned long activeXWindow() {
    static int asked = 0;
    const std::string name = "/tmp/morvane-active-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++asked);
    std::wstring command = L"Z:\\bin\\sh -c \"xdotool getactivewindow >" + std::wstring(name.begin(), name.end()) +
                           L".part 2>/dev/null; mv " + std::wstring(name.begin(), name.end()) + L".part " +
                           std::wstring(name.begin(), name.end()) + L"\"";
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &start,
                        &process))
        return 0;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    std::string windowsName = "Z:" + name;
    for (char& c : windowsName) c = c == '/' ? '\\' : c;
    for (int wait = 0; wait < 300; ++wait) {
        if (FILE* answer = std::fopen(windowsName.c_str(), "r")) {
            unsigned long window = 0;
            if (std::fscanf(answer, "%lu", &window) != 1) window = 0;
            std::fclose(answer);
            std::remove(windowsName.c_str());
            return window;
        }
        Sleep(10);
    }
    return 0;
}

ScreenArea grabScreen(const wxRect& rect) {
    ScreenArea area{rect, {}};
    wxBitmap shot(rect.width, rect.height, 24);
    {
        wxMemoryDC picture(shot);
        wxScreenDC screen;
        picture.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    }
    const wxImage image = shot.ConvertToImage();
    for (int y = 0; y < rect.height; ++y)
        for (int x = 0; x < rect.width; ++x)
            area.pixels.push_back(uint32_t(image.GetRed(x, y)) << 16 | uint32_t(image.GetGreen(x, y)) << 8 | image.GetBlue(x, y));
    return area;
}

void pressRealKey(int keyCode, int modifiers) {
    wxUIActionSimulator().Char(keyCode, modifiers);
}

void clickRealMouse(const wxPoint& at) {
    INPUT inputs[3] = {};
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    inputs[0].type = INPUT_MOUSE;
    inputs[0].mi.dx = LONG(at.x * 65535 / std::max(1, width - 1));
    inputs[0].mi.dy = LONG(at.y * 65535 / std::max(1, height - 1));
    inputs[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    inputs[1].type = inputs[2].type = INPUT_MOUSE;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs[2].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(3, inputs, sizeof(INPUT));
}

// Wine keeps the X window of each of its top-level windows in a window property.
unsigned long xWindowOf(WXWidget handle) {
    if (!handle) return 0;
    return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(GetPropW(static_cast<HWND>(handle), L"__wine_x11_whole_window")));
}

void saveScreenshot(wxWindow& window, const std::string& name, bool settle) {
    const char* folder = std::getenv("MORVANE_GUI_SCREENSHOTS");
    if (!folder || !*folder) return;
    wxWindow* top = wxGetTopLevelParent(&window);
    top->Raise();
    top->Refresh();
    top->Update();
    if (settle) runEventsFor(std::chrono::milliseconds(400));
    const wxRect area = top->GetScreenRect();
    wxBitmap shot(area.width, area.height, 24);
    {
        wxMemoryDC picture(shot);
        wxScreenDC screen;
        picture.Blit(0, 0, area.width, area.height, &screen, area.x, area.y);
    }
    const std::string path = std::string(folder) + "\\" + name + ".bmp";
    if (!shot.SaveFile(path, wxBITMAP_TYPE_BMP)) ADD_FAILURE() << "screenshot failed: " << path;
}

}  // namespace morvane_test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new morvane_test::WxEnvironment(argc, argv));
    return RUN_ALL_TESTS();
}
