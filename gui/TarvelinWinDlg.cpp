/*
 * Builds the main dialog and carries out what its controls start. The constructor reads the stored
 * settings, creates the controls, fills them, then connects timers, keys and watchers, and starts
 * the version check last. Disk jobs go through runJob, which shows a modal progress dialog and
 * keeps runningJob_ set meanwhile, so that requestEnd and endForLostDisplay can reach the job.
 * endRequested_ carries a request to end across that modal loop: runJob tests it once the progress
 * dialog has returned. The version check's detached thread reaches the dialog only through the
 * shared mailbox, under its lock.
 */
#include "gui/TarvelinWinDlg.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include <wx/busyinfo.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/evtloop.h>
#include <wx/notebook.h>
#include <wx/settings.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "base/MorvaneBuildSettings.h"
#include "base/WideText.h"
#include "board/ArduinoLink.h"
#include "gui/AboutDlg.h"
#include "gui/Artwork.h"
#include "gui/ClickableControls.h"
#include "gui/DeviceWatcher.h"
#include "gui/DiagnosticsDialog.h"
#include "gui/DialogJobs.h"
#include "gui/DialogUnits.h"
#include "gui/EEPromDialog.h"
#include "gui/EndingWatcher.h"
#include "gui/PortHolders.h"
#include "gui/ReadFromDiskPage.h"
#include "gui/RunningDlg.h"
#include "gui/SystemAudio.h"
#include "gui/SystemMenu.h"
#include "gui/UserMessages.h"
#include "gui/WindowFocus.h"
#include "gui/WriteToDiskPage.h"
#include "gui/logic/BoardSettingsRules.h"
#include "gui/logic/ImageFileNames.h"
#include "gui/logic/PortSelection.h"
#include "gui/logic/ProgramVersion.h"
#include "gui/logic/WaveSound.h"
#include "serial/SerialEnumeration.h"

namespace Tarvelin {
namespace {

constexpr const wchar_t* Caption = L"Morvane - Amiga Floppy Disk Reader and Writer";

// Folds the success flag and three out parameters into one optional, so a program without a
// version cannot be mistaken for version 0.0.0.
std::optional<VersionTriple> programVersion() {
    unsigned major = 0, minor = 0, buildNumber = 0;
    if (!getProgramVersion(major, minor, buildNumber)) return std::nullopt;
    return VersionTriple{major, minor, buildNumber};
}

// The text the board settings show while they wait for the board to answer.
constexpr const wchar_t* OpeningText = L"Opening COM port and setting up device...";

// Runs work on a thread of its own and waits for it with the windows disabled, as a call on
// the window thread would, but painting, and with a note that the program waits for the board
// (a board that does not answer holds the opening of the port for many seconds).
template <typename Result>
Result waitForBoard(wxWindow* parent, std::function<Result()> work) {
    // The future is taken before the task moves into the thread, because a moved-from task has no
    // result to give. An exception thrown by work is stored there too, and leaves through
    // result.get() on the window thread.
    std::packaged_task<Result()> task(std::move(work));
    std::future<Result> result = task.get_future();
    std::thread worker(std::move(task));
    {
        // These objects end with the block, so the windows are enabled and the note is gone before
        // the caller gets the result and opens a box of its own.
        wxWindowDisabler disabled;
        wxBusyCursor wait;
        wxBusyInfo note(wxBusyInfoFlags().Parent(parent).Text(OpeningText));
        const auto finished = [&result] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
        wxGUIEventLoop loop;
        wxTimer poll;
        // Only the innermost running loop may be told to exit. If another loop runs on top of this
        // one, the tick does nothing and the next, 20 ms later, asks again.
        poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (finished() && wxEventLoopBase::GetActive() == &loop) loop.Exit();
        });
        poll.Start(20);
        // Work that is already done needs no loop. If it finishes just after this test, the timer
        // notices on its next tick, so the end cannot be missed.
        if (!finished()) loop.Run();
    }
    // The result can be ready a little before the thread has returned, and destroying a
    // std::thread that was not joined terminates the program.
    worker.join();
    return result.get();
}

}  // namespace

// Only pointers to settings and messages are kept, so both must outlive the dialog. audio stays
// null, which makes the constructor open the system's output, and watchDevices keeps its default
// of true.
MainDialogServices systemServices(SettingsStore& settings, UserMessages& messages) {
    MainDialogServices services;
    services.settings = &settings;
    services.messages = &messages;
    services.listPorts = [] { return listSerialPorts(); };
    services.lookUpPublishedVersion = [] { return lookUpLatestVersion(build::ApplicationVersionHost); };
    services.openAddress = [](const std::wstring& address) { wxLaunchDefaultBrowser(address); };
    services.findPortHolders = [](const std::wstring& port) { return findPortHolders(port); };
    services.diagnosticEnvironment = [] { return diagnosticEnvironmentOfThisBuild(); };
    services.watchEnding = true;
    return services;
}

CTarvelinWinDlg::CTarvelinWinDlg(wxWindow* parent, MainDialogServices services)
    : wxDialog(parent, 102, Caption, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxMINIMIZE_BOX),
      services_(std::move(services)),
      portRefreshTimer_(this, PortRefreshTimer),
      updateBlinkTimer_(this, UpdateBlinkTimer),
      mailbox_(std::make_shared<UpdateMailbox>()) {
    mailbox_->dialog = this;
    // Has to come before createControls, which hands stored_ to both pages.
    stored_ = readDialogSettings(*services_.settings);
    SetClientSize(ConvertDialogToPixels(wxSize(343, 205)));
    createControls();

    // The logo opens the about box only where the system menu took no item for it; F1 works in
    // both cases.
    aboutFromLogo_ = !addAboutSystemMenuItem(*this, L"About Morvane", [this] { showAboutBox(); });
    if (aboutFromLogo_) {
        logo_->SetToolTip(L"About Morvane (F1)");
        logo_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { showAboutBox(); });
    }

    addTabPage(readPage_, L"Read from Disk");
    addTabPage(writePage_, L"Write to Disk");
    icons_ = makeApplicationIcons();
    SetIcons(icons_);
    refreshPortList();

    if (const std::optional<VersionTriple> version = programVersion())
        footer_->SetLabel(versionFooterText(*version, fromUtf8(build::RightsHolder), fromUtf8(build::WebSite)));
    applyFooterColour();

    // Searches the entries already in the drop-down, so refreshPortList must have filled it first.
    selectPortBeginningWith(storedPortText(stored_.comPort));
    diskType_->Append(L"Auto");
    diskType_->Append(L"DD");
    diskType_->Append(L"HD");
    // Indexes 0 to 2 match the three entries just appended. A stored value outside them, such as
    // -1 or 3, leaves the list without a selection.
    diskType_->SetSelection(stored_.diskSize >= 0 && stored_.diskSize < 3 ? stored_.diskSize : wxNOT_FOUND);
    if (stored_.currentMode == 1) tabs_->SetSelection(1);
    // The completion sound is the program's own, made once and kept as a WAVE image.
    completionSound_ = encodeWave(completionChime());
    // audio_ does not own what it points to: an output from the services stays with its giver, and
    // one opened here belongs to systemAudio_.
    if (services_.audio) {
        audio_ = services_.audio;
    } else {
        systemAudio_ = openSystemAudio();
        audio_ = systemAudio_.get();
    }

    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { onPortRefreshTimer(); }, PortRefreshTimer);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { onUpdateBlinkTimer(); }, UpdateBlinkTimer);
    Bind(wxEVT_CLOSE_WINDOW, &CTarvelinWinDlg::onClose, this);
    Bind(wxEVT_CHAR_HOOK, &CTarvelinWinDlg::onCharHook, this);
    footer_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (services_.openAddress) services_.openAddress(fromUtf8(build::WebSite));
    });

    if (services_.watchDevices) deviceWatcher_ = watchDeviceChanges(*this, [this] { onDeviceChange(); });
    if (services_.watchEnding)
        endingWatcher_ = watchEndingRequests(*this, [this] { requestEnd(); }, [this] { endForLostDisplay(); });
    startVersionCheck();
    Centre();
}

// The version check's thread may outlive the dialog. It posts while holding this lock, so once the
// pointer is cleared here it can no longer post to a dialog that is going away. The watchers go
// next, while the members their callbacks use still exist.
CTarvelinWinDlg::~CTarvelinWinDlg() {
    {
        std::lock_guard<std::mutex> hold(mailbox_->lock);
        mailbox_->dialog = nullptr;
    }
    deviceWatcher_.reset();
    endingWatcher_.reset();
}

void CTarvelinWinDlg::createControls() {
    logo_ = new ClickablePicture(this, Logo);
    placeControl(logo_, {263, 3, 73, 71});

    auto* group = new wxStaticBox(this, wxID_STATIC, L" Morvane (Arduino) Connection");
    placeControl(group, {7, 7, 249, 55});
    addStaticText(this, L"COM Port:", {15, 23, 34, 8}, wxALIGN_RIGHT);
    ports_ = new wxChoice(this, PortList);
    placeDropDown(ports_, {52, 21, 197, 149});
    addStaticText(this, L"Disk Type:", {16, 41, 34, 8});
    diskType_ = new wxChoice(this, DiskTypeList);
    placeDropDown(diskType_, {52, 39, 52, 50});
    auto* config = new wxButton(this, ConfigButton, L"&Morvane Config...");
    placeControl(config, {116, 38, 77, 14});
    auto* diagnostics = new wxButton(this, DiagnosticsButton, L"&Diagnostics...");
    placeControl(diagnostics, {196, 38, 53, 14});
    config->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { onBoardConfig(); });
    diagnostics->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { onDiagnostics(); });

    tabs_ = new wxNotebook(this, Tabs);
    placeControl(tabs_, {7, 66, 329, 117});
    // The logo's rectangle reaches 8 units into the tab control's; the picture stays clear of it.
    const int clear = tabs_->GetPosition().y - ConvertDialogToPixels(wxSize(0, 4)).y - logo_->GetPosition().y;
    // In dialog units the tabs start at 66 and the logo at 3; with a gap of 4 that leaves about 59
    // of the logo's 71. The bitmap is made afterwards, from the size that was really set.
    logo_->SetSize(logo_->GetSize().x, std::min(logo_->GetSize().y, clear));
    logo_->setBitmap(makeLogoBitmap(logo_->GetSize()));
    footer_ = new ClickableText(this, Footer, wxEmptyString, wxALIGN_CENTRE_HORIZONTAL);
    placeControl(footer_, {7, 188, 329, 10});
    footer_->SetCursor(wxCursor(wxCURSOR_HAND));

    // The notebook is the pages' parent and destroys them; readPage_ and writePage_ are plain
    // pointers to its children.
    readPage_ = new CReadFromDiskPage(tabs_, stored_, *services_.messages, [this] { startRead(); });
    writePage_ = new CWriteToDiskPage(tabs_, stored_, *services_.messages, [this] { startWrite(); });
}

// The third argument selects the page, which is true for the first one only, so the page added
// first is in front until the stored mode changes that.
void CTarvelinWinDlg::addTabPage(wxWindow* page, const wchar_t* title) {
    pages_.push_back(page);
    tabs_->AddPage(page, title, pages_.size() == 1);
}

std::wstring CTarvelinWinDlg::getSelectedPort() const {
    const int selection = ports_->GetSelection();
    return selection == wxNOT_FOUND ? std::wstring() : ports_->GetString(static_cast<unsigned>(selection)).ToStdWstring();
}

std::wstring CTarvelinWinDlg::requirePort() {
    std::wstring port = getSelectedPort();
    if (port.empty()) services_.messages->show(this, L"A COM port must be selected first", L"Error", MessageIcon::Warning);
    return port;
}

int CTarvelinWinDlg::diskTypeIndex() const { return diskType_->GetSelection(); }

// Collects the state of the dialog and both pages into one DialogChoices. Without a selection the
// port text is empty and the disk size index is wxNOT_FOUND, which the constructor's range check
// allows for when it is read back.
void CTarvelinWinDlg::saveSettings() {
    DialogChoices choices;
    choices.portText = getSelectedPort();
    choices.diskSizeIndex = diskType_->GetSelection();
    choices.tabIndex = tabs_->GetSelection();
    choices.fileFormatIndex = readPage_->formatIndex();
    choices.cylinders = readPage_->cylinderCount();
    choices.verify = writePage_->verify();
    choices.precomp = writePage_->precomp();
    choices.erase = writePage_->erase();
    choices.useIndex = writePage_->useIndex();
    saveDialogSettings(*services_.settings, choices);
}

// Clearing the list loses the selection, and this method does not restore it: callers that want a
// port selected follow with selectPortBeginningWith.
void CTarvelinWinDlg::refreshPortList() {
    const std::vector<std::wstring> entries = services_.listPorts ? services_.listPorts() : std::vector<std::wstring>();
    // Refilling a GTK drop-down leaves the keyboard focus nowhere while wx still names the
    // control that had it; giving it back keeps Escape and Enter working.
    wxWindow* focused = FindFocus();
    ports_->Clear();
    for (const std::wstring& entry : entries) ports_->Append(entry);
    if (focused && wxGetTopLevelParent(focused) == this) focused->SetFocus();
    // An FTDI entry that is not ready yet brings another refresh after PortRefreshMs, and so on
    // until no such entry is left.
    if (hasUnreadyFtdiEntry(entries)) portRefreshTimer_.StartOnce(PortRefreshMs);
}

void CTarvelinWinDlg::selectPortBeginningWith(const std::wstring& text) {
    std::vector<std::wstring> entries;
    for (unsigned i = 0; i < ports_->GetCount(); ++i) entries.push_back(ports_->GetString(i).ToStdWstring());
    ports_->SetSelection(choosePortEntry(entries, text));
}

// StartOnce restarts a timer that is already running. Changes at 0, 40 and 80 ms therefore give a
// single refresh at about 180 ms.
void CTarvelinWinDlg::onDeviceChange() { portRefreshTimer_.StartOnce(PortRefreshMs); }

void CTarvelinWinDlg::onPortRefreshTimer() {
    portRefreshTimer_.Stop();
    // Has to be read before the refresh, which empties the list and the selection with it.
    const std::wstring remembered = getSelectedPort();
    refreshPortList();
    selectPortBeginningWith(remembered);
}

void CTarvelinWinDlg::reportPortInUse() {
    const PortHolderSearch holders = services_.findPortHolders ? services_.findPortHolders(getSelectedPort()) : PortHolderSearch{};
    services_.messages->show(this, portInUseMessage(portHolderName(holders)), L"Error", MessageIcon::Warning);
}

// Blocks in the progress dialog's modal loop until the job's dialog ends. runningJob_ is valid
// only during that loop and is cleared before anything else happens, so a later request to end
// does not reach a finished job.
void CTarvelinWinDlg::runJob(const wchar_t* title, std::function<void(CRunningDlg&)> job) {
    auto progress = std::make_unique<CRunningDlg>(title, std::move(job), this);
    runningJob_ = progress.get();
    progress->ShowModal();
    runningJob_ = nullptr;
    // requestEnd left the ending to this point because a job was running. The progress dialog is
    // then destroyed on return instead of being kept.
    if (endRequested_) {
        finishEnd();
        return;
    }
    // The job's last window may have been the completion picture, over a progress dialog
    // that never had the focus again: the system then hands it to no window at all.
    takeFocusBack(*this);
    // Kept a moment for the window manager, but without windows for a job left to finish alone.
    progress->windowThread().close();
    closedJob_.keep(std::move(progress));
}

// The flag is set before the abort, so runJob finds it however soon the job ends. With no job
// running there is nothing to wait for, and the dialog ends at once.
void CTarvelinWinDlg::requestEnd() {
    endRequested_ = true;
    if (runningJob_) runningJob_->requestAbort();
    else finishEnd();
}

void CTarvelinWinDlg::finishEnd() {
    saveSettings();
    EndDialog(wxID_CANCEL);
}

void CTarvelinWinDlg::endForLostDisplay() {
    if (runningJob_) runningJob_->abandonJob();
}

// The settings are saved before the port is checked, so the choices are kept even when no job
// starts for want of a port.
void CTarvelinWinDlg::startRead() {
    saveSettings();
    if (requirePort().empty()) return;
    const int format = readPage_->formatIndex();
    const wchar_t* title = format == ReadFormatScp   ? L"Read Disk to SCP"
                           : format == ReadFormatAdz ? L"Read Disk to ADZ"
                                                     : L"Read Disk to ADF";
    runJob(title, [this](CRunningDlg& running) { runReadJob(*this, running); });
}

void CTarvelinWinDlg::startWrite() {
    saveSettings();
    if (requirePort().empty()) return;
    // SCP is tested first, then IPF; anything else is titled as ADF.
    const wchar_t* title = writePage_->isSCPFile()   ? L"Write SCP to Disk"
                           : writePage_->isIPFFile() ? L"Write IPF to Disk"
                                                     : L"Write ADF to Disk";
    runJob(title, [this](CRunningDlg& running) { runWriteJob(*this, running); });
}

// Unlike the disk jobs, the board settings run from the window thread: a few short exchanges
// over a link of their own, which lives until the dialog has gone. Only the opening, which a
// silent board holds for many seconds, waits with the window painting.
void CTarvelinWinDlg::onBoardConfig() {
    saveSettings();
    const std::wstring port = requirePort();
    if (port.empty()) return;
    ArduinoLink link;
    // The worker thread uses link only during this call. It has been joined by the time the call
    // returns, so the window thread can use the same link for saving without a lock.
    const BoardSettingsRead read =
        waitForBoard<BoardSettingsRead>(this, [&link, &port] { return openAndReadBoardSettings(link, port); });
    // Handled apart from the other refusals, because reportPortInUse also looks up which program
    // holds the port.
    if (read.outcome == BoardSettingsOpening::PortInUse) {
        reportPortInUse();
        return;
    }
    if (const std::optional<MessageBoxText> refusal = boardSettingsOpeningMessage(read.outcome)) {
        services_.messages->show(this, *refusal);
        return;
    }
    // Both callbacks refer to locals of this method, which is sound because ShowModal returns
    // before they go out of scope.
    CEEPromDialog dialog(
        this, [&read](CEEPromDialog& shown) { shown.setValues(read.values); },
        [this, &link](CEEPromDialog& shown) {
            bool written = false;
            {
                // The inner block restores the normal cursor before a failure message is shown.
                wxBusyCursor wait;
                written = writeBoardSettings(link, shown.values());
            }
            if (!written) services_.messages->show(this, boardSettingsSaveFailedMessage());
        });
    dialog.ShowModal();
}

void CTarvelinWinDlg::onDiagnostics() {
    saveSettings();
    const std::wstring port = requirePort();
    if (port.empty()) return;
    DiagnosticEnvironment environment =
        services_.diagnosticEnvironment ? services_.diagnosticEnvironment() : diagnosticEnvironmentOfThisBuild();
    CDiagnosticsDialog dialog(this, port, *services_.messages, std::move(environment));
    dialog.ShowModal();
}

void CTarvelinWinDlg::showAboutBox() {
    CAboutDlg about(this, services_.openAddress);
    about.ShowModal();
}

void CTarvelinWinDlg::startVersionCheck() {
    if (!services_.lookUpPublishedVersion) return;
    // Not waited for: the dialog may close while the lookup runs, and then the finding is dropped.
    std::thread([mailbox = mailbox_, lookUp = services_.lookUpPublishedVersion] {
        const std::optional<VersionTriple> published = lookUp();
        if (!published) return;
        std::lock_guard<std::mutex> hold(mailbox->lock);
        if (mailbox->dialog) mailbox->dialog->CallAfter(&CTarvelinWinDlg::onPublishedVersion, *published);
    }).detach();
}

// Without a notice to show, the footer keeps its version text and the blink timer is never
// started. Otherwise the timer repeats, changing the colour state every UpdateBlinkMs.
void CTarvelinWinDlg::onPublishedVersion(VersionTriple published) {
    const std::optional<std::wstring> notice = updateFooterText(programVersion(), published, fromUtf8(build::WebSite));
    if (!notice) return;
    footer_->SetLabel(*notice);
    footerState_.startNotice();
    applyFooterColour();
    updateBlinkTimer_.Start(UpdateBlinkMs);
}

void CTarvelinWinDlg::onUpdateBlinkTimer() {
    footerState_.blink();
    applyFooterColour();
}

void CTarvelinWinDlg::applyFooterColour() {
    // The system's link colour is adjusted against the dialog's background, so it stays readable
    // in dark themes as well.
    footer_->SetForegroundColour(footerState_.colour() == FooterColour::Red
                                     ? wxColour(255, 0, 0)
                                     : readableLinkColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HOTLIGHT),
                                                          GetBackgroundColour()));
}

// Unlike Escape and Enter in onCharHook, closing the window saves the settings.
void CTarvelinWinDlg::onClose(wxCloseEvent&) {
    saveSettings();
    EndDialog(wxID_CANCEL);
}

// Escape, and Enter while no push button has the focus, end the dialog without saving, as the
// dialog keys always have; F1 opens the about box (also where the system menu offers it).
void CTarvelinWinDlg::onCharHook(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (key == WXK_ESCAPE && !event.HasAnyModifiers()) {
        EndDialog(wxID_CANCEL);
        return;
    }
    // Enter on a focused push button is left out here, so that it falls through to Skip and
    // presses that button.
    if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && !event.HasAnyModifiers() &&
        !dynamic_cast<wxButton*>(event.GetEventObject())) {
        EndDialog(wxID_OK);
        return;
    }
    if (key == WXK_F1 && !event.HasAnyModifiers()) {
        showAboutBox();
        return;
    }
    // Without Skip the remaining keys, Tab among them, would never reach the controls.
    event.Skip();
}

}  // namespace Tarvelin
