// The Windows window tests' program: wx is started once on the system's windows (under Wine on
// a virtual X display in CI); screenshots are taken from the screen by wx itself, as BMP files
// (this build of wx has no PNG), which scripts/windows-test turns into PNG.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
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

#include "OnTheXServer.h"
#include "WindowTest.h"

namespace morvane_test {

void stopHelperOnX();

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
        stopHelperOnX();
        if (ready) wxEntryCleanup();
        ready = false;
    }

private:
    int argc_;
    char** argv_;
};

}  // namespace

bool displayReady() { return ready; }

namespace {

std::string windowsPath(const std::string& linuxPath) {
    std::string path = "Z:" + linuxPath;
    for (char& c : path) c = c == '/' ? '\\' : c;
    return path;
}

// One shell on the Linux side runs the commands, in the order they are asked, from files in a
// folder of this run's own (Wine hands out the same process numbers anew each time it starts)
// and answers each with a file of its output. It ends with the folder, or with this program.
// (A Linux process started from Wine for each command would cost this process two file
// descriptors that Wine never gives back, and its handle cannot be waited for.)
constexpr const char* HelperScript =
    "folder=$(dirname \"$0\")\n"
    "parent=$PPID\n"
    "while [ -d \"$folder\" ] && kill -0 \"$parent\" 2>/dev/null; do\n"
    "  for request in \"$folder\"/*.cmd; do\n"
    "    [ -e \"$request\" ] || continue\n"
    "    answer=${request%.cmd}\n"
    "    sh \"$request\" >\"$answer.part\" 2>/dev/null\n"
    "    mv \"$answer.part\" \"$answer.out\"\n"
    "    rm -f \"$request\"\n"
    "  done\n"
    "  sleep 0.01\n"
    "done\n";

struct HelperOnX {
    std::string folder;  // Linux path; empty when no helper could be started
    int asked = 0;
};

bool helperAsked = false;

HelperOnX& helperOnX() {
    helperAsked = true;
    static HelperOnX helper = [] {
        HelperOnX started;
        const std::string folder =
            "/tmp/morvane-x-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64());
        if (!CreateDirectoryA(windowsPath(folder).c_str(), nullptr)) return started;
        if (FILE* script = std::fopen(windowsPath(folder + "/helper.sh").c_str(), "wb")) {
            std::fputs(HelperScript, script);
            std::fclose(script);
        }
        std::wstring line = L"Z:\\bin\\sh " + std::wstring(folder.begin(), folder.end()) + L"/helper.sh";
        STARTUPINFOW start{};
        start.cb = sizeof start;
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &start,
                            &process)) {
            RemoveDirectoryA(windowsPath(folder).c_str());
            return started;
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        started.folder = folder;
        return started;
    }();
    return helper;
}

// Hands the command to the helper; the file its answer will be in.
std::optional<std::string> startOnX(const std::string& command) {
    HelperOnX& helper = helperOnX();
    if (helper.folder.empty()) return std::nullopt;
    char number[16];
    std::snprintf(number, sizeof number, "%08d", ++helper.asked);
    const std::string request = windowsPath(helper.folder + "/" + number);
    if (FILE* file = std::fopen((request + ".new").c_str(), "wb")) {
        std::fputs((command + "\n").c_str(), file);
        std::fclose(file);
    }
    // Whole before the helper sees it.
    if (!MoveFileA((request + ".new").c_str(), (request + ".cmd").c_str())) return std::nullopt;
    return request + ".out";
}

// The output, once the command has finished.
std::optional<std::string> finishedOnX(const std::string& answerFile) {
    FILE* answer = std::fopen(answerFile.c_str(), "rb");
    if (!answer) return std::nullopt;
    std::string text;
    char buffer[256];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, answer)) > 0;) text.append(buffer, got);
    std::fclose(answer);
    std::remove(answerFile.c_str());
    return text;
}

}  // namespace

// The folder's going ends the helper.
void stopHelperOnX() {
    if (!helperAsked) return;
    HelperOnX& helper = helperOnX();
    if (helper.folder.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(windowsPath(helper.folder), ignored);
    helper.folder.clear();
}

std::optional<std::string> outputOnX(const std::string& command) {
    const std::optional<std::string> answerFile = startOnX(command);
    if (!answerFile) return std::nullopt;
    for (int wait = 0; wait < 500; ++wait) {
        if (std::optional<std::string> text = finishedOnX(*answerFile)) return text;
        Sleep(10);
    }
    return std::nullopt;
}

unsigned long activeXWindow() {
    const std::optional<std::string> answer = outputOnX("xdotool getactivewindow");
    return answer ? std::strtoul(answer->c_str(), nullptr, 10) : 0;
}

// One shell asks the window manager over and over while the window thread runs its events.
bool becomesActive(WXWidget handle, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    if (!runEventsUntil([handle] { return xWindowOf(handle) != 0; }, limit)) return false;
    const std::string window = std::to_string(xWindowOf(handle));
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    const std::string tries = std::to_string(std::max<long long>(1, left.count() / 20));
    const std::optional<std::string> answerFile = startOnX("for i in $(seq " + tries + "); do [ $(xdotool getactivewindow) = " +
                                                           window + " ] && { echo active; break; }; sleep 0.02; done");
    if (!answerFile) return false;
    std::optional<std::string> answer;
    runEventsUntil([&] { return answer || (answer = finishedOnX(*answerFile)); }, left + std::chrono::seconds(5));
    return answer && answer->find("active") != std::string::npos;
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

namespace {

// The key or click sent last, until it is known to have gone out; the next one waits for it, so
// that they arrive in order.
std::optional<std::string> inputUnderWay;

void finishInputUnderWay() {
    if (!inputUnderWay) return;
    std::optional<std::string> done;
    for (int wait = 0; wait < 500 && !(done = finishedOnX(*inputUnderWay)); ++wait) Sleep(10);
    if (!done || done->find("sent") == std::string::npos) ADD_FAILURE() << "xdotool did not send the key or click";
    inputUnderWay.reset();
}

}  // namespace

bool sendOnX(const std::string& xdotoolArguments) {
    finishInputUnderWay();
    inputUnderWay = startOnX("xdotool " + xdotoolArguments + " && echo sent");
    return bool(inputUnderWay);
}

// On Windows itself, through the system's input queue.
void pressRealKey(int keyCode, int modifiers) {
    if (!sendOnX("key " + xKeyName(keyCode, modifiers))) wxUIActionSimulator().Char(keyCode, modifiers);
}

void clickRealMouse(const wxPoint& at) {
    // Moved onto the point first, so that a pointer already there still tells Wine where it is.
    const std::string x = std::to_string(at.x), y = std::to_string(at.y), beside = std::to_string(at.x + 1);
    if (sendOnX("mousemove " + beside + " " + y + " sleep 0.05 mousemove " + x + " " + y + " sleep 0.05 click 1")) return;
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
