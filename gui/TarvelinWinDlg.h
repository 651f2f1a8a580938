#pragma once
// The main dialog: the board's port and the disk type, the two job pages on a tab control, the
// buttons of the board settings and diagnostics, and the footer with the program version.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/iconbndl.h>
#include <wx/timer.h>

#include "diagnostics/DiagnosticSequence.h"
#include "diagnostics/VersionLookup.h"
#include "gui/WindowFocus.h"
#include "gui/logic/AudioOutput.h"
#include "gui/logic/DialogSettings.h"
#include "gui/logic/PortHolder.h"
#include "gui/logic/SettingsStore.h"
#include "gui/logic/UpdateNotice.h"

class wxButton;
class wxChoice;
class wxNotebook;

namespace Tarvelin {

class CReadFromDiskPage;
class CWriteToDiskPage;
class ClickablePicture;
class ClickableText;
class CRunningDlg;
class DeviceWatcher;
class EndingWatcher;
class UserMessages;

// What the main dialog asks of the system; the window tests hand it their own.
struct MainDialogServices {
    SettingsStore* settings = nullptr;
    UserMessages* messages = nullptr;
    std::function<std::vector<std::wstring>()> listPorts;
    // Runs on a background thread; nothing when no version is published or the lookup fails.
    std::function<std::optional<VersionTriple>()> lookUpPublishedVersion;
    std::function<void(const std::wstring& address)> openAddress;
    std::function<PortHolderSearch(const std::wstring& portName)> findPortHolders;
    bool watchDevices = true;
    // End the running job through its own path, then the program, when the system says so
    // (a signal, the display lost): the program's dialog does, the tests' mostly do not.
    bool watchEnding = false;
    // Where the completion sound goes; the system's audio when not given.
    AudioOutput* audio = nullptr;
    // The diagnostic's clock, waits and version lookup; this build's when not given.
    std::function<DiagnosticEnvironment()> diagnosticEnvironment;
};

// The running program's services over the given settings store and message boxes.
MainDialogServices systemServices(SettingsStore& settings, UserMessages& messages);

class CTarvelinWinDlg : public wxDialog {
public:
    enum ControlId : int {
        Logo = 1031,
        PortList = 1002,
        DiskTypeList = 1025,
        ConfigButton = 1020,
        DiagnosticsButton = 1019,
        Tabs = 1026,
        Footer = 1030,
    };
    enum TimerId : int { PortRefreshTimer = 100, UpdateBlinkTimer = 101 };
    static constexpr int PortRefreshMs = 100;
    static constexpr int UpdateBlinkMs = 600;

    CTarvelinWinDlg(wxWindow* parent, MainDialogServices services);
    ~CTarvelinWinDlg() override;

    std::wstring getSelectedPort() const;
    // The selected port, or empty after telling the user that one must be chosen.
    std::wstring requirePort();
    void saveSettings();
    void refreshPortList();
    void reportPortInUse();
    void startRead();
    void startWrite();
    void showAboutBox();
    // The device-change notification: a burst of them gives one refresh, PortRefreshMs after the last.
    void onDeviceChange();
    // The version check's finding, on the window thread.
    void onPublishedVersion(VersionTriple published);
    // Told from outside to end: the running job is aborted and ends through its own path
    // (which leaves no unfinished file behind), then the dialog ends.
    void requestEnd();
    // The display has gone: the running job is aborted with its windows, and waited for.
    void endForLostDisplay();
    // Told to end, the running job still on its way out.
    bool endRequested() const { return endRequested_; }

    int diskTypeIndex() const;
    UserMessages& messages() { return *services_.messages; }
    // The completion sound as a WAVE image, or nullptr when there is none.
    const std::vector<uint8_t>* completionSound() const { return completionSound_ ? &*completionSound_ : nullptr; }
    AudioOutput* audio() { return audio_; }
    // Set once the firmware upgrade note was shown; it stays set for the rest of the run.
    std::atomic<bool>& upgradeNoteShown() { return upgradeNoteShown_; }
    int updateState() const { return footerState_.updateState(); }
    CReadFromDiskPage& readPage() { return *readPage_; }
    CWriteToDiskPage& writePage() { return *writePage_; }
    wxChoice& portList() { return *ports_; }
    wxChoice& diskTypeList() { return *diskType_; }
    wxNotebook& tabs() { return *tabs_; }
    ClickableText& footer() { return *footer_; }

private:
    // Where the version check's thread finds the dialog; cleared when the dialog goes.
    struct UpdateMailbox {
        std::mutex lock;
        CTarvelinWinDlg* dialog = nullptr;
    };

    void createControls();
    void addTabPage(wxWindow* page, const wchar_t* title);
    void selectPortBeginningWith(const std::wstring& text);
    void startVersionCheck();
    void onPortRefreshTimer();
    void onUpdateBlinkTimer();
    void applyFooterColour();
    void onBoardConfig();
    void onDiagnostics();
    void onClose(wxCloseEvent&);
    void runJob(const wchar_t* title, std::function<void(CRunningDlg&)> job);
    void finishEnd();
    void onCharHook(wxKeyEvent&);

    MainDialogServices services_;
    DialogSettings stored_;
    wxIconBundle icons_;
    ClickablePicture* logo_ = nullptr;
    wxChoice* ports_ = nullptr;
    wxChoice* diskType_ = nullptr;
    wxNotebook* tabs_ = nullptr;
    ClickableText* footer_ = nullptr;
    CReadFromDiskPage* readPage_ = nullptr;
    CWriteToDiskPage* writePage_ = nullptr;
    std::vector<wxWindow*> pages_;
    wxTimer portRefreshTimer_;
    wxTimer updateBlinkTimer_;
    FooterState footerState_;
    bool aboutFromLogo_ = false;
    std::shared_ptr<UpdateMailbox> mailbox_;
    std::unique_ptr<DeviceWatcher> deviceWatcher_;
    std::unique_ptr<EndingWatcher> endingWatcher_;
    CRunningDlg* runningJob_ = nullptr;
    ClosedDialogKeeper closedJob_;  // the last job's progress dialog, a moment after it ended
    bool endRequested_ = false;
    std::optional<std::vector<uint8_t>> completionSound_;
    std::unique_ptr<AudioOutput> systemAudio_;
    AudioOutput* audio_ = nullptr;
    std::atomic<bool> upgradeNoteShown_{false};
};

}  // namespace Tarvelin
