#include "gui/logic/DiskJobs.h"

#include "base/ImageFile.h"
#include "gui/logic/ImageFileNames.h"
#include "gui/logic/DiskJobRules.h"
#include "gui/logic/ImageVolume.h"
#include "gui/logic/ManyDisksJob.h"
#include "imaging/AdfReadRecord.h"

namespace Tarvelin {
namespace {

constexpr int WriteCylinders = 80;  // a write's bar covers 80 cylinders, whatever the file holds
constexpr int ScpRevolutions = 3;

void finish(JobWindows& windows, const JobOutcome& outcome) {
    switch (outcome.kind) {
        case JobOutcome::Kind::Message: windows.showMessage(outcome.message); break;
        case JobOutcome::Kind::Completion: windows.showCompletion(outcome.completion); break;
        case JobOutcome::Kind::Nothing: break;
    }
}

bool openDrive(JobWindows& windows, DiskImager& imager, const std::wstring& port) {
    windows.setStatus(L"Opening COM port and setting up device...");
    windows.setLeavableOnAbort(true);
    const bool opened = imager.openAndPrepareDrive(port);
    windows.setLeavableOnAbort(false);
    // An attempt the user gave up on ends here, whatever came of it, and says nothing.
    if (windows.leftBehind()) return false;
    if (opened) return true;
    if (imager.link().lastResult() == LinkResult::PortInUse) windows.reportPortInUse();
    else windows.showMessage(portOpenFailedMessage(imager.link().lastResultText()));
    return false;
}

// The density to pass to the engine; nothing when the board could not tell (the user has
// been told).
std::optional<bool> chooseDensity(JobWindows& windows, DiskImager& imager, DensityChoice choice) {
    switch (choice) {
        case DensityChoice::DoubleDensity: return false;
        case DensityChoice::HighDensity: return true;
        case DensityChoice::Detect: break;
    }
    windows.setStatus(L"Checking disk density...");
    bool hd = false;
    if (imager.detectDiskDensity(hd) != 0) {
        windows.showMessage(densityUnknownMessage());
        return std::nullopt;
    }
    return hd;
}

// Stops a running flux stream as soon as the user asks to abort, for as long as it lives.
AbortRequest::StopAction stopStreamOnAbort(AbortRequest& abort, DiskImager& imager) {
    return AbortRequest::StopAction(abort, [&imager] { imager.link().stopStream(); });
}

}  // namespace

int progressPosition(int cylinder, DiskSurface side) { return cylinder * 2 + (side == DiskSurface::Upper ? 1 : 0); }

const wchar_t* sideText(DiskSurface side) { return side == DiskSurface::Lower ? L"Lower" : L"Upper"; }

ReadCallback guiReadCallback(JobWindows& windows) {
    return [&windows](int cylinder, DiskSurface side, int retry, int sectorsFound, int badSectors, int totalSectors,
                      CallbackOperation operation) {
        if (windows.abortRequested()) return WriteResponse::Abort;
        TrackProgress progress;
        progress.operation = operation;
        progress.side = side;
        progress.cylinder = cylinder;
        progress.position = progressPosition(cylinder, side);
        progress.hasSectorCounts = true;
        progress.sectorsFound = sectorsFound;
        progress.totalSectors = totalSectors;
        progress.badSectors = badSectors;
        windows.showTrack(progress);
        if (retry > ReadRetriesBeforeQuestion) return responseTo(windows.ask(readErrorQuestion()));
        return WriteResponse::Continue;
    };
}

namespace {

WriteCallback writeCallback(JobWindows& windows) {
    return [&windows](int cylinder, DiskSurface side, bool verifyError, CallbackOperation operation) {
        if (windows.abortRequested()) return WriteResponse::Abort;
        TrackProgress progress;
        progress.operation = operation;
        progress.side = side;
        progress.cylinder = cylinder;
        progress.position = progressPosition(cylinder, side);
        windows.showTrack(progress);
        if (verifyError) return responseTo(windows.ask(verifyErrorQuestion()));
        return WriteResponse::Continue;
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
    return [&windows, &record, report = guiReadCallback(windows), shown = -1](
               int cylinder, DiskSurface side, int retry, int sectorsFound, int badSectors, int totalSectors,
               CallbackOperation operation) mutable {
        if (windows.abortRequested()) return WriteResponse::Abort;
        if (const int done = tracksDone(record.map()); done != shown) {
            shown = done;
            windows.showSectorMap(record.map());
        }
        return report(cylinder, side, retry, sectorsFound, badSectors, totalSectors, operation);
    };
}

}  // namespace

WriteCallback guiWriteCallback(JobWindows& windows) { return writeCallback(windows); }

bool openDriveForRead(JobWindows& windows, DiskImager& imager, const ReadJobChoices& choices,
                      std::atomic<bool>& upgradeNoteShown) {
    if (!openDrive(windows, imager, choices.port)) return false;
    if (firmwareIsEarly1x(imager.link().firmwareInfo()) && !upgradeNoteShown.exchange(true))
        windows.showMessage(firmwareUpgradeNote());
    return true;
}

std::optional<DiskRead> readDiskInDrive(JobWindows& windows, DiskImager& imager, const ReadJobChoices& choices,
                                        AbortRequest& abort) {
    windows.setProgressRange(choices.cylinders * 2);
    const std::optional<bool> hd =
        chooseDensity(windows, imager, densityChoice(choices.diskType, firmwareAtLeast19(imager.link().firmwareInfo())));
    if (!hd) return std::nullopt;
    const bool scp = choices.formatIndex == 1;
    windows.setStatus(readStatusText(*hd, scp, choices.formatIndex == ReadFormatAdz));

    DiskRead read;
    read.hd = *hd;
    {
        const AbortRequest::StopAction stop = stopStreamOnAbort(abort, imager);
        // An SCP read's map is the sectors its flux decodes to.
        AdfReadRecord record(*hd, choices.cylinders);
        if (scp)
            read.result = imager.diskToSCP(choices.fileName, *hd, choices.cylinders, ScpRevolutions,
                                           mapFollowingCallback(windows, record), &read.coverage, &record);
        else
            read.result = imager.diskToADF(choices.fileName, *hd, choices.cylinders,
                                           mapFollowingCallback(windows, record), &read.coverage, &record,
                                           FluxFallback{choices.fluxFallback});
        if (read.result == ReadDiskResult::Success || read.result == ReadDiskResult::PartialSuccess)
            windows.showSectorMap(record.map());
        read.map = record.map();
    }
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
    imager.link().closePort();
    const bool scp = choices.formatIndex == 1;
    ImageLook look;
    if ((read->result == ReadDiskResult::Success || read->result == ReadDiskResult::PartialSuccess) &&
        lookAtReadImage(choices.fileName, scp, read->map, look) && !look.hit.empty())
        windows.showDamagedFiles(look.hit);
    finish(windows, readJobOutcome(read->result, scp, read->linkMessage));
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
        if (isCompressionProblem(problem)) {
            windows.showMessage(unusableImageMessage(choices.fileName, imageFileProblemText(problem)));
            return;
        }
    }
    if (!openDrive(windows, imager, choices.port)) return;
    windows.setProgressRange(WriteCylinders * 2);

    const WritePlan plan =
        planWrite(choices.diskType, choices.isSCP, choices.isIPF, firmwareAtLeast19(imager.link().firmwareInfo()));
    if (plan.refusal) {
        windows.showMessage(*plan.refusal);
        return;
    }
    const std::optional<bool> hd = chooseDensity(windows, imager, plan.density);
    if (!hd) return;

    const WriteOptions options = windows.writeOptions();
    windows.setStatus(writeStatusText(plan.image, *hd));
    WriteDiskResult result = WriteDiskResult::Aborted;
    {
        const AbortRequest::StopAction stop = stopStreamOnAbort(abort, imager);
        switch (plan.image) {
            case WriteImage::Ipf:
                result = imager.ipfToDisk(choices.fileName, EraseFirst{options.erase}, Verify{options.verify},
                                          guiWriteCallback(windows));
                break;
            case WriteImage::Scp:
                result = imager.scpToDisk(choices.fileName, EraseFirst{options.erase}, Verify{options.verify},
                                          guiWriteCallback(windows));
                break;
            case WriteImage::Adf:
                result = imager.adfToDisk(choices.fileName, *hd, Verify{options.verify}, Precomp{options.precomp},
                                          EraseFirst{options.erase}, IndexAlign{options.indexAlign},
                                          guiWriteCallback(windows));
                break;
        }
    }
    WriteJobFacts facts;
    facts.linkMessage = imager.link().lastResultText();
    imager.link().closePort();
    facts.lastResult = int(imager.link().lastResult());
    facts.isSCP = choices.isSCP;
    facts.diskType = choices.diskType;
    facts.hd = *hd;
    facts.verify = options.verify;
    finish(windows, writeJobOutcome(result, facts));
}

}  // namespace Tarvelin
