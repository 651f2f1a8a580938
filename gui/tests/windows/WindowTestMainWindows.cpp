// The Windows window tests' program: wx is started once on the system's windows (under Wine on
// a virtual X display in CI); screenshots are taken from the screen by wx itself, as BMP files
// (this build of wx has no PNG), which scripts/windows-test turns into PNG.
#include <cstdlib>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/init.h>
#include <wx/toplevel.h>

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
