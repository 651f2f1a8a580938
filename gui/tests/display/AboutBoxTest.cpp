// The about box: the version and the two links.
#include <wx/button.h>

#include "WindowTest.h"
#include "gui/AboutDlg.h"
#include "gui/ClickableControls.h"

namespace {

using namespace Tarvelin;
using namespace morvane_test;

TEST(AboutBox, ShowsTheVersionAndOpensBothAddresses) {
    REQUIRE_DISPLAY();
    std::vector<std::wstring> opened;
    // The callback stands in for opening a browser, so a click only records its address.
    CAboutDlg about(nullptr, [&](const std::wstring& address) { opened.push_back(address); });
    about.Show();
    // Show returns at once, unlike a modal call; the events run here let the window appear before
    // its controls are read and clicked.
    runEventsFor(std::chrono::milliseconds(50));
    EXPECT_EQ(about.versionText(), L"V2.8 (5)");
    EXPECT_EQ(about.GetTitle(), L"About Morvane");
    auto& web = control<ClickableText>(about, CAboutDlg::WebSiteLink);
    auto& chat = control<ClickableText>(about, CAboutDlg::ChatLink);
    EXPECT_EQ(web.GetLabel(), L"Please visit https://morvane.example/ for more information or");
    EXPECT_EQ(chat.GetLabel(), L"join my discord server at https://chat.morvane.example/");
    saveScreenshot(about, "about");
    click(web);
    click(chat);
    // Comparing the whole list checks the order too, and that each click opened exactly one
    // address, without the words around it in the label.
    EXPECT_EQ(opened, (std::vector<std::wstring>{L"https://morvane.example/", L"https://chat.morvane.example/"}));
    EXPECT_NE(about.FindWindow(wxID_OK), nullptr);
}

}  // namespace
