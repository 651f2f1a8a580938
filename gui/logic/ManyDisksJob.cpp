/*
 * Reads disks one after another with the drive opened once, and keeps a ReadDiskLine per image for
 * the closing summary. A pass reads into a working name, looks inside the image for its volume and
 * then renames the file, because the volume is not known until the read is over. The loop goes on
 * after a clean or partly good read; another result, a declined question or a drive that does not
 * restart ends it. Once the drive has been opened, the ways out close the port before the summary
 * is shown.
 */
#include "gui/logic/ManyDisksJob.h"

#include "amigados/VolumeFileName.h"
#include "base/FileSystem.h"
#include "base/WideText.h"
#include "gui/logic/DiskJobRules.h"
#include "gui/logic/ImageFileNames.h"
#include "gui/logic/ImageVolume.h"

namespace Tarvelin {
namespace {

constexpr const wchar_t* Caption = L"Read many disks";

// Keeps the final separator, so a file name can be appended directly; a bare file name gives an
// empty folder, and the paths built from it stay relative.
std::wstring folderOf(const std::wstring& fileName) {
    const size_t slash = fileName.find_last_of(L"/\\");
    return slash == std::wstring::npos ? std::wstring() : fileName.substr(0, slash + 1);
}

bool exists(const std::wstring& name) { return lookAtFile(name).kind != FileKind::Missing; }

// Counts up until a name is free: volume "Work" gives "Work", then "Work-2"; when no volume name
// is left to use it is "disk-1", then "disk-2". The folder serves the test but is left out of the
// result.
std::wstring freeName(const std::wstring& folder, const std::string& volume, const wchar_t* extension) {
    const std::wstring safe = fromUtf8(safeFileName(volume));
    for (int k = 1;; ++k) {
        const std::wstring name = safe.empty() ? L"disk-" + std::to_wstring(k)
                                  : k == 1     ? safe
                                               : safe + L"-" + std::to_wstring(k);
        if (!exists(folder + name + extension)) return name + extension;
    }
}

std::wstring resultText(const ReadDiskLine& disk) {
    switch (disk.result) {
        case ReadDiskResult::Success: return L"read cleanly";
        case ReadDiskResult::PartialSuccess: return L"read with bad sectors";
        case ReadDiskResult::Aborted:
            return L"aborted, the image holds " + std::to_wstring(disk.coverage.tracksRead) + L" of " +
                   std::to_wstring(disk.coverage.tracksWanted) + L" tracks";
        default: return L"failed";
    }
}

std::wstring lineText(int number, const ReadDiskLine& disk) {
    std::wstring text = std::to_wstring(number) + L". " + disk.file + L" (" +
                        (!disk.volume.empty() ? L"\"" + fromUtf8(disk.volume) + L"\""
                         : disk.dos           ? std::wstring(L"volume unknown")
                                              : std::wstring(L"not an AmigaDOS disk")) +
                        L"): " + resultText(disk);
    if (!disk.hit.empty()) {
        text += L"; damaged:";
        for (const std::string& path : disk.hit) text += L" " + fromUtf8(path);
    }
    return text;
}

}  // namespace

MessageBoxText nextDiskQuestion(int number, const ReadDiskLine& disk) {
    return {lineText(number, disk) + L"\n\nPut the next disk in the drive and press OK, or Cancel to stop.", Caption,
            MessageIcon::Question, MessageButtons::OkCancel};
}

MessageBoxText manyDisksSummary(const std::vector<ReadDiskLine>& disks, const std::wstring& folder) {
    std::wstring text = std::to_wstring(disks.size()) + (disks.size() == 1 ? L" disk was read" : L" disks were read");
    // The folder as the user chose it: without its last separator, unless it is the root.
    std::wstring shown = folder;
    // "C:\" keeps its separator because of the ":" before it, and "/" because it is a single
    // character; "C:\disks\" is shown as "C:\disks".
    if (shown.size() > 1 && (shown.back() == L'/' || shown.back() == L'\\') && shown[shown.size() - 2] != L':')
        shown.pop_back();
    text += shown.empty() ? L":" : L" into " + shown + L":";
    for (size_t i = 0; i < disks.size(); ++i) text += L"\n" + lineText(int(i + 1), disks[i]);
    return {text, Caption, MessageIcon::Information, MessageButtons::Ok};
}

void runManyDisksJob(JobWindows& windows, DiskImager& imager, const ReadJobChoices& choices,
                     std::atomic<bool>& upgradeNoteShown, AbortRequest& abort) {
    if (!openDriveForRead(windows, imager, choices, upgradeNoteShown)) return;
    const bool scp = choices.formatIndex == 1;
    const wchar_t* extension = readFormatExtension(choices.formatIndex);
    const std::wstring folder = folderOf(choices.fileName);
    std::vector<ReadDiskLine> disks;
    for (;;) {
        ReadJobChoices one = choices;
        // The number is that of the disk about to be read, which is not in disks yet: after two
        // disks it is 3. The working file lies in the target folder, so the rename below stays
        // within that folder.
        one.fileName = folder + L".morvane-read-" + std::to_wstring(disks.size() + 1) + extension;
        const std::optional<DiskRead> read = readDiskInDrive(windows, imager, one, abort);
        // No result means no line for this disk; the ones before it still reach the summary.
        if (!read) break;
        ReadDiskLine line;
        line.result = read->result;
        line.coverage = read->coverage;
        const bool written = exists(one.fileName);
        ImageLook look;
        if (written && lookAtReadImage(one.fileName, scp, read->map, look)) {
            line.volume = look.volume;
            line.dos = look.dos;
            line.hit = look.hit;
        }
        if (written) {
            line.file = freeName(folder, line.volume, extension);
            // When the rename fails, the image stays under its working name, and the line gives
            // that name so that the summary matches the file on disk.
            if (!replaceFile(one.fileName, folder + line.file)) line.file = one.fileName.substr(folder.size());
        }
        const bool carriesOn = read->result == ReadDiskResult::Success || read->result == ReadDiskResult::PartialSuccess;
        if (!carriesOn) {
            // As a single read ends: its message, or nothing after an abort; the disks so far
            // are listed when there were any before it.
            if (written) disks.push_back(line);
            imager.link().closePort();
            const JobOutcome outcome = readJobOutcome(read->result, scp, read->linkMessage);
            if (outcome.kind == JobOutcome::Kind::Message) windows.showMessage(outcome.message);
            if (!disks.empty()) windows.showMessage(manyDisksSummary(disks, folder));
            return;
        }
        disks.push_back(line);
        imager.link().enableReading(false, false);  // the motor stops while the disks are changed
        windows.setStatus(L"Waiting for the next disk...");
        if (windows.ask(nextDiskQuestion(int(disks.size()), line)) != MessageAnswer::Ok) break;
        // Reading was switched off for the disk change and must be on again before the next pass.
        // The failure text is fetched before closePort, while this call is still the link's
        // latest.
        if (imager.link().enableReading(true, true) != LinkResult::Ok) {
            windows.showMessage(portOpenFailedMessage(imager.link().lastResultText()));
            break;
        }
    }
    imager.link().closePort();
    if (!disks.empty()) windows.showMessage(manyDisksSummary(disks, folder));
}

}  // namespace Tarvelin
