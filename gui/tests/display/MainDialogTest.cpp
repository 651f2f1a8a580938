// The main dialog and its two pages, driven through their controls.
#include <atomic>
#include <map>
#include <memory>
#include <thread>

#include <wx/checkbox.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "logic/MemorySettings.h"
#include "WindowTest.h"
#include "gui/ClickableControls.h"
#include "gui/ReadFromDiskPage.h"
#include "gui/RunningDlg.h"
#include "gui/TarvelinWinDlg.h"
#include "gui/WriteToDiskPage.h"

namespace {

using namespace Tarvelin;
using namespace morvane_test;
using namespace std::chrono_literals;

// The dialog with the test's own services: a port list that the test changes and counts.
class MainDialog : public ::testing::Test {
protected:
    // The dialog is not made here: each test calls open() itself, because ports and published have
    // to be set before the dialog is built.
    void SetUp() override { REQUIRE_DISPLAY(); }
    void TearDown() override {
        // Tests that destroy the dialog themselves set dialog_ back to nullptr, so it is not
        // destroyed a second time here.
        if (dialog_) dialog_->Destroy();
        // wxWidgets deletes a destroyed top-level window later, from its event loop. Running
        // events here lets the dialog go while settings and messages, which it was given by
        // pointer, still exist.
        if (displayReady()) runEventsFor(10ms);
    }

    // Builds the dialog on a new settings store holding the given values, shows it and returns
    // once it has been painted. It overwrites dialog_ without destroying what was there, so a test
    // that opens a second dialog must destroy the first one before.
    CTarvelinWinDlg& open(std::map<std::wstring, std::wstring> stored = {}) {
        // Replacing the whole store also drops the writes recorded for an earlier dialog, so
        // settings.writes() speaks of the current one.
        settings = MemorySettings(std::move(stored));
        MainDialogServices services;
        services.settings = &settings;
        services.messages = &messages;
        // Reads ports through this at every call, so a list changed by the test after open() is
        // seen at the next listing. The counter is how the tests notice a refresh.
        services.listPorts = [this] {
            ++listings;
            return ports;
        };
        // The value is copied into the lambda when the dialog is opened. The look-up does not run
        // on the test's thread, so it must not share published with it, and setting published
        // after open() has no effect on this dialog.
        services.lookUpPublishedVersion = [version = published] { return version; };
        services.openAddress = [this](const std::wstring& address) { opened.push_back(address); };
        // An empty search result keeps the processes of the machine that runs the tests out of the
        // port error message.
        services.findPortHolders = [](const std::wstring&) { return PortHolderSearch{}; };
        // Without the watching, devices plugged into the test machine cause no refresh, so the
        // exact counts of listings hold.
        services.watchDevices = false;
        dialog_ = new CTarvelinWinDlg(nullptr, std::move(services));
        // GTK shows a top-level window only once the window manager has framed it; a dialog
        // hidden before that would come back. Its first paint tells that it is on screen.
        auto painted = std::make_shared<bool>(false);
        // The flag is shared rather than a local captured by reference, because the handler stays
        // bound to the footer and runs again after open() has returned.
        dialog_->footer().Bind(wxEVT_PAINT, [painted](wxPaintEvent& event) {
            *painted = true;
            // Without Skip() the event would end here and the footer's own painting would not run.
            event.Skip();
        });
        dialog_->Show();
        EXPECT_TRUE(runEventsUntil([painted] { return *painted; }, 5s)) << "the dialog never appeared";
        runEventsFor(20ms);
        return *dialog_;
    }

    // Tests fill this field with ChangeValue, which sends no text event, where they need just the
    // text in place. The write page's field gets SetValue instead, since the page reacts to the
    // event by enabling or greying its boxes.
    wxTextCtrl& readName() { return control<wxTextCtrl>(dialog_->readPage(), CReadFromDiskPage::FileNameEdit); }
    wxTextCtrl& writeName() { return control<wxTextCtrl>(dialog_->writePage(), CWriteToDiskPage::FileNameEdit); }
    wxCheckBox& box(int id) { return control<wxCheckBox>(dialog_->writePage(), id); }
    // IsShown() tells the note's own state and not whether its page is in front, so this also
    // works while the write page is selected.
    bool noteShown(int id) { return control<wxStaticText>(dialog_->readPage(), id).IsShown(); }
    std::wstring selectedPort() { return dialog_->getSelectedPort(); }

    MemorySettings settings;
    RecordedMessages messages;
    // With two entries, a search that begins at the second one gives COM3 and one that begins at
    // the first gives COM1, so the tests can tell them apart.
    std::vector<std::wstring> ports{L"COM1", L"COM3"};
    // Counts calls of the port listing, the one made while the dialog opens included. Tests take
    // its value before a step and compare with it afterwards.
    std::atomic<int> listings{0};
    // Empty means that the look-up found no version, which leaves the footer at its normal text.
    std::optional<VersionTriple> published;
    // Addresses the dialog asked to open, recorded here instead of starting a browser.
    std::vector<std::wstring> opened;
    // Released through Destroy(), not delete; nullptr means that there is nothing left for
    // TearDown to destroy.
    CTarvelinWinDlg* dialog_ = nullptr;
};

// Fixes the state of a first start, with an empty store. The last checks also show that opening
// the dialog writes nothing: values get into the store by saving, not by being read as defaults.
TEST_F(MainDialog, StartsFromTheDefaultsWhenNothingIsStored) {
    CTarvelinWinDlg& dialog = open();
    EXPECT_EQ(dialog.diskTypeList().GetStringSelection(), L"DD");
    EXPECT_EQ(dialog.diskTypeList().GetCount(), 3u);
    EXPECT_EQ(dialog.tabs().GetSelection(), 0);
    EXPECT_TRUE(dialog.readPage().IsShown());
    EXPECT_EQ(dialog.readPage().formatIndex(), 0);
    EXPECT_EQ(dialog.readPage().cylinderCount(), 80);
    EXPECT_TRUE(control<wxRadioButton>(dialog.readPage(), CReadFromDiskPage::Cylinders80).GetValue());
    for (int note : {CReadFromDiskPage::ScpNote1, CReadFromDiskPage::ScpNote2, CReadFromDiskPage::ScpNote3})
        EXPECT_FALSE(noteShown(note));
    EXPECT_TRUE(box(CWriteToDiskPage::VerifyBox).GetValue());
    EXPECT_TRUE(box(CWriteToDiskPage::PrecompBox).GetValue());
    EXPECT_FALSE(box(CWriteToDiskPage::EraseBox).GetValue());
    EXPECT_TRUE(box(CWriteToDiskPage::IndexBox).GetValue());
    // An empty stored port is searched for like any text, from the second entry on.
    EXPECT_EQ(selectedPort(), L"COM3");
    EXPECT_EQ(dialog.footer().GetLabel(), L"Morvane 2.8.5, Created by the Morvane developers - https://morvane.example/");
    EXPECT_EQ(dialog.updateState(), 0);
    EXPECT_EQ(dialog.GetTitle(), L"Morvane - Amiga Floppy Disk Reader and Writer");
    EXPECT_TRUE(settings.writes().empty());
    saveScreenshot(dialog, "main-read");
}

// The stored "3" is not the text of any entry. It has to end on the third one, passing over COM10
// and not taking COM31, which also contains a 3.
TEST_F(MainDialog, StoredValuesSelectTheirEntriesAndAStoredThreeSelectsComThree) {
    ports = {L"COM1", L"COM10", L"COM3 (USB Serial Port)", L"COM31", L"FTDI:A1 (FT232R USB UART)"};
    // Three kinds of text are tried on the check boxes: "0" and "1" are taken as they stand, "abc"
    // counts as off like a zero, and the empty text counts as not stored, so the index box keeps
    // its default, ticked.
    CTarvelinWinDlg& dialog = open({{L"ComPort", L"3"}, {L"disksize", L"2"}, {L"currentmode", L"1"},
                                    {L"fileFormat", L"1"}, {L"tracks", L"82"}, {L"verify", L"0"},
                                    {L"precomp", L"abc"}, {L"erase", L"1"}, {L"useindex", L""}});
    EXPECT_EQ(selectedPort(), L"COM3 (USB Serial Port)");
    EXPECT_EQ(dialog.diskTypeList().GetStringSelection(), L"HD");
    EXPECT_EQ(dialog.tabs().GetSelection(), 1);
    EXPECT_TRUE(dialog.writePage().IsShown());
    EXPECT_FALSE(dialog.readPage().IsShown());
    EXPECT_EQ(dialog.readPage().formatIndex(), 1);
    EXPECT_EQ(dialog.readPage().cylinderCount(), 82);
    // The stored format has to bring its notes with it at the start, without the user choosing it
    // in the list.
    EXPECT_TRUE(noteShown(CReadFromDiskPage::ScpNote1));
    EXPECT_FALSE(box(CWriteToDiskPage::VerifyBox).GetValue());
    EXPECT_FALSE(box(CWriteToDiskPage::PrecompBox).GetValue());
    EXPECT_TRUE(box(CWriteToDiskPage::EraseBox).GetValue());
    EXPECT_TRUE(box(CWriteToDiskPage::IndexBox).GetValue());
    saveScreenshot(dialog, "main-write");
}

// 7 is beyond the three disk types, -1 is below the first format and 5 is beyond the two pages.
// The two lists end up with nothing selected, while the tabs stay on the first page.
TEST_F(MainDialog, IndexesOutsideTheListsLeaveThemWithoutASelection) {
    CTarvelinWinDlg& dialog = open({{L"disksize", L"7"}, {L"fileFormat", L"-1"}, {L"currentmode", L"5"}});
    EXPECT_EQ(dialog.diskTypeIndex(), wxNOT_FOUND);
    EXPECT_EQ(dialog.readPage().formatIndex(), wxNOT_FOUND);
    EXPECT_EQ(dialog.tabs().GetSelection(), 0);
    // Saving a list without a selection writes -1, the value of wxNOT_FOUND, and not the number
    // that was stored before: the 7 for the disk size becomes -1.
    dialog.saveSettings();
    EXPECT_EQ(settings.values().at(L"disksize"), L"-1");
    EXPECT_EQ(settings.values().at(L"fileFormat"), L"-1");
}

// The name is changed by the choice in the format list, so each step sets a name first and then
// chooses a format to look at the result.
TEST_F(MainDialog, FormatSwitchingRenamesTheFileAndShowsTheNotesForScp) {
    CTarvelinWinDlg& dialog = open();
    wxChoice& format = control<wxChoice>(dialog.readPage(), CReadFromDiskPage::FormatList);
    readName().ChangeValue(L"C:\\disks\\game.adf");
    choose(format, 1);
    EXPECT_EQ(readName().GetValue(), L"C:\\disks\\game.scp");
    for (int note : {CReadFromDiskPage::ScpNote1, CReadFromDiskPage::ScpNote2, CReadFromDiskPage::ScpNote3})
        EXPECT_TRUE(noteShown(note));
    saveScreenshot(dialog, "main-read-scp");
    choose(format, 0);
    EXPECT_EQ(readName().GetValue(), L"C:\\disks\\game.adf");
    EXPECT_FALSE(noteShown(CReadFromDiskPage::ScpNote2));

    readName().ChangeValue(L"C:\\my.files\\game");
    choose(format, 1);
    EXPECT_EQ(readName().GetValue(), L"C:\\my.scp");
    // A name without any dot is left as it is: the switch replaces an ending but does not add one.
    readName().ChangeValue(L"C:\\disks\\game");
    choose(format, 0);
    EXPECT_EQ(readName().GetValue(), L"C:\\disks\\game");
}

// ADZ, the third format: the name takes its ending, the flux fallback stays offered, and the
// choice is kept; on the write page an .adz name is an ADF with all its options.
TEST_F(MainDialog, TheAdzFormatNamesTheFileAdzAndIsKeptAndAnAdzIsWrittenAsAnAdf) {
    CTarvelinWinDlg& dialog = open();
    wxChoice& format = control<wxChoice>(dialog.readPage(), CReadFromDiskPage::FormatList);
    // The entry at index 2 is read and chosen below, so the test stops here if the list is
    // shorter.
    ASSERT_EQ(format.GetCount(), 3u);
    EXPECT_EQ(format.GetString(2), L"ADZ (gzip-compressed ADF)");
    readName().ChangeValue(L"/disks/game.adf");
    choose(format, 2);
    EXPECT_EQ(dialog.readPage().formatIndex(), 2);
    EXPECT_EQ(readName().GetValue(), L"/disks/game.adz");
    EXPECT_FALSE(noteShown(CReadFromDiskPage::ScpNote1));
    EXPECT_TRUE(control<wxCheckBox>(dialog.readPage(), CReadFromDiskPage::FluxFallbackBox).IsShown());
    saveScreenshot(dialog, "main-read-adz");
    // Going through SCP and back shows that .adz is put in place of .scp as well as of .adf.
    choose(format, 1);
    EXPECT_EQ(readName().GetValue(), L"/disks/game.scp");
    choose(format, 2);
    EXPECT_EQ(readName().GetValue(), L"/disks/game.adz");
    dialog.saveSettings();
    EXPECT_EQ(settings.values().at(L"fileFormat"), L"2");

    // Both spellings are tried, because the ending is compared without regard to case.
    for (const wchar_t* name : {L"/disks/game.adz", L"/disks/GAME.ADZ"}) {
        writeName().SetValue(name);
        for (int id : {CWriteToDiskPage::VerifyBox, CWriteToDiskPage::PrecompBox, CWriteToDiskPage::IndexBox})
            EXPECT_TRUE(box(id).IsEnabled());
    }
    // The second open() would lose the pointer to this dialog, so it is destroyed first; the
    // events that follow let wxWidgets delete it.
    dialog_->Destroy();
    dialog_ = nullptr;
    runEventsFor(10ms);
    // The second half of keeping the choice: the "2" saved above selects ADZ again in a new
    // dialog.
    CTarvelinWinDlg& again = open({{L"fileFormat", L"2"}});
    EXPECT_EQ(again.readPage().formatIndex(), 2);
}

// Goes through a series of names on one dialog, so each step also shows that the boxes recover
// from the one before.
TEST_F(MainDialog, ScpAndIpfNamesDisableTheAdfOnlyBoxesWhichKeepTheirState) {
    CTarvelinWinDlg& dialog = open();
    // Precompensation starts unticked, against its default, so that a step which enabled the box
    // by ticking it would be noticed.
    box(CWriteToDiskPage::PrecompBox).SetValue(false);
    const struct {
        // The steps switch between greyed and enabled, so each has to change the state left by the
        // last. The name .scpx shows that the whole ending is compared and not just its beginning,
        // and the empty name leaves the boxes enabled.
        const wchar_t* name;
        bool adfBoxesEnabled;
    } steps[] = {{L"/disks/game.ipf", false}, {L"/disks/game.adf", true}, {L"/disks/game.SCP", false},
                 {L"/disks/game.scpx", true}, {L"/disks/game.IPF", false}, {L"", true}};
    for (const auto& step : steps) {
        writeName().SetValue(step.name);  // sends the text event, as typing does
        SCOPED_TRACE(wxString(step.name).utf8_str().data());
        for (int id : {CWriteToDiskPage::PrecompBox, CWriteToDiskPage::IndexBox})
            EXPECT_EQ(box(id).IsEnabled(), step.adfBoxesEnabled);
        // Flux images are verified too.
        EXPECT_TRUE(box(CWriteToDiskPage::VerifyBox).IsEnabled());
        EXPECT_TRUE(box(CWriteToDiskPage::EraseBox).IsEnabled());
        EXPECT_TRUE(box(CWriteToDiskPage::VerifyBox).GetValue());
        EXPECT_FALSE(box(CWriteToDiskPage::PrecompBox).GetValue());
    }
    // The name ends on .ipf so that the saving happens while the index box is greyed. It is still
    // stored as "1": what is saved is the user's choice and not the state of the greyed box.
    writeName().SetValue(L"/disks/game.ipf");
    dialog.saveSettings();
    EXPECT_EQ(settings.values().at(L"verify"), L"1");
    EXPECT_EQ(settings.values().at(L"precomp"), L"0");
    EXPECT_EQ(settings.values().at(L"useindex"), L"1");
}

// Neither page has a name yet, so each start button gives one message, two in all.
TEST_F(MainDialog, StartWithoutAFileNameOnlySaysSo) {
    CTarvelinWinDlg& dialog = open();
    click(control<wxButton>(dialog.readPage(), CReadFromDiskPage::StartButton));
    click(control<wxButton>(dialog.writePage(), CWriteToDiskPage::StartButton));
    ASSERT_EQ(messages.shown.size(), 2u);
    for (const ShownMessage& shown : messages.shown) {
        EXPECT_EQ(shown.text, L"You need to specify an filename first");
        EXPECT_EQ(shown.caption, L"Error");
        EXPECT_EQ(shown.icon, MessageIcon::Warning);
    }
    EXPECT_TRUE(settings.writes().empty());  // the job's start, which saves first, was never reached
}

// The ports of this dialog do not exist: each job opens its progress dialog, fails to open the
// port and says so, and the progress dialog ends by itself.
TEST_F(MainDialog, StartSavesChecksThePortAndRunsTheJobInTheProgressDialog) {
    CTarvelinWinDlg& dialog = open();
    std::vector<wxString> titles;
    // The click on a start button returns after the job has ended, so the progress dialog can be
    // seen just by a watcher that runs meanwhile. It may meet the same dialog many times and notes
    // a title when it differs from the last one; returning false keeps it watching.
    Watcher watch([&] {
        if (CRunningDlg* progress = shownWindow<CRunningDlg>(); progress && (titles.empty() || titles.back() != progress->GetTitle()))
            titles.push_back(progress->GetTitle());
        return false;
    });
    readName().ChangeValue(L"/disks/game.adf");
    click(control<wxButton>(dialog.readPage(), CReadFromDiskPage::StartButton));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, L"Error");
    // A find from the end that is limited to position 0 tests for a beginning. What follows the
    // blank line is the reason for the failure and is not fixed by the test.
    EXPECT_EQ(messages.shown[0].text.rfind(L"Unable to open COM port:\r\n\r\n", 0), 0u) << messages.shown[0].text;
    // Nine writes are one full save: port, disk size, page, format, tracks and the four write
    // options.
    EXPECT_EQ(settings.writes().size(), 9u);
    EXPECT_EQ(shownWindow<CRunningDlg>(), nullptr);

    // The title of the write job follows from the ending of this name: .scp gives "Write SCP to
    // Disk".
    writeName().SetValue(L"/disks/game.scp");
    click(control<wxButton>(dialog.writePage(), CWriteToDiskPage::StartButton));
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[1].caption, L"Error");
    EXPECT_EQ(titles, (std::vector<wxString>{L"Read Disk to ADF", L"Write SCP to Disk"}));

    // Without any device the port check stops the job.
    ports.clear();
    // The dialog keeps the list it read last, so emptying ports has no effect until it lists them
    // again.
    dialog.refreshPortList();
    messages.shown.clear();
    click(control<wxButton>(dialog.writePage(), CWriteToDiskPage::StartButton));
    click(control<wxButton>(dialog, CTarvelinWinDlg::DiagnosticsButton));
    click(control<wxButton>(dialog, CTarvelinWinDlg::ConfigButton));
    // Writing, diagnostics and configuration each check the port before anything else opens, which
    // gives three messages.
    ASSERT_EQ(messages.shown.size(), 3u);
    for (const ShownMessage& shown : messages.shown) {
        EXPECT_EQ(shown.text, L"A COM port must be selected first");
        EXPECT_EQ(shown.caption, L"Error");
    }
    // Still the two titles from before: none of the three buttons got as far as a progress dialog.
    EXPECT_EQ(titles.size(), 2u);
}

// Changes three things through the controls and expects them in the store after closing. The
// values nobody touched, such as the port and the erase box, are written along with them.
TEST_F(MainDialog, TheCloseBoxSavesTheSettings) {
    CTarvelinWinDlg& dialog = open({{L"ComPort", L"COM3"}});
    choose(dialog.diskTypeList(), 0);
    choose(control<wxChoice>(dialog.readPage(), CReadFromDiskPage::FormatList), 1);
    dialog.tabs().SetSelection(1);
    dialog.Close();
    runEventsFor(20ms);
    EXPECT_FALSE(dialog.IsShown());
    EXPECT_EQ(settings.writes().size(), 9u);
    EXPECT_EQ(settings.values().at(L"ComPort"), L"COM3");
    EXPECT_EQ(settings.values().at(L"disksize"), L"0");
    EXPECT_EQ(settings.values().at(L"currentmode"), L"1");
    EXPECT_EQ(settings.values().at(L"fileFormat"), L"1");
    EXPECT_EQ(settings.values().at(L"erase"), L"0");
}

// Emptied before open(), so the dialog has no entry to select from its first listing on.
TEST_F(MainDialog, ClosingWithoutASelectedPortKeepsTheStoredOne) {
    ports.clear();
    CTarvelinWinDlg& dialog = open({{L"ComPort", L"COM7"}});
    EXPECT_EQ(dialog.portList().GetSelection(), wxNOT_FOUND);
    dialog.Close();
    EXPECT_EQ(settings.values().at(L"ComPort"), L"COM7");
    // One write fewer than a full save of nine: with no port selected, ComPort is left out, and so
    // the stored COM7 survives.
    EXPECT_EQ(settings.writes().size(), 8u);
}

TEST_F(MainDialog, EscapeAndEnterEndTheDialogWithoutSaving) {
    for (int key : {WXK_ESCAPE, WXK_RETURN}) {
        CTarvelinWinDlg& dialog = open();
        // A changed disk type gives the dialog something worth saving, so an empty list of writes
        // shows that the key did not save.
        choose(dialog.diskTypeList(), 2);
        // The key is sent to a text field, where Enter belongs to no button.
        pressKey(readName(), key);
        runEventsFor(20ms);
        EXPECT_FALSE(dialog.IsShown()) << "key " << key;
        EXPECT_TRUE(settings.writes().empty());
        dialog_->Destroy();
        dialog_ = nullptr;
    }
    // Enter on a push button presses the button instead.
    CTarvelinWinDlg& dialog = open();
    // The file name is empty in this new dialog, so the pressed button starts no job and the
    // dialog stays open.
    pressKey(control<wxButton>(dialog.readPage(), CReadFromDiskPage::StartButton), WXK_RETURN);
    runEventsFor(20ms);
    EXPECT_TRUE(dialog.IsShown());
}

TEST_F(MainDialog, ABurstOfDeviceChangesGivesOneRefreshAfterTheLast) {
    using Clock = std::chrono::steady_clock;
    ports = {L"COM1", L"COM3", L"COM5"};
    CTarvelinWinDlg& dialog = open({{L"ComPort", L"COM3"}});
    // Opening the dialog lists the ports once; the counts below build on that.
    ASSERT_EQ(listings, 1);
    ASSERT_EQ(selectedPort(), L"COM3");
    ports = {L"COM2", L"COM3", L"COM4"};
    std::vector<Clock::time_point> changes;
    std::vector<Clock::time_point> refreshes;
    const int before = listings;
    // Five changes about 40 ms apart. Each comes before the 100 ms period of the previous one is
    // over and has to start the wait anew. The wait for events ends early if a refresh does happen
    // in a gap, and the refresh is then noted.
    for (int i = 0; i < 5; ++i) {
        changes.push_back(Clock::now());
        dialog.onDeviceChange();
        runEventsUntil([&] { return listings > before + static_cast<int>(refreshes.size()); }, 40ms);
        if (listings > before + static_cast<int>(refreshes.size())) refreshes.push_back(Clock::now());
    }
    // The refresh that belongs to the last change, counted on top of those already noted in the
    // gaps.
    ASSERT_TRUE(runEventsUntil([&] { return listings > before + static_cast<int>(refreshes.size()); }, 1s));
    refreshes.push_back(Clock::now());
    // Longer than two periods, so that a second refresh, if one were still due, would show up in
    // the count.
    runEventsFor(250ms);
    // One refresh for the whole burst; a machine so busy that a gap grew past the period
    // would rightly have refreshed in that gap too.
    size_t longGaps = 0;
    // Each comparison adds 0 or 1. With gaps of 40 ms the sum is 0 and one refresh is expected; a
    // single gap of 120 ms makes it 1 and allows two.
    for (size_t i = 1; i < changes.size(); ++i) longGaps += changes[i] - changes[i - 1] >= 100ms;
    EXPECT_EQ(listings, before + 1 + static_cast<int>(longGaps));
    // The refresh is noted after it has happened, so the measured time can be longer than the real
    // one but not shorter.
    EXPECT_GE(refreshes.back() - changes.back(), 100ms) << "refreshed before the period after the last change";
    EXPECT_EQ(dialog.portList().GetCount(), 3u);
    EXPECT_EQ(selectedPort(), L"COM3");  // the remembered entry, at its new place

    // The remembered port gone: the same search as at start, which here lands on the first entry.
    ports = {L"FTDI:A1 (FT232R USB UART)"};
    const int now = listings;
    dialog.onDeviceChange();
    EXPECT_TRUE(runEventsUntil([&] { return listings == now + 1; }, 1s));
    EXPECT_EQ(selectedPort(), L"FTDI:A1 (FT232R USB UART)");
}

// The refresh empties and refills the port list under the user's hands (GTK then leaves its
// keyboard focus nowhere, while wx still names the control that had it): the keys still reach
// the dialog, wherever the focus was, and Escape ends it.
TEST_F(MainDialog, TheKeyboardStaysWithTheDialogAcrossARefresh) {
    // The three cases are the list that is refilled, a list on the page and a list beside it in
    // the dialog itself.
    for (int focusId : {int(CTarvelinWinDlg::PortList), int(CReadFromDiskPage::FormatList),
                        int(CTarvelinWinDlg::DiskTypeList)}) {
        SCOPED_TRACE(focusId);
        ports = {L"COM1", L"COM3"};
        CTarvelinWinDlg& dialog = open();
        dialog.Raise();
        // Real key presses go to the active window, so without a window manager that activates the
        // dialog this test could say nothing.
        if (!runEventsUntil([&] { return dialog.IsActive(); }, 3s)) GTEST_SKIP() << "the dialog never got the keyboard";
        wxWindow* focus = dialog.FindWindow(focusId);
        focus->SetFocus();
        ASSERT_TRUE(runEventsUntil([&] { return wxWindow::FindFocus() == focus; }, 2s));
        const int before = listings;
        ports = {L"COM3", L"COM7"};
        dialog.onDeviceChange();
        ASSERT_TRUE(runEventsUntil([&] { return listings > before; }, 2s));
        // Gives the changes of focus that the refill causes time to arrive before the key is
        // pressed.
        runEventsFor(100ms);
        EXPECT_EQ(dialog.portList().GetCount(), 2u);
        // The simulator sends the key through the window system to whatever holds the keyboard,
        // and not to a chosen control. This is why a focus lost in the refresh would show here.
        wxUIActionSimulator input;
        input.Char(WXK_ESCAPE);
        EXPECT_TRUE(runEventsUntil([&] { return !dialog.IsShown(); }, 2s));
        dialog_->Destroy();
        dialog_ = nullptr;
        runEventsFor(20ms);
    }
}

TEST_F(MainDialog, AnFtdiEntryWithoutDetailsIsReadAgainUntilItHasThem) {
    ports = {L"COM1", L"FTDI: ()"};
    CTarvelinWinDlg& dialog = open({{L"ComPort", L"FTDI"}});
    EXPECT_EQ(selectedPort(), L"FTDI: ()");
    // No device change is reported in this test. After the listing at the start, the dialog has to
    // read the ports at least twice more by itself because the entry has no details.
    EXPECT_TRUE(runEventsUntil([&] { return listings >= 3; }, 2s));
    ports = {L"COM1", L"FTDI:A1 (FT232R USB UART)"};
    const int before = listings;
    // The next reading finds the details, so exactly one more listing is expected.
    EXPECT_TRUE(runEventsUntil([&] { return listings == before + 1; }, 1s));
    // Time enough for further readings to appear if the dialog went on with them.
    runEventsFor(300ms);
    EXPECT_EQ(listings, before + 1) << "kept refreshing after the entry had its details";
    // The remembered text was the entry without details, which nothing begins with any more.
    EXPECT_EQ(selectedPort(), L"COM1");
    EXPECT_EQ(dialog.portList().GetCount(), 2u);
}

TEST_F(MainDialog, ANewerPublishedVersionTurnsTheFooterIntoABlinkingNotice) {
    // Must be set before open(), which hands the look-up its own copy.
    published = VersionTriple{2, 9, 0};
    CTarvelinWinDlg& dialog = open();
    // The finding comes in after the dialog has opened. State 0 means no notice; afterwards the
    // state changes between 1, in the normal colour, and 2, in red.
    ASSERT_TRUE(runEventsUntil([&] { return dialog.updateState() != 0; }));
    EXPECT_EQ(dialog.footer().GetLabel(), L"Morvane 2.8.5, Update Available (V2.9.0) at https://morvane.example/");
    EXPECT_EQ(dialog.updateState(), 1);
    EXPECT_NE(dialog.footer().GetForegroundColour(), wxColour(255, 0, 0));
    saveScreenshot(dialog, "update-notice-1");
    ASSERT_TRUE(runEventsUntil([&] { return dialog.updateState() == 2; }, 2s));
    EXPECT_EQ(dialog.footer().GetForegroundColour(), wxColour(255, 0, 0));
    saveScreenshot(dialog, "update-notice-2");
    // Going back to 1 completes one round of the blinking, and the colour has to go back with it.
    ASSERT_TRUE(runEventsUntil([&] { return dialog.updateState() == 1; }, 2s));
    EXPECT_NE(dialog.footer().GetForegroundColour(), wxColour(255, 0, 0));

    // A click on the notice passes the address to openAddress, once.
    click(dialog.footer());
    EXPECT_EQ(opened, (std::vector<std::wstring>{L"https://morvane.example/"}));
}

TEST_F(MainDialog, AnEqualOrOlderPublishedVersionChangesNothing) {
    // 1.99.99 is older than 2.8.5 although its last two numbers are larger: the first number
    // decides.
    for (VersionTriple version : {VersionTriple{2, 8, 5}, VersionTriple{1, 99, 99}}) {
        published = version;
        CTarvelinWinDlg& dialog = open();
        // Nothing is expected to change, so there is no event to wait for; the pause gives the
        // finding time to arrive.
        runEventsFor(300ms);
        EXPECT_EQ(dialog.updateState(), 0);
        // The first 22 characters are enough to tell the normal text from the notice, which goes
        // on with "Update" at that place.
        EXPECT_EQ(dialog.footer().GetLabel().Left(22), L"Morvane 2.8.5, Created");
        dialog_->Destroy();
        dialog_ = nullptr;
    }
}

TEST_F(MainDialog, ALateVersionFindingDoesNotReachAClosedDialog) {
    // Shared with the look-up, which holds its own copy of the pointer and may still read the flag
    // after this function has ended.
    auto release = std::make_shared<std::atomic<bool>>(false);
    settings = MemorySettings();
    // Built by hand because open() installs a look-up that answers at once, while this one has to
    // be held back.
    MainDialogServices services;
    services.settings = &settings;
    services.messages = &messages;
    services.listPorts = [] { return std::vector<std::wstring>{}; };
    // Blocks until the test sets the flag, so the finding is certain to come after the dialog has
    // been destroyed.
    services.lookUpPublishedVersion = [release]() -> std::optional<VersionTriple> {
        while (!*release) std::this_thread::sleep_for(1ms);
        return VersionTriple{9, 0, 0};
    };
    services.watchDevices = false;
    {
        auto* dialog = new CTarvelinWinDlg(nullptr, std::move(services));
        // The dialog was not put in dialog_, so TearDown leaves it alone. The events run next let
        // wxWidgets delete it while the look-up is still waiting.
        dialog->Destroy();
        runEventsFor(20ms);
    }
    *release = true;
    runEventsFor(100ms);  // the finding is dropped; a dialog that is gone is never called
    // There is no value to compare: the test passes by getting here without a crash.
    SUCCEED();
}

}  // namespace
