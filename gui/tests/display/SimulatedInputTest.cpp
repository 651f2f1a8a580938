// The main dialog driven by synthesised mouse and keyboard input (wx's UI action simulator),
// the way a user works it: a click on the second tab, a name typed into the write page,
// Escape at the end.
#include <wx/checkbox.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "WindowTest.h"
#include "gui/TarvelinWinDlg.h"
#include "gui/WriteToDiskPage.h"
#include "logic/MemorySettings.h"

namespace {

using namespace Tarvelin;
using namespace morvane_test;
using namespace std::chrono_literals;

TEST(SimulatedInput, TypingAnIpfNameDisablesTheAdfBoxesAndEscapeLeavesWithoutSaving) {
    REQUIRE_DISPLAY();
    MemorySettings settings;
    RecordedMessages messages;
    MainDialogServices services;
    services.settings = &settings;
    services.messages = &messages;
    services.listPorts = [] { return std::vector<std::wstring>{L"COM3"}; };
    services.watchDevices = false;
    auto* dialog = new CTarvelinWinDlg(nullptr, std::move(services));
    dialog->Show();
    dialog->Raise();
    if (!runEventsUntil([&] { return dialog->IsActive(); }, 3s)) {
        dialog->Destroy();
        GTEST_SKIP() << "the dialog never got the keyboard (no window manager on this display?)";
    }

    wxUIActionSimulator input;
    wxNotebook& tabs = dialog->tabs();
    // The tab headers sit at the left of the row above the pages: coming from the right, the
    // first header a click lands on is the second tab's.
    const int headerY = (tabs.GetPage(0)->GetScreenPosition().y - tabs.GetScreenPosition().y) / 2;
    for (int x = tabs.GetSize().x - 10; x > 0 && tabs.GetSelection() != 1; x -= 16) {
        input.MouseMove(tabs.GetScreenPosition() + wxPoint(x, headerY));
        input.MouseClick();
        runEventsUntil([&] { return tabs.GetSelection() == 1; }, 60ms);
    }
    ASSERT_EQ(tabs.GetSelection(), 1) << "no click reached the second tab";
    EXPECT_TRUE(dialog->writePage().IsShown());

    auto& name = control<wxTextCtrl>(dialog->writePage(), CWriteToDiskPage::FileNameEdit);
    input.MouseMove(name.GetScreenRect().GetLeftTop() + wxPoint(10, name.GetSize().y / 2));
    input.MouseClick();
    ASSERT_TRUE(runEventsUntil([&] { return wxWindow::FindFocus() == &name; }, 2s));
    input.Text("game.ipf");
    ASSERT_TRUE(runEventsUntil([&] { return name.GetValue() == L"game.ipf"; }, 2s)) << name.GetValue();
    for (int id : {CWriteToDiskPage::PrecompBox, CWriteToDiskPage::IndexBox})
        EXPECT_FALSE(control<wxCheckBox>(dialog->writePage(), id).IsEnabled());
    for (int id : {CWriteToDiskPage::VerifyBox, CWriteToDiskPage::EraseBox})
        EXPECT_TRUE(control<wxCheckBox>(dialog->writePage(), id).IsEnabled());

    input.Char(WXK_BACK);
    input.Char(WXK_BACK);
    input.Char(WXK_BACK);
    input.Text("adf");
    ASSERT_TRUE(runEventsUntil([&] { return name.GetValue() == L"game.adf"; }, 2s)) << name.GetValue();
    EXPECT_TRUE(control<wxCheckBox>(dialog->writePage(), CWriteToDiskPage::VerifyBox).IsEnabled());

    input.Char(WXK_ESCAPE);
    EXPECT_TRUE(runEventsUntil([&] { return !dialog->IsShown(); }, 2s));
    EXPECT_TRUE(settings.writes().empty());
    dialog->Destroy();
    runEventsFor(10ms);
}

}  // namespace
