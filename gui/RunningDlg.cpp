/*
 * Runs a modal dialog around one job. The job function works on a worker thread, and what it hands
 * to the window thread is queued on the shared line_, whose wake function uses CallAfter so that
 * the queue is run from the dialog's event loop. Showing the dialog starts the job, and the
 * worker's end message closes it. Abort, Escape and the close box meet in requestAbort, which sets
 * the abort flag and normally leaves the closing to that message. The setters touch controls
 * directly, so they belong on the window thread.
 */
#include "gui/RunningDlg.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/stattext.h>

#include "gui/DialogUnits.h"
#include "gui/SectorMapPanel.h"
#include "gui/TaskbarProgress.h"

namespace Tarvelin {
namespace {

// Longer than any wait of the protocol, which the job's next callback comes after.
constexpr std::chrono::seconds AbandonedJobWait{30};

}  // namespace

// line_ has to exist before worker_, which is built from its hand-over and also takes a share in
// it. That share lets a job left behind go on using the abort flag and the hand-over after the
// dialog is destroyed.
CRunningDlg::CRunningDlg(const std::wstring& title, JobFunction job, wxWindow* owner)
    // The job ends the dialog, or Abort does; the close box is one more way to Abort.
    : wxDialog(owner, 152, title, wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      job_(std::move(job)),
      line_(std::make_shared<JobLine>([this] { CallAfter([this] { line_->windowThread.runPending(); }); })),
      worker_(line_->windowThread, line_) {
    SetClientSize(ConvertDialogToPixels(wxSize(333, 84)));
    createControls();
    // The job starts when the dialog is initialised for showing, not in the constructor, so a
    // dialog that is built but never shown runs no job. Skip lets the standard initialisation run
    // as well.
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& event) {
        event.Skip();
        taskbar_ = openTaskbarProgress(*this);
        startJob();
    });
    Bind(wxEVT_CHAR_HOOK, &CRunningDlg::onCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, &CRunningDlg::onClose, this);
    CentreOnParent();
}

// Defined here because the taskbar_ pointer can only be destroyed where TaskbarProgress is a
// complete type.
CRunningDlg::~CRunningDlg() = default;

void CRunningDlg::createControls() {
    status_ = addStaticText(this, wxEmptyString, {17, 13, 238, 8});
    status_->SetId(StatusText);
    operation_ = addStaticText(this, L"Opening port, please wait...", {17, 26, 238, 8});
    operation_->SetId(OperationText);
    abortButton_ = new wxButton(this, AbortButton, L"&Abort");
    placeControl(abortButton_, {265, 18, 50, 14});
    abortButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { requestAbort(); });

    // The counters have room for their widest values in the font in use ("81", "22/22").
    addStaticText(this, L"Cylinder:", {7, 46, 47, 8}, wxALIGN_RIGHT);
    cylinder_ = addStaticText(this, L"0", {58, 46, 20, 8});
    cylinder_->SetId(CylinderText);
    addStaticText(this, L"Current Side:", {80, 46, 47, 8}, wxALIGN_RIGHT);
    side_ = addStaticText(this, wxEmptyString, {130, 46, 32, 8});
    side_->SetId(SideText);
    sectorsLabel_ = addStaticText(this, L"Good Sectors:", {162, 46, 51, 8}, wxALIGN_RIGHT);
    sectorsLabel_->SetId(SectorsLabel);
    sectors_ = addStaticText(this, L"0", {217, 46, 28, 8});
    sectors_->SetId(SectorsText);
    partialLabel_ = addStaticText(this, L"Patial Sectors:", {245, 46, 51, 8}, wxALIGN_RIGHT);
    partialLabel_->SetId(PartialSectorsLabel);
    partial_ = addStaticText(this, L"0", {300, 46, 26, 8});
    partial_->SetId(PartialSectorsText);
    hideSectorCounts();  // until the job has counts to show

    bar_ = new wxGauge(this, ProgressBar, 100, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL | wxGA_SMOOTH);
    placeControl(bar_, {7, 63, 319, 14});
    bar_->SetValue(0);
}

void CRunningDlg::startJob() {
    // An empty job function does nothing and counts as ended, so the dialog closes again instead
    // of staying open.
    worker_.start([this] { if (job_) job_(*this); }, [this] { onJobEnded(); });
}

void CRunningDlg::onJobEnded() { endIfModal(); }

// May be reached twice, for instance by an Abort and then by the end message. The IsModal test
// makes the second call harmless, as EndModal is only valid while the modal loop runs.
void CRunningDlg::endIfModal() {
    if (IsModal()) EndModal(wxID_OK);
}

void CRunningDlg::requestAbort() {
    line_->abort.request();
    abortButton_->Disable();
    // Read once, so that leaving the worker and ending the dialog follow the same answer even if
    // the job changes the flag in between.
    const bool leave = running() && line_->leavable.load();
    if (leave) worker_.leave();
    // A running job that is not leavable keeps the dialog open until it has noticed the abort and
    // returned.
    if (leave || !running()) endIfModal();
}

void CRunningDlg::abandonJob() {
    line_->abort.request();
    // Closed before the wait: this loop blocks the window thread, so nothing the job hands over
    // could be run meanwhile.
    line_->windowThread.close();
    const auto end = std::chrono::steady_clock::now() + AbandonedJobWait;
    while (running() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The hook sees keys before the focused control does, so Enter cannot press Abort by accident.
// Escape counts only while the button is enabled, which limits it to one request.
void CRunningDlg::onCharHook(wxKeyEvent& event) {
    switch (event.GetKeyCode()) {
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER: return;  // never ends the dialog
        case WXK_ESCAPE:
            if (running() && abortButton_->IsEnabled()) requestAbort();
            return;
        default: event.Skip();
    }
}

// The close box during a job is Abort (once); the dialog still ends only with the job.
void CRunningDlg::onClose(wxCloseEvent& event) {
    // A close that cannot be vetoed, or one without a running job, goes straight on to ending the
    // dialog.
    if (running() && event.CanVeto()) {
        event.Veto();
        if (abortButton_->IsEnabled()) requestAbort();
        return;
    }
    endIfModal();
}

void CRunningDlg::setProgressRange(int end) {
    // At least 1, so a job that announces 0 steps still gives the gauge a usable range.
    end = std::clamp(end, 1, 0xFFFF);
    bar_->SetValue(0);
    bar_->SetRange(end);
    progressEnd_ = end;
    // The taskbar button shows activity without a value until the first position arrives, which
    // switches it to normal.
    taskbarIndeterminate_ = true;
    if (taskbar_) taskbar_->setIndeterminate();
}

void CRunningDlg::setProgressPosition(int position) {
    // The gauge accepts only values within its range: with a range of 160, a position of 170 is
    // shown as 160.
    bar_->SetValue(std::clamp(position, 0, bar_->GetRange()));
    if (!taskbar_) return;
    if (taskbarIndeterminate_) {
        taskbarIndeterminate_ = false;
        taskbar_->setNormal();
    }
    taskbar_->setValue(position, int(progressEnd_));
}

void CRunningDlg::showOperation(CallbackOperation operation) {
    const wxString text = callbackOperationText(operation);
    // An operation without a text leaves the previous one standing.
    if (!text.empty()) operation_->SetLabel(text);
}

void CRunningDlg::showCylinder(int cylinder) { cylinder_->SetLabel(wxString::Format(L"%d", cylinder)); }

void CRunningDlg::showSectorCounts(int found, int total) {
    sectors_->SetLabel(wxString::Format(L"%d/%d", found, total));
    for (wxWindow* counter : {static_cast<wxWindow*>(sectorsLabel_), static_cast<wxWindow*>(sectors_),
                              static_cast<wxWindow*>(partialLabel_), static_cast<wxWindow*>(partial_)})
        counter->Show();
}

void CRunningDlg::hideSectorCounts() {
    for (wxWindow* counter : {static_cast<wxWindow*>(sectorsLabel_), static_cast<wxWindow*>(sectors_),
                              static_cast<wxWindow*>(partialLabel_), static_cast<wxWindow*>(partial_)})
        counter->Hide();
}

void CRunningDlg::showWaiting(const std::wstring& text) { operation_->SetLabel(text); }

void CRunningDlg::setStatusText(const std::wstring& text) { status_->SetLabel(text); }

void CRunningDlg::setSideText(const std::wstring& text) { side_->SetLabel(text); }

void CRunningDlg::showSectorMap(const SectorMap& map) {
    if (map_) {
        map_->showMap(map);
        return;
    }
    // Under the bar, as wide as it, with the dialog's margin below.
    const wxRect bar = bar_->GetRect();
    const wxSize margin = ConvertDialogToPixels(wxSize(7, 7));
    // GetBottom is the last row inside the bar, hence the 1 added: a bar at y 100 that is 20 high
    // has its bottom at 119, and the margin starts at 120. The dialog owns the panel as its child
    // window.
    map_ = new SectorMapPanel(this, SectorMapView, wxPoint(bar.x, bar.GetBottom() + 1 + margin.y), bar.width, map);
    // A map wider than the bar (squares of at least 6 pixels in a small font) widens the dialog.
    SetClientSize(std::max(GetClientSize().x, map_->GetRect().GetRight() + 1 + bar.x), map_->GetRect().GetBottom() + 1 + margin.y);
    CentreOnParent();
}

// Points at the panel's own copy, so it is valid only as long as the dialog and its content
// changes with the next showSectorMap.
const SectorMap* CRunningDlg::sectorMap() const { return map_ ? &map_->map() : nullptr; }

void CRunningDlg::setPartialSectors(int count) { partial_->SetLabel(wxString::Format(L"%d", count)); }

}  // namespace Tarvelin
