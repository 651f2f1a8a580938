// The board settings button on the virtual board: the link is opened and the firmware checked
// before the user hears that the dialog is not in this build; a port held by another program
// is reported with that program's name.
#include <wx/button.h>

#include "PortHoldingChild.h"
#include "WindowTest.h"
#include "base/WideText.h"
#include "gui/TarvelinWinDlg.h"
#include "gui/PortHolders.h"
#include "logic/MemorySettings.h"
#include "sim/VirtualBoard.h"

namespace {

using namespace Tarvelin;
using namespace morvane_test;
using namespace std::chrono_literals;

class BoardConfigButton : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_DISPLAY();
        ASSERT_TRUE(board.start());
    }
    void TearDown() override {
        if (dialog) dialog->Destroy();
        if (displayReady()) runEventsFor(10ms);
    }

    // The dialog with the given port as its only device, pressing the button once.
    ShownMessage press(const std::wstring& port) {
        if (!dialog) {
            MainDialogServices services;
            services.settings = &settings;
            services.messages = &messages;
            services.listPorts = [this] { return std::vector<std::wstring>{listed}; };
            services.findPortHolders = [](const std::wstring& name) { return findPortHolders(name); };
            services.watchDevices = false;
            listed = port;
            dialog = new CTarvelinWinDlg(nullptr, std::move(services));
        }
        listed = port;
        dialog->refreshPortList();
        dialog->portList().SetSelection(0);
        messages.shown.clear();
        click(control<wxButton>(*dialog, CTarvelinWinDlg::ConfigButton));
        EXPECT_EQ(messages.shown.size(), 1u);
        return messages.shown.empty() ? ShownMessage{} : messages.shown.front();
    }

    sim::VirtualBoard board;
    MemorySettings settings;
    RecordedMessages messages;
    std::wstring listed;
    CTarvelinWinDlg* dialog = nullptr;
};

TEST_F(BoardConfigButton, ReachesTheBoardAndChecksItsFirmware) {
    const std::wstring port = fromUtf8(board.devicePath());
    ShownMessage shown = press(port);
    EXPECT_EQ(shown.caption, L"Morvane EEPROM Config");
    EXPECT_EQ(shown.text, L"The board settings dialog is not available in this build of MorvaneWin.");
    EXPECT_EQ(settings.values().at(L"ComPort"), port);  // saved first, as every button does

    sim::FirmwareSpec old;
    old.major = 1;
    old.minor = 8;
    board.setFirmware(old);
    shown = press(port);
    EXPECT_EQ(shown.caption, L"Sorry");
    EXPECT_EQ(shown.text, L"This feature requires at least V1.9 of the Morvane firmware");
    EXPECT_EQ(shown.icon, MessageIcon::Warning);

    shown = press(L"/dev/morvane-no-such-port");
    EXPECT_EQ(shown.caption, L"Sorry");
    EXPECT_EQ(shown.text, L"Unable to communicate with the COM port.  Please check port or run diagnostics.");
}

TEST_F(BoardConfigButton, APortInUseNamesTheProgramHoldingIt) {
    PortHoldingChild holder(board.devicePath(), true);
    ASSERT_TRUE(holder.ok());
    const ShownMessage shown = press(fromUtf8(board.devicePath()));
    EXPECT_EQ(shown.caption, L"Error");
    EXPECT_EQ(shown.text, L"Unable to connect to this COM port.\n\n" + fromUtf8(PortHoldingChild::executableName()) +
                              L" is using it.\n\nPlease close this application and try again.");
}

}  // namespace
