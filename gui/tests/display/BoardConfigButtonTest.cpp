// The board settings button on the virtual board: the five settings are read into the boxes
// and written back with Save; Cancel and Escape leave the board alone; old firmware, a port
// that does not open and a port held by another program are refused with their messages.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/uiaction.h>

#include <memory>

#include "PortHoldingChild.h"
#include "WindowTest.h"
#include "base/WideText.h"
#include "gui/EEPromDialog.h"
#include "gui/PortHolders.h"
#include "gui/TarvelinWinDlg.h"
#include "logic/MemorySettings.h"
#include "sim/VirtualBoard.h"

namespace {

using namespace Tarvelin;
using namespace morvane_test;
using namespace std::chrono_literals;

// The board's EEPROM bytes of each setting when it is on (DISKCHANGE, PLUS, ALLDD, SLOW, INDEX).
const std::vector<std::vector<uint8_t>> OnBytes{{'K', 'e', 's', 'q'}, {0x2B, 0xB2}, {'D', 'S'}, {'S', 'w'}, {'i', 'a'}};
const int FirstAddress[] = {0, 4, 6, 8, 10};

class BoardConfigButton : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_DISPLAY();
        ASSERT_TRUE(board.start());
        for (int address = 0; address < 12; ++address) board.setEepromByte(address, 0);
    }
    void TearDown() override {
        if (dialog) dialog->Destroy();
        if (displayReady()) runEventsFor(10ms);
    }

    void setOnBoard(size_t setting, bool on) {
        for (size_t i = 0; i < OnBytes[setting].size(); ++i)
            board.setEepromByte(FirstAddress[setting] + int(i), on ? OnBytes[setting][i] : 0);
    }
    bool onBoard(size_t setting) {
        for (size_t i = 0; i < OnBytes[setting].size(); ++i)
            if (board.eepromByte(FirstAddress[setting] + int(i)) != OnBytes[setting][i]) return false;
        return true;
    }
    // EEPROM commands ("E" address, "e" address value) the PC sent since the wire log was
    // cleared; their parameters are skipped, as they may look like commands.
    int commandsSent(uint8_t command) {
        const std::vector<uint8_t> sent = board.bytesFromPc();
        int count = 0;
        for (size_t i = 0; i < sent.size(); ++i) {
            if (sent[i] != 'E' && sent[i] != 'e') continue;
            if (sent[i] == command) ++count;
            i += sent[i] == 'e' ? 2 : 1;
        }
        return count;
    }

    // Presses the button with the given port as the only device; while the settings dialog
    // is up, inDialog gets it (and must end it).
    void press(const std::wstring& port, std::function<void(CEEPromDialog&)> inDialog = {}) {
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
        shownValues.reset();
        Watcher watch([&] {
            CEEPromDialog* settingsDialog = shownWindow<CEEPromDialog>();
            if (!settingsDialog) return false;
            shownValues = settingsDialog->values();
            if (inDialog) inDialog(*settingsDialog);
            else settingsDialog->EndModal(wxID_CANCEL);
            return true;
        });
        click(control<wxButton>(*dialog, CTarvelinWinDlg::ConfigButton));
    }

    sim::VirtualBoard board;
    MemorySettings settings;
    RecordedMessages messages;
    std::wstring listed;
    std::optional<BoardSettingValues> shownValues;
    CTarvelinWinDlg* dialog = nullptr;
};

TEST_F(BoardConfigButton, ShowsTheBoardsSettingsAndSavesAllFive) {
    setOnBoard(0, true);
    setOnBoard(3, true);
    const std::wstring port = fromUtf8(board.devicePath());
    press(port, [this](CEEPromDialog& shown) {
        saveScreenshot(shown, "board-settings");
        shown.box(0).SetValue(false);
        shown.box(2).SetValue(true);
        board.clearWireLog();
        click(control<wxButton>(shown, wxID_OK));
    });
    ASSERT_TRUE(shownValues);
    EXPECT_EQ(*shownValues, (BoardSettingValues{true, false, false, true, false}));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(settings.values().at(L"ComPort"), port);  // saved first, as every button does
    const bool expected[] = {false, false, true, true, false};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(onBoard(i), expected[i]) << "setting " << i;
    EXPECT_EQ(commandsSent('e'), 12);  // every byte of all five, changed or not
    EXPECT_EQ(commandsSent('E'), 0);   // not read back

    // Save with nothing changed still writes all five.
    press(port, [this](CEEPromDialog& shown) {
        board.clearWireLog();
        pressKey(shown, WXK_RETURN);
    });
    EXPECT_EQ(commandsSent('e'), 12);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(onBoard(i), expected[i]) << "setting " << i;
}

TEST_F(BoardConfigButton, CancelEscapeAndTheCloseBoxLeaveTheBoardAlone) {
    const std::wstring port = fromUtf8(board.devicePath());
    const std::vector<std::function<void(CEEPromDialog&)>> leave{
        [](CEEPromDialog& shown) { click(control<wxButton>(shown, wxID_CANCEL)); },
        [](CEEPromDialog& shown) { pressKey(shown, WXK_ESCAPE); },
        [](CEEPromDialog& shown) { shown.Close(); },
    };
    for (size_t way = 0; way < leave.size(); ++way) {
        press(port, [&](CEEPromDialog& shown) {
            for (size_t i = 0; i < 5; ++i) shown.box(i).SetValue(true);
            board.clearWireLog();
            leave[way](shown);
        });
        EXPECT_TRUE(shownValues) << "way " << way;
        EXPECT_EQ(commandsSent('e'), 0) << "way " << way;
        for (size_t i = 0; i < 5; ++i) EXPECT_FALSE(onBoard(i)) << "way " << way << ", setting " << i;
    }
}

// Enter presses the focused push button: Cancel leaves the board alone; from a check box it
// is Save.
TEST_F(BoardConfigButton, EnterPressesTheFocusedButtonAndSaveFromACheckBox) {
    const std::wstring port = fromUtf8(board.devicePath());
    struct Case {
        const char* name;
        int focus;  // the control's ID
        int writes;
    };
    const Case cases[] = {
        {"Cancel", wxID_CANCEL, 0},
        {"Save", wxID_OK, 12},
        {"check box", BoardSettingBoxes[2].id, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool closed = false;
        press(port, [&](CEEPromDialog& shown) {
            for (size_t i = 0; i < 5; ++i) shown.box(i).SetValue(true);
            board.clearWireLog();
            pressKey(*shown.FindWindow(c.focus), WXK_RETURN);
            closed = !shown.IsModal();
            if (!closed) shown.EndModal(wxID_CANCEL);
        });
        EXPECT_TRUE(closed);
        EXPECT_EQ(commandsSent('e'), c.writes);
    }

    // The same from the keyboard, as the user does it: Tab from Save to Cancel, then Enter. The
    // keys are driven from the dialog's own modal loop, one step a tick.
    enum class Step { WaitActive, WaitOnSave, WaitOnCancel, WaitClosed, Done, NoKeyboard };
    Step step = Step::WaitActive;
    std::unique_ptr<Watcher> keys;
    wxUIActionSimulator input;
    press(port, [&](CEEPromDialog& shown) {
        shown.box(0).SetValue(true);
        board.clearWireLog();
        const auto began = std::chrono::steady_clock::now();
        keys = std::make_unique<Watcher>([&, began, dialog = &shown] {
            const bool late = std::chrono::steady_clock::now() - began > 4s;
            wxWindow* focus = wxWindow::FindFocus();
            switch (step) {
                case Step::WaitActive:
                    if (dialog->IsActive()) {
                        dialog->FindWindow(wxID_OK)->SetFocus();
                        step = Step::WaitOnSave;
                    }
                    break;
                case Step::WaitOnSave:
                    if (focus == dialog->FindWindow(wxID_OK)) {
                        input.Char(WXK_TAB);
                        step = Step::WaitOnCancel;
                    }
                    break;
                case Step::WaitOnCancel:
                    if (focus == dialog->FindWindow(wxID_CANCEL)) {
                        input.Char(WXK_RETURN);
                        step = Step::WaitClosed;
                    }
                    break;
                case Step::WaitClosed:
                    if (!dialog->IsModal()) step = Step::Done;
                    break;
                default: break;
            }
            if (step == Step::Done) return true;
            if (!late) return false;
            if (step != Step::WaitActive) ADD_FAILURE() << "the keys stopped at step " << int(step);
            step = Step::NoKeyboard;
            if (dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
            return true;
        });
    });
    runEventsUntil([&] { return !shownWindow<CEEPromDialog>(); }, 6s);
    if (step == Step::WaitClosed || step == Step::Done) {
        EXPECT_EQ(commandsSent('e'), 0);
    }
}

bool showsText(wxWindow& window, const wxString& text) {
    if (auto* control = dynamic_cast<wxControl*>(&window); control && control->GetLabelText().Contains(text)) return true;
    for (wxWindow* child : window.GetChildren())
        if (showsText(*child, text)) return true;
    return false;
}

// A board that does not answer holds the opening of the port for many seconds: meanwhile the
// windows keep painting and a note says what the program waits for. Here the board comes to
// life during the wait, and its settings are shown.
TEST_F(BoardConfigButton, ASilentBoardIsWaitedForWithTheWindowsPaintingAndANote) {
    board.setLinkFaults([] {
        sim::LinkFaults faults;
        faults.silent = true;
        return faults;
    }());
    int ticks = 0;
    bool noted = false;
    Watcher waiting([&] {
        if (shownWindow<CEEPromDialog>()) return true;
        ++ticks;
        for (wxWindow* window : wxTopLevelWindows) {
            if (noted || !window->IsShown() || !showsText(*window, L"Opening COM port and setting up device...")) continue;
            noted = true;
            saveScreenshot(*dialog, "board-settings-waiting");
        }
        if (noted && ticks >= 40) board.setLinkFaults({});
        return false;
    });
    press(fromUtf8(board.devicePath()), [](CEEPromDialog& shown) { shown.EndModal(wxID_CANCEL); });
    EXPECT_TRUE(noted);
    EXPECT_GE(ticks, 40);
    EXPECT_TRUE(shownValues);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(BoardConfigButton, AFailedSaveIsReportedAndTheDialogStillCloses) {
    sim::BoardConfig config = board.config();
    config.eepromFile = "/proc/morvane-no-such-dir/eeprom";  // every write is answered "0"
    board.setConfig(config);
    press(fromUtf8(board.devicePath()), [](CEEPromDialog& shown) {
        shown.box(1).SetValue(true);
        click(control<wxButton>(shown, wxID_OK));
    });
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, L"Sorry");
    EXPECT_EQ(messages.shown[0].text, L"An error occured saving these settings.  Please try again.");
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Warning);
    EXPECT_EQ(shownWindow<CEEPromDialog>(), nullptr);
}

TEST_F(BoardConfigButton, OldFirmwareAndPortsThatDoNotOpenAreRefused) {
    sim::FirmwareSpec old;
    old.major = 1;
    old.minor = 8;
    board.setFirmware(old);
    board.clearWireLog();
    press(fromUtf8(board.devicePath()));
    EXPECT_FALSE(shownValues);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, L"Sorry");
    EXPECT_EQ(messages.shown[0].text, L"This feature requires at least V1.9 of the Morvane firmware");
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Warning);
    EXPECT_EQ(commandsSent('E'), 0);  // refused before any setting is read

    press(L"/dev/morvane-no-such-port");
    EXPECT_FALSE(shownValues);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, L"Sorry");
    EXPECT_EQ(messages.shown[0].text, L"Unable to communicate with the COM port.  Please check port or run diagnostics.");
}

TEST_F(BoardConfigButton, APortInUseNamesTheProgramHoldingIt) {
    PortHoldingChild holder(board.devicePath(), true);
    ASSERT_TRUE(holder.ok());
    press(fromUtf8(board.devicePath()));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, L"Error");
    EXPECT_EQ(messages.shown[0].text, L"Unable to connect to this COM port.\n\n" +
                                          fromUtf8(PortHoldingChild::executableName()) +
                                          L" is using it.\n\nPlease close this application and try again.");
}

}  // namespace
