// The diagnostics window on the virtual board, reached through the stand-in D2XX library (the
// CTS test needs a modem line, which a pseudo-terminal lacks): the guided test runs to its end
// in the log with every question answered by the test, and the window keeps to its close rules.
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "WindowTest.h"
#include "gui/DiagnosticsDialog.h"
#include "gui/TarvelinWinDlg.h"
#include "gui/logic/DiagnosticsLog.h"
#include "logic/MemorySettings.h"
#include "sim/VirtualBoard.h"
#include "tests/ftdi/FakeD2xxSession.h"

namespace {

using namespace Tarvelin;
using namespace morvane_test;
using namespace std::chrono_literals;

// The probe is a plain function pointer, so the board comes through the untyped argument. It has
// to be the pointer given to setCtsProbe, and the board must live as long as the fake session may
// ask.
int boardCts(int, void* board) { return static_cast<const sim::VirtualBoard*>(board)->ctsHigh() ? 1 : 0; }

// Built from the serial "S" and description "D" of the fake device in SetUp. The same text returns
// in the window's caption and in the first line of the log.
const std::wstring Port = L"FTDI:S (D)";

// Sets up the main dialog over a fake D2XX device that leads to the virtual board. The board is
// declared before the fake session, which holds a pointer to it, so the board is destroyed last.
class DiagnosticsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_DISPLAY();
        sim::BoardConfig config;
        config.firmware.features = sim::FirmwareSpec::DensityDetect;
        config.drive.writeProtected = true;  // the test disk, write protected as asked
        board = std::make_unique<sim::VirtualBoard>(config);
        std::string error;
        ASSERT_TRUE(board->loadScp(std::string(MORVANE_FIXTURES_DIR) + "/dd-random.scp", &error)) << error;
        ASSERT_TRUE(board->start(&error)) << error;
        // The fake device is tied to the board's own device path, so what the program sends
        // through D2XX reaches the virtual board.
        fake = std::make_unique<FakeD2xxSession>(std::vector<FakeDevice>{{"S", "D", 0x04036001, 1, board->devicePath()}});
        fake->setCtsProbe(&boardCts, board.get());

        MainDialogServices services;
        services.settings = &settings;
        services.messages = &messages;
        services.listPorts = [] { return std::vector<std::wstring>{Port}; };
        services.watchDevices = false;
        services.diagnosticEnvironment = [this] {
            DiagnosticEnvironment environment;
            // Time is simulated: it starts at zero, wait adds its pause and returns at once, and
            // now reports the sum. A pause of two seconds thus moves the clock by two seconds
            // without holding up the test.
            environment.now = [this] { return clock.load(); };
            environment.wait = [this](std::chrono::milliseconds pause) { clock = clock.load() + pause; };
            environment.latestFirmware = [] { return std::optional<VersionTriple>(VersionTriple{1, 9, 22}); };
            environment.testText = "Morvane diagnostic text";
            // Appears again in the last line of a successful log, which the first test compares
            // word for word.
            environment.supportChat = "https://chat.example/";
            return environment;
        };
        // The user says yes to everything, and makes the disk writable when asked for the write test.
        messages.answer = [this](const MessageBoxText& box) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. The protection is lifted before the answer is returned, so the disk is already
            // writable when the diagnostic goes on.
            if (box.text.rfind(L"Would you like to test writing", 0) == 0) board->setWriteProtected(false);
            return RecordedMessages::firstButton(box.buttons);
        };
        dialog = new CTarvelinWinDlg(nullptr, std::move(services));
        dialog->Show();
        runEventsFor(50ms);
    }
    // Also runs when SetUp stopped at a failed assertion, so the dialog may still be null.
    // Destroying a top-level window is deferred, so events are pumped to let it go before the fake
    // session under it is released.
    void TearDown() override {
        if (dialog) dialog->Destroy();
        if (displayReady()) runEventsFor(10ms);
        fake.reset();
    }

    std::unique_ptr<sim::VirtualBoard> board;
    std::unique_ptr<FakeD2xxSession> fake;
    std::atomic<std::chrono::nanoseconds> clock{std::chrono::nanoseconds(0)};
    MemorySettings settings;
    RecordedMessages messages;
    CTarvelinWinDlg* dialog = nullptr;
};

TEST_F(DiagnosticsWindow, RunsToItsEndInTheLogAndClosesOnlyAfterwards) {
    wxString caption, log;
    // The flags start with the value that fails the checks below, so a stage the watcher never
    // reached can't pass unnoticed.
    bool keysKeptItOpenWhileRunning = false, closeBoxRefusedWhileRunning = false, keysKeptItOpenAfterwards = false;
    bool closeBoxOfferedWhileRunning = true;
    // Kept between calls of the watcher: 0 tries to close the running window, 1 waits for the
    // diagnostic to end, and 2 means that the final close was asked for.
    int stage = 0;
    Watcher watch([&] {
        CDiagnosticsDialog* diagnostics = shownWindow<CDiagnosticsDialog>();
        if (!diagnostics) return false;
        switch (stage) {
            case 0:  // running
                caption = diagnostics->GetTitle();
                closeBoxOfferedWhileRunning = diagnostics->closeOffered();
                pressKey(*diagnostics, WXK_ESCAPE);
                // Enter goes to the log control and Escape to the window itself, so a key is tried
                // from both places.
                pressKey(diagnostics->log(), WXK_RETURN);
                runEventsFor(20ms);
                // Both conditions are needed, since the window must be visible and its modal loop
                // must not have ended.
                keysKeptItOpenWhileRunning = diagnostics->IsShown() && diagnostics->IsModal();
                // Close asks the window as its close box would. While the diagnostic runs the
                // request has to be refused, which the next check records.
                diagnostics->Close();
                runEventsFor(20ms);
                closeBoxRefusedWhileRunning = diagnostics->IsShown() && diagnostics->IsModal();
                stage = 1;
                return false;
            case 1:  // waiting for the end
                if (diagnostics->running()) return false;
                runEventsFor(50ms);  // the worker's last message
                log = diagnostics->log().GetValue();
                saveScreenshot(*diagnostics, "diagnostics");
                // The keys are tried again now that closing is allowed: even then they must leave
                // the log on the screen, and Close alone ends the window.
                pressKey(*diagnostics, WXK_ESCAPE);
                pressKey(*diagnostics, WXK_RETURN);
                runEventsFor(20ms);
                keysKeptItOpenAfterwards = diagnostics->IsShown() && diagnostics->IsModal();
                EXPECT_TRUE(diagnostics->closeOffered());
                stage = 2;
                diagnostics->Close();
                return true;
        }
        return true;
    });
    // The click returns after the modal diagnostics window has ended, so the watcher's results are
    // complete on the next line.
    click(control<wxButton>(*dialog, CTarvelinWinDlg::DiagnosticsButton));
    EXPECT_EQ(stage, 2);
    EXPECT_EQ(shownWindow<CDiagnosticsDialog>(), nullptr);
    EXPECT_EQ(caption, L"Running Diagnostics on FTDI:S (D)");
    EXPECT_FALSE(closeBoxOfferedWhileRunning);
    EXPECT_TRUE(keysKeptItOpenWhileRunning);
    EXPECT_TRUE(closeBoxRefusedWhileRunning);
    EXPECT_TRUE(keysKeptItOpenAfterwards);

    const std::wstring text = log.ToStdWstring();
    EXPECT_EQ(text.rfind(L"Attempting to open and use FTDI:S (D) without CTS\r\nTesting CTS pin\r\n", 0), 0u) << text;
    EXPECT_NE(text.find(L"\r\nTracks found!\r\n"), std::wstring::npos) << text;
    const std::wstring ending = L"Hurray! Writing was successful.  Your Arduino is ready for use! - Send us a photo\r\n"
                                L"or join my Discord server at https://chat.example/\r\n";
    // Has to stop the test, because the sizes are unsigned and the subtraction below would wrap
    // round for a log shorter than the ending.
    ASSERT_GE(text.size(), ending.size());
    EXPECT_EQ(text.substr(text.size() - ending.size()), ending) << text;
    EXPECT_EQ(text.find(L"DIAGNOSTICS FAILED"), std::wstring::npos) << text;

    // Every question and prompt came as its box; the user's answers went back as yes.
    ASSERT_GE(messages.asked.size(), 4u);
    // Both flags are needed because the loop would accept a list made up of questions alone or
    // prompts alone.
    bool sawQuestion = false, sawPrompt = false;
    for (const AskedQuestion& asked : messages.asked) {
        if (asked.box.buttons == MessageButtons::YesNo) {
            sawQuestion = true;
            EXPECT_EQ(asked.box.caption, L"Diagnostics Question");
            EXPECT_EQ(asked.box.icon, MessageIcon::Question);
        } else {
            sawPrompt = true;
            EXPECT_EQ(asked.box.buttons, MessageButtons::OkCancel);
            EXPECT_EQ(asked.box.caption, L"Diagnostics Prompt");
            EXPECT_EQ(asked.box.icon, MessageIcon::Information);
        }
    }
    EXPECT_TRUE(sawQuestion);
    EXPECT_TRUE(sawPrompt);
    EXPECT_EQ(messages.asked.front().box.text.rfind(L"Please insert a *write protected* disk", 0), 0u);
}

TEST_F(DiagnosticsWindow, ANoGoesBackToTheDiagnosticAndFailuresAreMarkedInTheLog) {
    // Replaces the answers set up by the fixture, so nothing lifts the write protection here.
    // Questions get No, while prompts get OK so that the diagnostic goes on to its first question.
    messages.answer = [](const MessageBoxText& box) {
        return box.buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
    };
    wxString log;
    Watcher watch([&] {
        CDiagnosticsDialog* diagnostics = shownWindow<CDiagnosticsDialog>();
        // The window stays open after a failure just as after a success, so the watcher waits for
        // the run to end, reads the log and closes the window itself.
        if (!diagnostics || diagnostics->running()) return false;
        runEventsFor(50ms);
        log = diagnostics->log().GetValue();
        diagnostics->Close();
        return true;
    });
    click(control<wxButton>(*dialog, CTarvelinWinDlg::DiagnosticsButton));
    // "Did the floppy disk start spinning...?" answered No.
    const std::wstring text = log.ToStdWstring();
    // Each line of the failure message carries the mark of its own, and nothing may follow them in
    // the log.
    const std::wstring ending =
        L"DIAGNOSTICS FAILED: Please check the drive has power and the following PINS on the Arduino: 5 and 11\r\n"
        L"DIAGNOSTICS FAILED: It's possible you may also need need to provide a seperate 5V power supply for this drive.\r\n";
    ASSERT_GE(text.size(), ending.size()) << text;
    EXPECT_EQ(text.substr(text.size() - ending.size()), ending) << text;
    EXPECT_EQ(fake->openHandles(), 0);  // the link was closed when the diagnostic ended
}

}  // namespace
