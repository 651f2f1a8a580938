#include "gui/logic/DiskJobRules.h"

#include <array>

#include "base/WideText.h"

namespace Tarvelin {
namespace {

constexpr const wchar_t* ErrorCaption = L"Error";
constexpr const wchar_t* IoErrorCaption = L"I/O Error";
constexpr const wchar_t* CommunicationText = L"An error occured communicating with the Arduino interface:\r\n\r\n";

JobOutcome nothing() { return {}; }
JobOutcome completion(CompletionKind kind) { return {JobOutcome::Kind::Completion, {}, kind}; }
JobOutcome message(MessageBoxText box) { return {JobOutcome::Kind::Message, std::move(box), CompletionKind::ReadComplete}; }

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

template <size_t N>
const ResultBox* findBox(const std::array<ResultBox, N>& boxes, int result) {
    for (const ResultBox& box : boxes)
        if (box.result == result) return &box;
    return nullptr;
}

MessageBoxText densityMismatchMessage(const WriteJobFacts& facts) {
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
    text += L" writing aborted with unknown error (" + std::to_wstring(result) + L"," +
            std::to_wstring(facts.lastResult) + L")\r\n\r\n";
    text += L"If this happens again please post a screen shot of this dialog on Discord.";
    return warning(std::move(text), L"Write Error");
}

}  // namespace

bool firmwareAtLeast19(const FirmwareInfo& firmware) { return firmware.major > 1 || (firmware.major == 1 && firmware.minor >= 9); }

bool firmwareIsEarly1x(const FirmwareInfo& firmware) { return firmware.major == 1 && firmware.minor < 9; }

DensityChoice densityChoice(int diskType, bool atLeast19) {
    if (diskType != DiskTypeAuto) return diskType == DiskTypeHD ? DensityChoice::HighDensity : DensityChoice::DoubleDensity;
    return atLeast19 ? DensityChoice::Detect : DensityChoice::DoubleDensity;
}

WritePlan planWrite(int diskType, bool isSCP, bool isIPF, bool atLeast19) {
    WritePlan plan;
    plan.image = isIPF ? WriteImage::Ipf : isSCP ? WriteImage::Scp : WriteImage::Adf;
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
    return std::wstring(L"Reading ") + (hd ? L"HD " : L"DD ") + L"disk and saving to " +
           (scp ? L"SCP" : compressed ? L"ADZ" : L"ADF") + L" image file...";
}

std::wstring writeStatusText(WriteImage image, bool hd) {
    switch (image) {
        case WriteImage::Ipf: return L"Writing IPF file to disk...";
        case WriteImage::Scp: return L"Writing SCP file to disk...";
        case WriteImage::Adf: break;
    }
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
    if (const ResultBox* box = findBox(ReadResultBoxes, int(result))) return message(warning(box->text, box->caption));
    return nothing();  // Aborted, and values no read produces
}

JobOutcome writeJobOutcome(WriteDiskResult result, const WriteJobFacts& facts) {
    switch (result) {
        case WriteDiskResult::Success:
            return completion(facts.verify ? CompletionKind::WriteVerified : CompletionKind::WriteUnverified);
        case WriteDiskResult::VerifyErrors: return completion(CompletionKind::WriteWithErrors);
        case WriteDiskResult::Aborted: return nothing();
        case WriteDiskResult::CommunicationError:
            return message(warning(CommunicationText + fromUtf8(facts.linkMessage), IoErrorCaption));
        case WriteDiskResult::DensityMismatch: return message(densityMismatchMessage(facts));
        default: break;
    }
    if (const ResultBox* box = findBox(WriteResultBoxes, int(result))) return message(warning(box->text, box->caption));
    return message(unknownWriteErrorMessage(int(result), facts));  // FileReadError and anything unknown
}

MessageBoxText readCutShortMessage(const ReadCoverage& coverage, LinkResult lastResult, const std::string& linkMessage) {
    const bool silent = lastResult == LinkResult::ReadResponseFailed || lastResult == LinkResult::SendFailed ||
                        lastResult == LinkResult::SendParameterFailed || lastResult == LinkResult::WriteTimeout;
    std::wstring text = silent ? L"The Arduino interface stopped answering:\r\n\r\n" : CommunicationText;
    text += fromUtf8(linkMessage) + L"\r\n\r\nOnly " + std::to_wstring(coverage.tracksRead) + L" of " +
            std::to_wstring(coverage.tracksWanted) + L" tracks were read.";
    return warning(std::move(text), IoErrorCaption);
}

MessageBoxText unusableImageMessage(const std::wstring& fileName, const std::string& problem) {
    return warning(L"The ADZ file cannot be used:\r\n\r\n" + fileName + L" " + fromUtf8(problem) + L".", L"Input File Error");
}

MessageBoxText portOpenFailedMessage(const std::string& linkMessage) {
    return warning(L"Unable to open COM port:\r\n\r\n" + fromUtf8(linkMessage), ErrorCaption);
}

MessageBoxText firmwareUpgradeNote() {
    return {L"Tolvar strongly recommends updating the firmware on your Morvane to at least V1.9.\n"
            L"That version is even better at reading old disks.",
            L"Firmware Upgrade Note", MessageIcon::Information, MessageButtons::Ok};
}

MessageBoxText densityUnknownMessage() {
    return warning(L"Unable to work out the density of the disk inserted.", ErrorCaption);
}

MessageBoxText readErrorQuestion() {
    return {L"Disk has checksum errors/missing/damaged data.\r\n\r\n", L"Disk Read Errors", MessageIcon::None,
            MessageButtons::AbortRetryIgnore};
}

MessageBoxText verifyErrorQuestion() {
    return {L"Verify error writing track.", L"Disk Write Error", MessageIcon::None, MessageButtons::AbortRetryIgnore};
}

WriteResponse responseTo(MessageAnswer answer) {
    switch (answer) {
        case MessageAnswer::Retry: return WriteResponse::Retry;
        case MessageAnswer::Ignore: return WriteResponse::Skip;
        default: return WriteResponse::Abort;  // Abort, and a box that could not be shown
    }
}

}  // namespace Tarvelin
