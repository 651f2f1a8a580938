#pragma once
// The progress dialog of every disk job: runs the job function on a worker thread of its own,
// shows what the job reports (status, operation, cylinder, side, sector counts, the progress
// bar, mirrored on the taskbar button where the system has one), offers Abort, and ends itself
// on the worker's last message, once the job function has returned.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include <wx/dialog.h>

#include "codec/SectorMap.h"
#include "gui/logic/AbortRequest.h"
#include "gui/logic/JobWorker.h"
#include "gui/logic/WindowThreadHandover.h"
#include "imaging/DiskImager.h"

class wxButton;
class wxGauge;
class wxStaticText;

namespace Tarvelin {

class SectorMapPanel;
class TaskbarProgress;

class CRunningDlg : public wxDialog {
public:
    enum ControlId : int {
        StatusText = 1027,
        OperationText = 1028,
        AbortButton = wxID_CANCEL,
        CylinderText = 1011,
        SideText = 1012,
        SectorsText = 1013,
        PartialSectorsText = 1014,
        SectorsLabel = 1015,
        PartialSectorsLabel = 1016,
        ProgressBar = 1010,
        SectorMapView = 1040,
    };
    using JobFunction = std::function<void(CRunningDlg&)>;

    CRunningDlg(const std::wstring& title, JobFunction job, wxWindow* owner);
    // Waits for the worker, which has ended by then (or ends at once: nothing it waits for is
    // answered any more).
    ~CRunningDlg() override;

    // Window thread.
    void setProgressRange(int end);
    void setProgressPosition(int position);
    void showOperation(CallbackOperation operation);
    void showCylinder(int cylinder);
    // The sector counters show once a job reports counts; a job without any (a write, a
    // flux capture) shows none.
    void showSectorCounts(int found, int total);
    void hideSectorCounts();
    // What the job waits for, in the place of the operation, until its next report.
    void showWaiting(const std::wstring& text);
    void setStatusText(const std::wstring& text);
    void setSideText(const std::wstring& text);
    void setPartialSectors(int count);
    // The first call adds the map below the bar, growing the dialog; later ones redraw it.
    void showSectorMap(const SectorMap& map);
    // The map shown, or nullptr for a job that showed none.
    const SectorMap* sectorMap() const;
    void requestAbort();
    // Without windows to show anything on (the display has gone): aborts the job, closes its
    // way to them and waits, up to a bound, for it to end through its own path.
    void abandonJob();

    // Any thread.
    bool running() const { return worker_.running(); }
    bool abortRequested() const { return line_->abort.requested(); }
    // The job's way to its windows, and the Abort it may attach a stream stop to; both live
    // as long as the job, also one that the dialog left behind.
    WindowThreadHandover& windowThread() { return line_->windowThread; }
    AbortRequest& abort() { return line_->abort; }
    // Set by the job while an Abort may end the dialog at once and leave the job to finish
    // alone (it waits for a port, and touches nothing of the windows once they are gone).
    std::atomic<bool>& leavableOnAbort() { return line_->leavable; }

private:
    void createControls();
    void startJob();
    void onJobEnded();
    void endIfModal();
    void onCharHook(wxKeyEvent& event);
    void onClose(wxCloseEvent& event);

    JobFunction job_;
    wxStaticText* status_ = nullptr;
    wxStaticText* operation_ = nullptr;
    wxButton* abortButton_ = nullptr;
    wxStaticText* cylinder_ = nullptr;
    wxStaticText* side_ = nullptr;
    wxStaticText* sectors_ = nullptr;
    wxStaticText* partial_ = nullptr;
    wxStaticText* sectorsLabel_ = nullptr;
    wxStaticText* partialLabel_ = nullptr;
    wxGauge* bar_ = nullptr;
    SectorMapPanel* map_ = nullptr;
    std::unique_ptr<TaskbarProgress> taskbar_;
    long long progressEnd_ = 0;
    bool taskbarIndeterminate_ = false;
    struct JobLine {
        explicit JobLine(std::function<void()> wake) : windowThread(std::move(wake)) {}
        AbortRequest abort;
        WindowThreadHandover windowThread;
        std::atomic<bool> leavable{false};
    };
    std::shared_ptr<JobLine> line_;
    JobWorker worker_;  // last: it closes the hand-over and joins before the rest goes
};

}  // namespace Tarvelin
