#pragma once
// The disk jobs of the dialog program: read a disk into an ADF or SCP file, write an ADF, SCP
// or IPF file to a disk. Each runs on the progress dialog's worker thread, from opening the
// board link to the one message or completion picture at its end, and reaches its windows only
// through JobWindows, whose every call the program hands to the window thread and waits for.
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "base/ReadTarget.h"
#include "codec/SectorMap.h"
#include "gui/logic/AbortRequest.h"
#include "gui/logic/CompletionKind.h"
#include "gui/logic/MessageBoxText.h"
#include "imaging/AdfReadRecord.h"
#include "imaging/DiskImager.h"

namespace Tarvelin {

// What a read takes from the main dialog and the read page.
struct ReadJobChoices {
    std::wstring port;
    int diskType = 0;  // 0 Auto, 1 DD, 2 HD
    std::wstring fileName;
    int formatIndex = 0;  // 1 SCP, 2 ADZ, anything else ADF
    int cylinders = 80;   // 82 with "0-81" checked
    bool manyDisks = false;  // "Read many disks": one after another, each named after its volume
    bool fluxFallback = false;  // decode a track's flux when its reads are given up
};

// What a write takes from the main dialog and the write page when it starts.
struct WriteJobChoices {
    std::wstring port;
    int diskType = 0;
    std::wstring fileName;
    bool isSCP = false;
    bool isIPF = false;
};

// The write page's boxes, read when the job is about to write.
struct WriteOptions {
    bool verify = true;
    bool precomp = true;
    bool erase = false;
    bool indexAlign = true;
    bool clean = false;  // SCP: tracks whose sectors all decode written freshly encoded
};

// One callback's worth of the progress dialog: operation, side, cylinder, the bar's position
// and, for reads, the sector counts.
struct TrackProgress {
    CallbackOperation operation = CallbackOperation::PreparingInterface;
    DiskSurface side = DiskSurface::Upper;
    int cylinder = 0;
    int position = 0;
    bool hasSectorCounts = false;
    int sectorsFound = 0;
    int totalSectors = 0;
    int badSectors = 0;
};

// The main dialog, its pages and the progress dialog as a job sees them.
class JobWindows {
public:
    virtual ~JobWindows() = default;
    virtual ReadJobChoices readChoices() = 0;
    virtual WriteJobChoices writeChoices() = 0;
    virtual WriteOptions writeOptions() = 0;
    virtual void setStatus(const std::wstring& text) = 0;
    virtual void setProgressRange(int end) = 0;
    virtual void showTrack(const TrackProgress& progress) = 0;
    // True once the user asked to abort (or the windows are gone).
    virtual bool abortRequested() = 0;
    // While the port is being opened (a board that does not answer holds it for many seconds),
    // an Abort may end the windows at once and leave the job to finish alone, unseen.
    virtual void setLeavableOnAbort(bool) {}
    // True once the windows have gone and left the job behind: it ends without another word.
    virtual bool leftBehind() { return false; }
    virtual void showMessage(const MessageBoxText& box) = 0;
    // Abort when the box could not be shown.
    virtual MessageAnswer ask(const MessageBoxText& box) = 0;
    virtual void reportPortInUse() = 0;
    // An ADF read's sector map so far: after each track that reached the image, and once more
    // at the end. The completion picture that follows keeps the last one.
    virtual void showSectorMap(const SectorMap& map) = 0;
    // The files and directories a finished read's bad or missing sectors hit, when there are
    // any; the completion picture that follows lists them.
    virtual void showDamagedFiles(const std::vector<std::string>& paths) = 0;
    // A finished ADF read whose image holds an AmigaDOS volume: the completion picture that
    // follows offers to save its files.
    virtual void offerFileSaving(const std::wstring& imageName, const SectorMap& map) {
        (void)imageName;
        (void)map;
    }
    // Returns once the user has closed the completion dialog. note, when not empty, is shown
    // with the picture: what the picture alone does not say (where an aborted read's tracks
    // are, which tracks did not verify).
    virtual void showCompletion(CompletionKind kind, const std::wstring& note) = 0;
    // True once the program has been told to end (a signal): a job that ends then, aborted,
    // shows no picture.
    virtual bool programEnding() { return false; }
};

// The bar's position of a track: cylinder times 2, plus 1 for the upper side.
int progressPosition(int cylinder, DiskSurface side);
// "Lower" for the lower side, "Upper" otherwise.
const wchar_t* sideText(DiskSurface side);

// The question about a track that keeps failing names the track; with the read's record it
// also shows the track's failing sectors on the map first, and names them.
ReadCallback guiReadCallback(JobWindows& windows, const AdfReadRecord* record = nullptr);
// For every kind of image: a verified write asks about each track that will not verify, and
// notes in skipped (when given) each track the user let go unverified.
WriteCallback guiWriteCallback(JobWindows& windows, std::vector<int>* skipped = nullptr);

// upgradeNoteShown: the program's one flag that the firmware upgrade note was shown; it is
// set once and stays set. abort: the progress dialog's; while the engine runs, a request also
// stops a running flux stream at once.
void runReadJob(JobWindows& windows, std::atomic<bool>& upgradeNoteShown, AbortRequest& abort);

// The parts of a read job, for a job that reads more than one disk.
// Opens the link and readies the drive, with the upgrade note once per run; false when it
// could not be opened (the user has been told).
bool openDriveForRead(JobWindows& windows, DiskImager& imager, const ReadJobChoices& choices,
                      std::atomic<bool>& upgradeNoteShown);
struct DiskRead {
    ReadDiskResult result = ReadDiskResult::Aborted;
    bool hd = false;
    SectorMap map;            // of the sectors read, or those the flux decodes to
    std::string linkMessage;  // the link's lastResultText after the read
    LinkResult lastResult = LinkResult::Ok;  // and its lastResult
    ReadCoverage coverage;    // how many tracks reached the file
    ReadTarget::Placed placed;  // where the image is: beside an old file when the user aborted
};
// The disk in the drive into choices.fileName: a check that there is one, density, status, the
// engine with the progress and the map. Nothing when there was no disk or the density could
// not be found (the user has been told).
std::optional<DiskRead> readDiskInDrive(JobWindows& windows, DiskImager& imager, const ReadJobChoices& choices,
                                        AbortRequest& abort);
void runWriteJob(JobWindows& windows, AbortRequest& abort);

}  // namespace Tarvelin
