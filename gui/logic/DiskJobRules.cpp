/*
 * Turns the choices and results of disk jobs into plans, status lines, message boxes and
 * completion pictures, without touching a window or the board. Before a write, planWrite() picks
 * the image kind and density or gives a refusal. Afterwards the outcome functions first handle
 * results whose wording depends on the job's facts, then look the rest up in tables of fixed
 * texts. The remaining functions word questions and failures met on the way, and responseTo() maps
 * an answer back to a job response. The functions keep no state between calls.
 */
#include "gui/logic/DiskJobRules.h"

#include <array>

#include "base/WideText.h"
#include "board/LinkResult.h"

namespace Tarvelin {
namespace {

constexpr const wchar_t* ErrorCaption = L"Error";
constexpr const wchar_t* IoErrorCaption = L"I/O Error";
constexpr const wchar_t* CommunicationText = L"An error occured communicating with the Arduino interface:\r\n\r\n";

JobOutcome nothing() { return {}; }
JobOutcome completion(CompletionKind kind) { return {JobOutcome::Kind::Completion, {}, kind, {}}; }
// The completion kind is only a filler here; it has meaning only when the outcome's kind is
// Completion.
JobOutcome message(MessageBoxText box) { return {JobOutcome::Kind::Message, std::move(box), CompletionKind::ReadComplete, {}}; }

// The result is a plain int so that findBox() can serve both the read and the write enum. A number
// therefore means something only together with its own table.
struct ResultBox {
    int result;
    const wchar_t* caption;
    const wchar_t* text;
};

// The results whose box is one fixed text.
constexpr std::array<ResultBox, 3> ReadResultBoxes{{
    {int(ReadDiskResult::FileCreateError), L"Output File Error", L"Unable to open the specified file to write to it."},
    {int(ReadDiskResult::FileWriteError), L"Output File Error", L"An error occured writing to the specified file."},
    {int(ReadDiskResult::FirmwareTooOld), L"Firmware out of date", L"This requires firmware V1.8 or newer."},
}};

// Results whose text depends on the job, such as DensityMismatch, are handled in writeJobOutcome()
// before this table is searched. Keep the array size equal to the number of rows: a larger size
// would add entries with result 0 and null texts.
constexpr std::array<ResultBox, 9> WriteResultBoxes{{
    {int(WriteDiskResult::FileOpenError), L"Input File Error", L"Unable to open the specified file to read from it."},
    {int(WriteDiskResult::WriteProtected), L"Write Protection Error", L"Unable to write to the disk.  Disk is write protected."},
    {int(WriteDiskResult::FirmwareTooOld), L"File Error", L"Cannot write this file, you need to upgrade the firmware first."},
    {int(WriteDiskResult::ExtendedADF), L"ADF File Error", L"Extended ADF files are not currently supported."},
    {int(WriteDiskResult::BadSCPFile), L"File Error", L"Unsupported or incompatiable SCP file"},
    {int(WriteDiskResult::CapsLibraryMissing), L"IPF Error",
     L"IPF CAPSImg from Software Preservation Society Library is Missing or there was an error with the file"},
    // The engine's own result for an image that ends inside a track: its whole tracks were written.
    {int(WriteDiskResult::IncompleteFile), L"Input File Error",
     L"The file is empty or ends part way through a track: only its whole tracks were written."},
    {int(WriteDiskResult::UnknownAdfSize), L"Input File Error",
     L"The file's size is not that of an ADF image of 80 or 82 cylinders, DD or HD."},
    {int(WriteDiskResult::BadCompressedImage), L"Input File Error",
     L"The ADZ file is cut off, damaged or not gzip-compressed: nothing was written."},
}};

// Sector numbers as a reader counts them: "7", "3 and 7", "0 to 4, 7 and 9".
std::wstring sectorList(const std::vector<int>& sectors) {
    // Runs are found by comparing neighbours, so the list must be ascending and free of
    // duplicates. For 0, 1, 2, 3, 4, 7, 9 the parts are "0 to 4", "7" and "9".
    std::vector<std::wstring> parts;
    for (size_t i = 0; i < sectors.size();) {
        size_t end = i;
        while (end + 1 < sectors.size() && sectors[end + 1] == sectors[end] + 1) ++end;
        // Only three or more in a row become a range; 3 and 4 give end - i = 1 and are listed as
        // "3 and 4".
        if (end - i >= 2) {
            parts.push_back(std::to_wstring(sectors[i]) + L" to " + std::to_wstring(sectors[end]));
        } else {
            for (size_t k = i; k <= end; ++k) parts.push_back(std::to_wstring(sectors[k]));
        }
        i = end + 1;
    }
    std::wstring text;
    // The last part is joined by "and", the ones between by commas, and the first by nothing.
    for (size_t i = 0; i < parts.size(); ++i) text += (i == 0 ? L"" : i + 1 == parts.size() ? L" and " : L", ") + parts[i];
    return text;
}

// "sector 7 has a bad checksum", "sectors 3 and 7 have bad checksums".
std::wstring sectorsSaying(const std::vector<int>& sectors, const wchar_t* one, const wchar_t* many) {
    // The list must not be empty, or the sentence would have no numbers; readErrorQuestion()
    // checks this first. Both endings bring their own leading space.
    return (sectors.size() == 1 ? L"sector " : L"sectors ") + sectorList(sectors) + (sectors.size() == 1 ? one : many);
}

// Track numbers alternate sides within a cylinder: track 25 is cylinder 25 / 2 = 12, and its odd
// number makes it the Upper side.
DiskSurface sideOfTrack(int track) { return track % 2 == 0 ? DiskSurface::Lower : DiskSurface::Upper; }

constexpr size_t TracksNamed = 8;  // a longer list is counted: the map shows every one

// "cylinder 12, Upper side; cylinder 40, Lower side", the first few of a list of track numbers.
std::wstring trackList(const std::vector<int>& tracks) {
    std::wstring text;
    for (size_t i = 0; i < tracks.size() && i < TracksNamed; ++i)
        text += (i == 0 ? L"" : L"; ") + trackSideName(tracks[i] / 2, sideOfTrack(tracks[i]));
    // With 11 tracks, eight are named and " and 3 more" follows; with exactly eight nothing is
    // added.
    if (tracks.size() > TracksNamed) text += L" and " + std::to_wstring(tracks.size() - TracksNamed) + L" more";
    return text;
}

std::wstring baseNameOf(const std::wstring& path) {
    // Accepts both kinds of separator; a path without one is already a bare name.
    const size_t slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

template <size_t N>
const ResultBox* findBox(const std::array<ResultBox, N>& boxes, int result) {
    // The pointer refers to an entry of the table itself, so it stays valid after the call. Null
    // means the result has no fixed text, and each caller decides what that implies.
    for (const ResultBox& box : boxes)
        if (box.result == result) return &box;
    return nullptr;
}

MessageBoxText densityMismatchMessage(const WriteJobFacts& facts) {
    // Must come before the other cases, whose texts all speak of an ADF file.
    if (facts.isSCP) return warning(L"SCP writing is only supported for DD disks and images.", L"SCP File Error");
    const bool forced = facts.diskType != DiskTypeAuto;
    std::wstring text;
    if (forced)
        text = facts.hd ? L"You have forced the disk to be HD, but a DD ADF file supplied."
                        : L"You have forced the disk to be DD, but an HD ADF file supplied.";
    else
        text = facts.hd ? L"Disk in drive was detected as HD, but a DD ADF file supplied."
                        : L"Disk in drive was detected as DD, but an HD ADF file supplied.";
    return warning(std::move(text), L"ADF File Mismatch");
}

MessageBoxText unknownWriteErrorMessage(int result, const WriteJobFacts& facts) {
    std::wstring text = facts.isSCP ? L"SCP" : L"ADF";
    // The two numbers are the job's result and the last link result, in that order: 12 and 5
    // appear as "(12,5)".
    text += L" writing aborted with unknown error (" + std::to_wstring(result) + L"," +
            std::to_wstring(facts.lastResult) + L")\r\n\r\n";
    text += L"If this happens again please post a screen shot of this dialog on Discord.";
    return warning(std::move(text), L"Write Error");
}

}  // namespace

bool firmwareAtLeast19(const FirmwareInfo& firmware) { return firmware.major > 1 || (firmware.major == 1 && firmware.minor >= 9); }

// Not the opposite of firmwareAtLeast19(): a major version of 0 satisfies neither.
bool firmwareIsEarly1x(const FirmwareInfo& firmware) { return firmware.major == 1 && firmware.minor < 9; }

DensityChoice densityChoice(int diskType, bool atLeast19) {
    // A forced type is obeyed without asking the board. Anything that is neither Auto nor HD
    // counts as double density.
    if (diskType != DiskTypeAuto) return diskType == DiskTypeHD ? DensityChoice::HighDensity : DensityChoice::DoubleDensity;
    // Auto leads to detection only from firmware 1.9 on; older boards are assumed to hold a DD
    // disk.
    return atLeast19 ? DensityChoice::Detect : DensityChoice::DoubleDensity;
}

WritePlan planWrite(int diskType, bool isSCP, bool isIPF, bool atLeast19) {
    WritePlan plan;
    // IPF wins if both flags are set.
    plan.image = isIPF ? WriteImage::Ipf : isSCP ? WriteImage::Scp : WriteImage::Adf;
    // Only a forced HD is refused at this point; Auto passes and is planned as DD below. A refused
    // plan returns before its density is chosen, so look at refusal before using density.
    if (diskType == DiskTypeHD && isSCP) {
        plan.refusal = warning(L"SCP writing is only supported for DD media.", ErrorCaption);
        return plan;
    }
    if (diskType == DiskTypeHD && isIPF) {
        plan.refusal = warning(L"IPF writing is only supported for DD media.", ErrorCaption);
        return plan;
    }
    if (plan.image == WriteImage::Adf) plan.density = densityChoice(diskType, atLeast19);
    else plan.density = DensityChoice::DoubleDensity;  // forced "DD" or "Auto": flux images are DD
    return plan;
}

std::wstring readStatusText(bool hd, bool scp, bool compressed) {
    // scp takes precedence over compressed, so the ADZ wording appears only for a read that is not
    // SCP.
    return std::wstring(L"Reading ") + (hd ? L"HD " : L"DD ") + L"disk and saving to " +
           (scp ? L"SCP" : compressed ? L"ADZ" : L"ADF") + L" image file...";
}

std::wstring writeStatusText(WriteImage image, bool hd) {
    switch (image) {
        case WriteImage::Ipf: return L"Writing IPF file to disk...";
        case WriteImage::Scp: return L"Writing SCP file to disk...";
        case WriteImage::Adf: break;
    }
    // Only the ADF text names the density, since planWrite() gives the flux images DD in every
    // accepted plan.
    return hd ? L"Writing ADF file to HD disk..." : L"Writing ADF file to DD disk...";
}

JobOutcome readJobOutcome(ReadDiskResult result, bool scp, const std::string& linkMessage) {
    switch (result) {
        case ReadDiskResult::Success: return completion(scp ? CompletionKind::ScpReadComplete : CompletionKind::ReadComplete);
        case ReadDiskResult::PartialSuccess: return completion(CompletionKind::ReadPartial);
        case ReadDiskResult::CommunicationError:
            return message(warning(CommunicationText + fromUtf8(linkMessage), IoErrorCaption));
        default: break;
    }
    // Reached only by results the switch did not settle, so a table row for one of those above
    // would never be used.
    if (const ResultBox* box = findBox(ReadResultBoxes, int(result))) return message(warning(box->text, box->caption));
    return nothing();  // Aborted, and values no read produces
}

JobOutcome abortedReadOutcome(const ReadCoverage& coverage, const ReadTarget::Placed& placed,
                              const std::wstring& fileName) {
    // readJobOutcome() says nothing about an abort; this one shows the partial picture with a
    // note, for example "Aborted: the file holds 37 of 160 tracks." and then the name under which
    // the image was placed.
    JobOutcome outcome = completion(CompletionKind::ReadPartial);
    outcome.note = L"Aborted: the file holds " + std::to_wstring(coverage.tracksRead) + L" of " +
                   std::to_wstring(coverage.tracksWanted) + L" tracks.\n" + placed.image;
    // When an earlier file was left in place, the note says so by its bare name, so the user does
    // not take it for the new, incomplete image.
    if (placed.keptOld) outcome.note += L"\n" + baseNameOf(fileName) + L" is kept as it was.";
    return outcome;
}

JobOutcome writeJobOutcome(WriteDiskResult result, const WriteJobFacts& facts) {
    switch (result) {
        case WriteDiskResult::Success: {
            JobOutcome outcome =
                completion(facts.verify ? CompletionKind::WriteVerified : CompletionKind::WriteUnverified);
            // The tracks that could not be checked are mentioned only with verification on;
            // without it the WriteUnverified picture already covers the whole disk.
            if (facts.verify && !facts.uncheckable.empty())
                outcome.note = L"Not verified, the image holds no AmigaDOS sectors there: " + trackList(facts.uncheckable) + L".";
            return outcome;
        }
        case WriteDiskResult::VerifyErrors: {
            JobOutcome outcome = completion(CompletionKind::WriteWithErrors);
            if (!facts.skipped.empty()) outcome.note = L"Did not verify: " + trackList(facts.skipped) + L".";
            // The line break is added only if the list of skipped tracks came first, so the note
            // never begins with an empty line.
            if (!facts.uncheckable.empty())
                outcome.note += std::wstring(outcome.note.empty() ? L"" : L"\n") +
                                L"Not verified, the image holds no AmigaDOS sectors there: " + trackList(facts.uncheckable) + L".";
            return outcome;
        }
        // Needs its own case: falling through would end in the unknown error box, as the table has
        // no row for it.
        case WriteDiskResult::Aborted: return nothing();
        case WriteDiskResult::CommunicationError:
            return message(warning(CommunicationText + fromUtf8(facts.linkMessage), IoErrorCaption));
        case WriteDiskResult::DensityMismatch: return message(densityMismatchMessage(facts));
        default: break;
    }
    if (const ResultBox* box = findBox(WriteResultBoxes, int(result))) return message(warning(box->text, box->caption));
    // Unlike a read, a write never drops a result it does not know; the user gets its number.
    return message(unknownWriteErrorMessage(int(result), facts));  // FileReadError and anything unknown
}

MessageBoxText readCutShortMessage(const ReadCoverage& coverage, LinkResult lastResult, const std::string& linkMessage) {
    // These results mean that a command could not be delivered or got no response, which is worded
    // as a board gone silent. Any other result gets the general communication text. Both go on
    // with the link's message and the track count.
    const bool silent = lastResult == LinkResult::ReadResponseFailed || lastResult == LinkResult::SendFailed ||
                        lastResult == LinkResult::SendParameterFailed || lastResult == LinkResult::WriteTimeout;
    std::wstring text = silent ? L"The Arduino interface stopped answering:\r\n\r\n" : CommunicationText;
    text += fromUtf8(linkMessage) + L"\r\n\r\nOnly " + std::to_wstring(coverage.tracksRead) + L" of " +
            std::to_wstring(coverage.tracksWanted) + L" tracks were read.";
    return warning(std::move(text), IoErrorCaption);
}

MessageBoxText unusableImageMessage(const std::wstring& fileName, const std::string& problem) {
    // The problem follows the file name directly and gets a full stop, so it must read as the rest
    // of a sentence and carry no stop of its own.
    return warning(L"The ADZ file cannot be used:\r\n\r\n" + fileName + L" " + fromUtf8(problem) + L".", L"Input File Error");
}

MessageBoxText portOpenFailedMessage(const std::string& linkMessage, bool noBoardAnswered) {
    std::wstring text = L"Unable to open COM port:\r\n\r\n" + fromUtf8(linkMessage);
    // The extra paragraph is added only when the caller knows that no board answered; other
    // failures to open the port show the link's message alone.
    if (noBoardAnswered) text += L"\r\n\r\n" + fromUtf8(noBoardAnsweredText());
    return warning(std::move(text), ErrorCaption);
}

MessageBoxText firmwareUpgradeNote() {
    return {L"Tolvar strongly recommends updating the firmware on your Morvane to at least V1.9.\n"
            L"That version is even better at reading old disks.",
            L"Firmware Upgrade Note", MessageIcon::Information, MessageButtons::Ok};
}

MessageBoxText densityUnknownMessage(LinkResult lastResult) {
    std::wstring text = L"Unable to work out the density of the disk inserted.";
    // Only a missing disk explains the failure well enough to be added; after other results the
    // general sentence stands alone.
    if (lastResult == LinkResult::NoDiskInDrive)
        text += L"\r\n\r\n" + fromUtf8(linkResultText(LinkResult::NoDiskInDrive, LinkCommand::CheckDensity));
    return warning(std::move(text), ErrorCaption);
}

MessageBoxText noDiskMessage() {
    // Passes CheckDiskInDrive, where densityUnknownMessage() passes CheckDensity, so the link's
    // text is asked for with the command that actually failed.
    return warning(fromUtf8(linkResultText(LinkResult::NoDiskInDrive, LinkCommand::CheckDiskInDrive)), ErrorCaption);
}

MessageBoxText capsLibraryMissingMessage(CapsLoadResult load) {
    std::wstring text = L"IPF CAPSImg from Software Preservation Society Library is Missing or there was an error with the file";
    // After InitFailed the library was found, so listing the searched places would mislead; for
    // other load results the list tells the user where to put it.
    text += load == CapsLoadResult::InitFailed ? L"\r\n\r\nThe library was found, but it did not start."
                                               : L"\r\n\r\nLooked for " + fromUtf8(CapsLibrary::placesLookedIn()) + L".";
    return warning(std::move(text), L"IPF Error");
}

std::wstring trackSideName(int cylinder, DiskSurface side) {
    // Starts in lower case so that it can stand inside a list; callers that open a sentence with
    // it replace the first letter by "C".
    return L"cylinder " + std::to_wstring(cylinder) + L", " + (side == DiskSurface::Lower ? L"Lower" : L"Upper") + L" side";
}

MessageBoxText readErrorQuestion() {
    // Ends with a blank line because the longer overload appends its detail straight after it.
    return {L"Disk has checksum errors/missing/damaged data.\r\n\r\n", L"Disk Read Errors", MessageIcon::None,
            MessageButtons::AbortRetryIgnore};
}

MessageBoxText readErrorQuestion(int cylinder, DiskSurface side, const TrackRecord* sectors, int sectorsPerTrack,
                                 int sectorsFound) {
    MessageBoxText box = readErrorQuestion();
    std::wstring line = trackSideName(cylinder, side);
    line[0] = L'C';
    // Without a track record the sectors cannot be named, and only the count is given, such as "9
    // of 11 sectors read good".
    if (sectors) {
        std::vector<int> bad, missing;
        // The index runs up to sectorsPerTrack, which must not exceed the number of sector entries
        // in the record. Sectors in any other state are left out of both lists.
        for (int n = 0; n < sectorsPerTrack; ++n) {
            if (sectors->sectors[size_t(n)] == SectorState::BadChecksum) bad.push_back(n);
            if (sectors->sectors[size_t(n)] == SectorState::Missing) missing.push_back(n);
        }
        std::vector<std::wstring> parts;
        if (!bad.empty()) parts.push_back(sectorsSaying(bad, L" has a bad checksum", L" have bad checksums"));
        if (!missing.empty()) parts.push_back(sectorsSaying(missing, L" was not found", L" were not found"));
        // There are at most two parts, bad before missing. With 3 bad and 7 and 8 missing, the
        // line reads "Cylinder 12, Upper side: sector 3 has a bad checksum; sectors 7 and 8 were
        // not found".
        line += L": " + (parts.empty() ? std::wstring(L"every sector read good") : parts[0]);
        if (parts.size() > 1) line += L"; " + parts[1];
    } else {
        line += L": " + std::to_wstring(sectorsFound) + L" of " + std::to_wstring(sectorsPerTrack) + L" sectors read good";
    }
    box.text += line + L".";
    return box;
}

MessageBoxText verifyErrorQuestion() {
    return {L"Verify error writing track.", L"Disk Write Error", MessageIcon::None, MessageButtons::AbortRetryIgnore};
}

MessageBoxText verifyErrorQuestion(int cylinder, DiskSurface side) {
    MessageBoxText box = verifyErrorQuestion();
    std::wstring track = trackSideName(cylinder, side);
    track[0] = L'C';
    // The short question has no trailing break, so the blank line is added here.
    box.text += L"\r\n\r\n" + track + L" does not read back as written.";
    return box;
}

const wchar_t* waitingText(JobWait wait) {
    switch (wait) {
        case JobWait::Answer: return L"Waiting for your answer...";
        case JobWait::Message: return L"Waiting for the message to be closed...";
        case JobWait::Picture: break;
    }
    // Picture shares this return with any value outside the enum, so the function never returns
    // null.
    return L"Finished: waiting for the picture to be closed...";
}

WriteResponse responseTo(MessageAnswer answer) {
    switch (answer) {
        case MessageAnswer::Retry: return WriteResponse::Retry;
        case MessageAnswer::Ignore: return WriteResponse::Skip;
        // Giving up is the default, so an answer that is neither Retry nor Ignore cannot let the
        // write go on unasked.
        default: return WriteResponse::Abort;  // Abort, and a box that could not be shown
    }
}

}  // namespace Tarvelin
