/*
 * Connects the read and write jobs, which know only an abstract set of windows, to the real
 * dialogs. The two functions at the end each build an adapter on the stack and hand it, with the
 * progress dialog's abort request, to the overload that does the work. Choices come back from the
 * main dialog and its pages as plain values, while status, track progress, questions and results
 * go out to the progress dialog. Damaged paths and the saved image are only stored when reported,
 * so they must arrive before the completion picture that uses them.
 */
#include "gui/DialogJobs.h"

#include "gui/CompleteDialog.h"
#include "gui/ReadFromDiskPage.h"
#include "gui/RunningDlg.h"
#include "gui/SaveFilesFromRead.h"
#include "gui/TarvelinWinDlg.h"
#include "gui/UserMessages.h"
#include "gui/WriteToDiskPage.h"
#include "gui/logic/DiskJobRules.h"
#include "gui/logic/DiskJobs.h"

namespace Tarvelin {
namespace {

// Every call comes from the worker and is carried out on the window thread while the worker
// waits. Its boxes and pictures are owned by the progress dialog, the window that has the
// keyboard meanwhile (the main dialog is disabled under it, and cannot take it back). Once the windows are gone (the hand-over closed) nothing more is shown, every
// question is answered Abort, and the two dialogs are not touched again.
class DialogJobWindows : public JobWindows {
public:
    // The hand-over, abort request and leavable flag are fetched once here, so that later checks
    // of them need not go through the progress dialog, which may be gone by then.
    DialogJobWindows(CTarvelinWinDlg& main, CRunningDlg& progress)
        : main_(main), progress_(progress), windowThread_(progress.windowThread()), abort_(progress.abort()),
          leavable_(progress.leavableOnAbort()) {}

    // All choices are copied in one hand-over, so they belong to the same moment. With the
    // hand-over closed the job gets a default-constructed set.
    ReadJobChoices readChoices() override {
        return windowThread_
            .call<ReadJobChoices>([this] {
                ReadJobChoices choices;
                choices.port = main_.getSelectedPort();
                choices.diskType = main_.diskTypeIndex();
                // For many disks the page adds a missing separator: on Linux "/img/set" arrives as
                // "/img/set/", so the job takes it as the folder.
                choices.fileName = main_.readPage().getFileName();
                // This is wxNOT_FOUND while no format is selected, as after a stored format
                // outside the list's range.
                choices.formatIndex = main_.readPage().formatIndex();
                choices.cylinders = main_.readPage().cylinderCount();
                choices.manyDisks = main_.readPage().manyDisks();
                // False for format index 1 even with the box ticked, because the page hides the
                // box for that format.
                choices.fluxFallback = main_.readPage().fluxFallback();
                return choices;
            })
            .value_or(ReadJobChoices{});
    }

    WriteJobChoices writeChoices() override {
        return windowThread_
            .call<WriteJobChoices>([this] {
                WriteJobChoices choices;
                choices.port = main_.getSelectedPort();
                choices.diskType = main_.diskTypeIndex();
                choices.fileName = main_.writePage().getFileName();
                choices.isSCP = main_.writePage().isSCPFile();
                choices.isIPF = main_.writePage().isIPFFile();
                return choices;
            })
            .value_or(WriteJobChoices{});
    }

    WriteOptions writeOptions() override {
        return windowThread_
            .call<WriteOptions>([this] {
                const CWriteToDiskPage& page = main_.writePage();
                // The values are matched by position, so their order must follow WriteOptions; two
                // swapped flags would still compile.
                return WriteOptions{page.verify(), page.precomp(), page.erase(), page.useIndex(), page.clean()};
            })
            .value_or(WriteOptions{});
    }

    void setStatus(const std::wstring& text) override {
        // Capturing the text by reference works only because the worker waits here until the
        // lambda has run.
        windowThread_.run([this, &text] { progress_.setStatusText(text); });
    }

    void setProgressRange(int end) override {
        windowThread_.run([this, end] { progress_.setProgressRange(end); });
    }

    void showTrack(const TrackProgress& track) override {
        windowThread_.run([this, &track] {
            progress_.showOperation(track.operation);
            progress_.setSideText(sideText(track.side));
            progress_.showCylinder(track.cylinder);
            if (track.hasSectorCounts) {
                progress_.showSectorCounts(track.sectorsFound, track.totalSectors);
                progress_.setPartialSectors(track.badSectors);
            } else {
                // Without this, the counts of an earlier track would stay on view beside a track
                // that has none.
                progress_.hideSectorCounts();
            }
            progress_.setProgressPosition(track.position);
        });
    }

    // The hand-over and the abort request outlive the progress dialog for a job it left.
    bool abortRequested() override { return windowThread_.closed() || abort_.requested(); }

    // Stored straight from the worker without a hand-over, which the atomic flag allows.
    void setLeavableOnAbort(bool leavable) override { leavable_.store(leavable); }
    bool leftBehind() override { return windowThread_.closed(); }

    void showMessage(const MessageBoxText& box) override {
        windowThread_.run([this, &box] {
            progress_.showWaiting(waitingText(JobWait::Message));
            main_.messages().show(&progress_, box);
        });
    }

    MessageAnswer ask(const MessageBoxText& box) override {
        return windowThread_
            .call<MessageAnswer>([this, &box] {
                // Set before the question, since ask returns only once there is an answer.
                progress_.showWaiting(waitingText(JobWait::Answer));
                return main_.messages().ask(&progress_, box);
            })
            .value_or(MessageAnswer::Abort);
    }

    void reportPortInUse() override {
        windowThread_.run([this] {
            progress_.showWaiting(waitingText(JobWait::Message));
            main_.reportPortInUse();
        });
    }

    void showSectorMap(const SectorMap& map) override {
        windowThread_.run([this, &map] { progress_.showSectorMap(map); });
    }

    // Runs on the worker alone; the window thread reads the copy later, while the worker waits in
    // showCompletion, so no lock is needed.
    void showDamagedFiles(const std::vector<std::string>& paths) override { damagedFiles_ = paths; }

    // Name and map are copied, and an empty name means that no saving is offered.
    void offerFileSaving(const std::wstring& imageName, const SectorMap& map) override {
        savedImage_ = imageName;
        savedMap_ = map;
    }

    void showCompletion(CompletionKind kind, const std::wstring& note) override {
        windowThread_.run([this, kind, &note] {
            progress_.showWaiting(waitingText(JobWait::Picture));
            // Stays empty when no image was offered, and the dialog then gets no save function.
            std::function<void(wxWindow*)> saveFiles;
            if (!savedImage_.empty())
                saveFiles = [this](wxWindow* parent) { saveFilesFromRead(parent, main_.messages(), savedImage_, savedMap_); };
            CCompleteDialog dialog(&progress_, main_.completionSound(), main_.audio(), kind, progress_.sectorMap(),
                                   damagedFiles_, note, saveFiles);
            // Blocks until the picture is closed, which keeps the note, the paths and the captured
            // adapter alive for as long as the dialog uses them.
            dialog.ShowModal();
        });
    }

    // A closed hand-over counts as the program ending.
    bool programEnding() override {
        return windowThread_.call<bool>([this] { return main_.endRequested(); }).value_or(true);
    }

private:
    CTarvelinWinDlg& main_;
    CRunningDlg& progress_;
    WindowThreadHandover& windowThread_;
    AbortRequest& abort_;
    std::atomic<bool>& leavable_;
    std::vector<std::string> damagedFiles_;  // kept on the worker until the picture shows them
    std::wstring savedImage_;                // the read's image whose files the picture offers to save
    SectorMap savedMap_;
};

}  // namespace

void runReadJob(CTarvelinWinDlg& main, CRunningDlg& progress) {
    DialogJobWindows windows(main, progress);
    runReadJob(windows, main.upgradeNoteShown(), progress.abort());
}

void runWriteJob(CTarvelinWinDlg& main, CRunningDlg& progress) {
    DialogJobWindows windows(main, progress);
    // The argument types select the overload taking the job windows, so this does not call itself.
    runWriteJob(windows, progress.abort());
}

}  // namespace Tarvelin
