/*
 * Runs one disk read or one disk write for the dialog program, from the user's choices to the
 * closing message or picture. Both directions take the same path: open the drive, check for a
 * disk, settle the density, run the engine, close the port, turn the result into an outcome. The
 * engine reports its progress through a callback, which updates the windows and answers whether to
 * go on, skip or abort. A step that fails shows its own box, and the job then simply returns,
 * silently if the windows have left it behind. The link's text is copied before the port is
 * closed, because the closing windows come after that.
 */
#include "gui/logic/DiskJobs.h"

#include "board/FirmwareGates.h"
#include "gui/logic/DiskJobRules.h"
#include "gui/logic/FileSaving.h"
#include "gui/logic/ImageFileNames.h"
#include "gui/logic/ImageVolume.h"
#include "gui/logic/ManyDisksJob.h"
#include "imagefile/CapsLibrary.h"
#include "imagefile/ImageFile.h"
#include "imaging/AdfReadRecord.h"

namespace Tarvelin {
namespace {

constexpr int WriteCylinders = 80;  // a write's bar covers 80 cylinders, whatever the file holds
constexpr int ScpRevolutions = 3;

// showCompletion returns only when the user has closed the picture, so a box shown after this call
// comes up after the picture and not on top of it.
void finish(JobWindows& windows, const JobOutcome& outcome) {
    switch (outcome.kind) {
        case JobOutcome::Kind::Message: windows.showMessage(outcome.message); break;
        case JobOutcome::Kind::Completion: windows.showCompletion(outcome.completion, outcome.note); break;
        case JobOutcome::Kind::Nothing: break;
    }
}

// The job may be left behind only during the openAndPrepareDrive call, so leaving is switched on
// just before it and off just after.
bool openDrive(JobWindows& windows, DiskImager& imager, const std::wstring& port) {
    windows.setStatus(L"Opening COM port and setting up device...");
    windows.setLeavableOnAbort(true);
    const bool opened = imager.openAndPrepareDrive(port);
    // Switched off before leftBehind is asked: from here an Abort no longer ends the windows, so
    // the answer holds for the rest of the job.
    windows.setLeavableOnAbort(false);
    // An attempt the user gave up on ends here, whatever came of it, and says nothing.
    if (windows.leftBehind()) return false;
    // Tested after leftBehind on purpose: a port that did open for an abandoned job must not lead
    // on to a read or write nobody sees.
    if (opened) return true;
    // A port in use has its own report; the other failures share one box, which also says whether
    // a board answered at all.
    if (imager.link().lastResult() == LinkResult::PortInUse) windows.reportPortInUse();
    else windows.showMessage(portOpenFailedMessage(imager.link().lastResultText(), imager.link().noBoardAnswered()));
    return false;
}

// An empty drive is said at once where the firmware can tell, rather than by a read that
// gives up on its first track many seconds later.
bool diskInDrive(JobWindows& windows, DiskImager& imager) {
    if (!firmwareHas(imager.link().firmwareInfo(), FirmwareGate::DiskStateChecks)) return true;
    // Only a definite "no disk" stops the job. Another failure of this question lets it go on, and
    // the steps that follow report what is wrong.
    if (imager.link().checkForDisk() != LinkResult::NoDiskInDrive) return true;
    windows.showMessage(noDiskMessage());
    return false;
}

// The density to pass to the engine; nothing when the board could not tell (the user has
// been told).
std::optional<bool> chooseDensity(JobWindows& windows, DiskImager& imager, DensityChoice choice) {
    // A forced or planned density is returned without touching the board; only Detect goes on to
    // the code below the switch.
    switch (choice) {
        case DensityChoice::DoubleDensity: return false;
        case DensityChoice::HighDensity: return true;
        case DensityChoice::Detect: break;
    }
    windows.setStatus(L"Checking disk density...");
    bool hd = false;
    // Zero means the density was found. For other values hd is not to be used, which is why
    // nullopt is returned and not false, since false would mean double density.
    if (imager.detectDiskDensity(hd) != 0) {
        windows.showMessage(densityUnknownMessage(imager.link().lastResult()));
        return std::nullopt;
    }
    return hd;
}

// Stops a running flux stream as soon as the user asks to abort, for as long as it lives.
AbortRequest::StopAction stopStreamOnAbort(AbortRequest& abort, DiskImager& imager) {
    // The result must be kept in a named variable around the engine call, as a dropped one would
    // end the watch at once. The action holds imager by reference, so imager has to outlive it.
    return AbortRequest::StopAction(abort, [&imager] { imager.link().stopStream(); });
}

}  // namespace

// Cylinder 40 gives 80 for the lower side and 81 for the upper, so 80 cylinders fill positions 0
// to 159.
int progressPosition(int cylinder, DiskSurface side) { return cylinder * 2 + (side == DiskSurface::Upper ? 1 : 0); }

const wchar_t* sideText(DiskSurface side) { return side == DiskSurface::Lower ? L"Lower" : L"Upper"; }

// Builds the function the engine calls during a read. It keeps references to windows and record,
// so both must outlive the engine call. Up to the retry limit it only shows progress; past it, the
// user's answer becomes the engine's next step.
ReadCallback guiReadCallback(JobWindows& windows, const AdfReadRecord* record) {
    return [&windows, record](int cylinder, DiskSurface side, int retry, int sectorsFound, int badSectors, int totalSectors,
                              CallbackOperation operation) {
        // Asked first, so that after an abort no further progress or question is shown.
        if (windows.abortRequested()) return WriteResponse::Abort;
        TrackProgress progress;
        progress.operation = operation;
        progress.side = side;
        progress.cylinder = cylinder;
        progress.position = progressPosition(cylinder, side);
        // A flux capture reports no sectors of its own: its map has them.
        progress.hasSectorCounts = totalSectors > 0;
        progress.sectorsFound = sectorsFound;
        progress.totalSectors = totalSectors;
        progress.badSectors = badSectors;
        windows.showTrack(progress);
        // With the limit at 20, retry 20 still continues and retry 21 is the first to ask.
        if (retry <= ReadRetriesBeforeQuestion) return WriteResponse::Continue;
        // The track's failing sectors go on the map before the question names them.
        const TrackRecord* failing = nullptr;
        // The record is used only if it is about this very track and the map has a place for it.
        // Otherwise failing stays null and the question gives the count of good sectors.
        if (record && record->trackUnderWay().track == TrackPlace{cylinder, side}.trackNumber() &&
            record->trackUnderWay().track < record->map().trackCount()) {
            const AdfReadRecord::TrackUnderWay& underWay = record->trackUnderWay();
            failing = &underWay.record;
            // A copy, because the track is not in the image yet and the record must not say it is.
            // The done flag is set on the copy alone; failing still points at the engine's own
            // record.
            SectorMap shown = record->map();
            shown.track(underWay.track) = underWay.record;
            shown.track(underWay.track).done = true;
            windows.showSectorMap(shown);
        }
        return responseTo(windows.ask(readErrorQuestion(cylinder, side, failing, totalSectors, sectorsFound)));
    };
}

namespace {

// An ordinary report just continues. The user is asked only on a verify error, and the answer goes
// back to the engine unchanged.
WriteCallback writeCallback(JobWindows& windows, std::vector<int>* skipped) {
    return [&windows, skipped](int cylinder, DiskSurface side, bool verifyError, CallbackOperation operation) {
        if (windows.abortRequested()) return WriteResponse::Abort;
        TrackProgress progress;
        progress.operation = operation;
        progress.side = side;
        progress.cylinder = cylinder;
        progress.position = progressPosition(cylinder, side);
        windows.showTrack(progress);
        if (!verifyError) return WriteResponse::Continue;
        const WriteResponse answer = responseTo(windows.ask(verifyErrorQuestion(cylinder, side)));
        // Only Skip is noted, as the other answers do not leave the track unverified by choice.
        // The vector is filled through the pointer, so it must live until the engine returns.
        if (answer == WriteResponse::Skip && skipped) skipped->push_back(TrackPlace{cylinder, side}.trackNumber());
        return answer;
    };
}

int tracksDone(const SectorMap& map) {
    int done = 0;
    for (int t = 0; t < map.trackCount(); ++t) done += map.track(t).done ? 1 : 0;
    return done;
}

// guiReadCallback, which also hands the map over whenever a track has reached the image since
// the last call: the engine records a track before it reports the next one.
ReadCallback mapFollowingCallback(JobWindows& windows, const AdfReadRecord& record) {
    // shown counts the finished tracks at the last hand-over and is kept between calls, hence
    // mutable. Starting at -1 makes the first call show the map even with 0 tracks done, which
    // clears an earlier disk's.
    return [&windows, &record, report = guiReadCallback(windows, &record), shown = -1](
               int cylinder, DiskSurface side, int retry, int sectorsFound, int badSectors, int totalSectors,
               CallbackOperation operation) mutable {
        if (windows.abortRequested()) return WriteResponse::Abort;
        // Comparing counts is enough to notice a newly finished track, and spares the windows a
        // map on every retry.
        if (const int done = tracksDone(record.map()); done != shown) {
            shown = done;
            windows.showSectorMap(record.map());
        }
        return report(cylinder, side, retry, sectorsFound, badSectors, totalSectors, operation);
    };
}

}  // namespace

WriteCallback guiWriteCallback(JobWindows& windows, std::vector<int>* skipped) { return writeCallback(windows, skipped); }

bool openDriveForRead(JobWindows& windows, DiskImager& imager, const ReadJobChoices& choices,
                      std::atomic<bool>& upgradeNoteShown) {
    if (!openDrive(windows, imager, choices.port)) return false;
    // The firmware is tested first so that a newer board does not use up the note. exchange sets
    // the flag and returns its old value in one step, so two callers cannot both show it.
    if (firmwareIsEarly1x(imager.link().firmwareInfo()) && !upgradeNoteShown.exchange(true))
        windows.showMessage(firmwareUpgradeNote());
    return true;
}

std::optional<DiskRead> readDiskInDrive(JobWindows& windows, DiskImager& imager, const ReadJobChoices& choices,
                                        AbortRequest& abort) {
    windows.setProgressRange(choices.cylinders * 2);
    if (!diskInDrive(windows, imager)) return std::nullopt;
    // Settled before the ReadTarget is made, so a missing disk or unknown density ends the read
    // before any file is involved.
    const std::optional<bool> hd =
        chooseDensity(windows, imager, densityChoice(choices.diskType, firmwareAtLeast19(imager.link().firmwareInfo())));
    if (!hd) return std::nullopt;
    // ADZ (2) differs from ADF only in the status text here; it takes the same diskToADF call
    // below.
    const bool scp = choices.formatIndex == 1;
    windows.setStatus(readStatusText(*hd, scp, choices.formatIndex == ReadFormatAdz));

    DiskRead read;
    read.hd = *hd;
    // An Abort keeps an existing image whole: the tracks read go beside it.
    const ReadTarget target(choices.fileName);
    {
        const AbortRequest::StopAction stop = stopStreamOnAbort(abort, imager);
        // An SCP read's map is the sectors its flux decodes to.
        AdfReadRecord record(*hd, choices.cylinders);
        if (scp)
            read.result = imager.diskToSCP(target.writeName(), *hd, choices.cylinders, ScpRevolutions,
                                           mapFollowingCallback(windows, record), &read.coverage, &record);
        else
            read.result = imager.diskToADF(target.writeName(), *hd, choices.cylinders,
                                           mapFollowingCallback(windows, record), &read.coverage, &record,
                                           FluxFallback{choices.fluxFallback});
        // The map as the image holds it, also after a question showed a track under way.
        if (read.coverage.tracksRead > 0 || read.result == ReadDiskResult::Success ||
            read.result == ReadDiskResult::PartialSuccess)
            windows.showSectorMap(record.map());
        // Copied out because record ends with this block, while the job needs the map after the
        // read.
        read.map = record.map();
    }
    const bool failedFile = read.result == ReadDiskResult::FileCreateError || read.result == ReadDiskResult::FileWriteError;
    // The first argument asks for the image to be kept: at least one track was read and the file
    // itself did not fail. The second tells an abort from a read that ended by itself.
    read.placed = target.place(read.coverage.tracksRead > 0 && !failedFile, read.result == ReadDiskResult::Aborted);
    // Overrides even Success, so the caller does not go on to examine or offer an image that never
    // reached its name.
    if (read.placed.replaceFailed) read.result = ReadDiskResult::FileWriteError;
    read.linkMessage = imager.link().lastResultText();
    read.lastResult = imager.link().lastResult();
    return read;
}

void runReadJob(JobWindows& windows, std::atomic<bool>& upgradeNoteShown, AbortRequest& abort) {
    DiskImager imager;
    const ReadJobChoices choices = windows.readChoices();
    if (choices.manyDisks) {
        runManyDisksJob(windows, imager, choices, upgradeNoteShown, abort);
        return;
    }
    if (!openDriveForRead(windows, imager, choices, upgradeNoteShown)) return;
    const std::optional<DiskRead> read = readDiskInDrive(windows, imager, choices, abort);
    if (!read) return;
    // Closed before the windows below, so the port is not held while the user looks at them.
    imager.link().closePort();
    const bool scp = choices.formatIndex == 1;
    const bool ended = read->result == ReadDiskResult::Success || read->result == ReadDiskResult::PartialSuccess;
    ImageLook look;
    // Has to come before finish, since the completion picture lists the files handed over earlier.
    if (ended && lookAtReadImage(read->placed.image, scp, read->map, look) && !look.hit.empty())
        windows.showDamagedFiles(look.hit);
    if (read->result == ReadDiskResult::Aborted && !read->placed.image.empty() && !windows.programEnding()) {
        finish(windows, abortedReadOutcome(read->coverage, read->placed, choices.fileName));
        return;
    }
    if (!scp && ended && imageHoldsVolume(read->placed.image)) windows.offerFileSaving(read->placed.image, read->map);
    finish(windows, readJobOutcome(read->result, scp, read->linkMessage));
    // PartialSuccess alone does not mean the read was cut short, so the coverage decides whether
    // this second box is due.
    if (read->result == ReadDiskResult::PartialSuccess && !read->coverage.complete())
        windows.showMessage(readCutShortMessage(read->coverage, read->lastResult, read->linkMessage));
}

void runWriteJob(JobWindows& windows, AbortRequest& abort) {
    DiskImager imager;
    const WriteJobChoices choices = windows.writeChoices();
    // A compressed image is unpacked whole before the port is opened: one that is no sound gzip
    // image is refused with the board untouched.
    if (!choices.isSCP && !choices.isIPF && isCompressedImageName(choices.fileName)) {
        std::vector<uint8_t> image;
        const ImageFileProblem problem = readImageFile(choices.fileName, image);
        // The unpacked bytes serve only this check; adfToDisk is given the file name again.
        // Problems other than compression are not reported here and the job goes on.
        if (isCompressionProblem(problem)) {
            windows.showMessage(unusableImageMessage(choices.fileName, imageFileProblemText(problem)));
            return;
        }
    }
    // Without the library an IPF image cannot be read at all: say so before the board is
    // sought, and keep it loaded for the job.
    std::optional<CapsLibrary::Reference> caps;
    // caps is declared outside this block so that the reference lasts until the function returns,
    // past the ipfToDisk call.
    if (choices.isIPF) {
        caps.emplace();
        if (caps->load() != CapsLoadResult::Ready) {
            windows.showMessage(capsLibraryMissingMessage(caps->load()));
            return;
        }
    }
    if (!openDrive(windows, imager, choices.port)) return;
    windows.setProgressRange(WriteCylinders * 2);

    // Needs the open link, as the plan depends on the firmware version. A refusal comes before the
    // disk check, so a forced HD for an SCP image is refused even with an empty drive.
    const WritePlan plan =
        planWrite(choices.diskType, choices.isSCP, choices.isIPF, firmwareAtLeast19(imager.link().firmwareInfo()));
    if (plan.refusal) {
        windows.showMessage(*plan.refusal);
        return;
    }
    if (!diskInDrive(windows, imager)) return;
    const std::optional<bool> hd = chooseDensity(windows, imager, plan.density);
    if (!hd) return;

    // Read once, so the engine and the closing message go by the same verify setting even if the
    // box changes meanwhile.
    const WriteOptions options = windows.writeOptions();
    windows.setStatus(writeStatusText(plan.image, *hd));
    WriteDiskResult result = WriteDiskResult::Aborted;
    std::vector<int> skipped;
    {
        const AbortRequest::StopAction stop = stopStreamOnAbort(abort, imager);
        // Only the ADF call takes hd, precomp and index alignment, and only SCP takes clean;
        // options that do not apply to an image kind are dropped here.
        switch (plan.image) {
            case WriteImage::Ipf:
                result = imager.ipfToDisk(choices.fileName, EraseFirst{options.erase}, Verify{options.verify},
                                          guiWriteCallback(windows, &skipped));
                break;
            case WriteImage::Scp:
                result = imager.scpToDisk(choices.fileName, EraseFirst{options.erase}, Verify{options.verify},
                                          CleanTracks{options.clean}, guiWriteCallback(windows, &skipped));
                break;
            case WriteImage::Adf:
                result = imager.adfToDisk(choices.fileName, *hd, Verify{options.verify}, Precomp{options.precomp},
                                          EraseFirst{options.erase}, IndexAlign{options.indexAlign},
                                          guiWriteCallback(windows, &skipped));
                break;
        }
    }
    WriteJobFacts facts;
    // Keep the order: the text is taken before closePort and the result code after it, as
    // WriteJobFacts expects.
    facts.linkMessage = imager.link().lastResultText();
    imager.link().closePort();
    facts.lastResult = int(imager.link().lastResult());
    facts.isSCP = choices.isSCP;
    facts.diskType = choices.diskType;
    facts.hd = *hd;
    facts.verify = options.verify;
    facts.skipped = skipped;
    if (plan.image != WriteImage::Adf) facts.uncheckable = imager.tracksNotVerified();
    finish(windows, writeJobOutcome(result, facts));
}

}  // namespace Tarvelin
