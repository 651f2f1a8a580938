// The console's write command: an image file onto the disk in the drive, one progress line
// per track and a key press when a track will not verify.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/WideText.h"
#include "console/CommandLine.h"
#include "console/ConsoleJobs.h"
#include "console/ConsoleRead.h"
#include "console/ConsoleWriteCallback.h"
#include "imagefile/ImageFile.h"
#include "report/OutputFiles.h"

namespace Tarvelin {
namespace {

// Picks the banner, the imager call with its callback variant, and the wording of a density
// mismatch.
enum class ImageKind { Adf, Scp, Ipf };

// The kind comes from the text after the last "." of the whole name; a name without any "."
// is taken as SCP (writing only).
ImageKind imageKindOf(const std::wstring& fileName) {
    // "disk" and "disk.SCP" give Scp, "disk.IPF" gives Ipf, and any other ending, such as
    // "disk.img", gives Adf. The test for a missing extension has to be here, or a bare name would
    // fall through to Adf.
    if (lacksExtension(fileName) || hasExtension(fileName, L"SCP")) return ImageKind::Scp;
    if (hasExtension(fileName, L"IPF")) return ImageKind::Ipf;
    return ImageKind::Adf;
}

// trailingSpaces is the number of blanks added after the text, not a width to fill, so a changed
// text may need a new number.
struct FinalText {
    WriteDiskResult result;
    const char* text;
    int trailingSpaces;
};

constexpr std::array<FinalText, 11> FinalTexts{{
    {WriteDiskResult::Success, "\nFile written to disk", 63},
    {WriteDiskResult::Aborted, "\nWriting aborted", 68},
    {WriteDiskResult::FileOpenError, "\nError opening file.", 64},
    {WriteDiskResult::VerifyErrors, "\nFile written to disk but there were errors during verification", 22},
    {WriteDiskResult::WriteProtected, "\nError, disk is write protected!", 52},
    {WriteDiskResult::CommunicationError, "\nError communicating with the Morvane interface.", 33},
    {WriteDiskResult::FirmwareTooOld, "\nCannot write this file, you need to upgrade the firmware first.", 20},
    {WriteDiskResult::ExtendedADF, "\nExtended ADF files are not currently supported.", 36},
    {WriteDiskResult::BadSCPFile, "\nBad, invalid or unsupported SCP file", 47},
    {WriteDiskResult::CapsLibraryMissing, "\nIPF CAPSImg from Software Preservation Society Library Missing", 21},
    {WriteDiskResult::UnknownAdfSize, "\nThe file's size is not that of an ADF image of 80 or 82 cylinders, DD or HD.", 0},
}};
constexpr FinalText BadCompressedImageText{WriteDiskResult::BadCompressedImage, "\nThe ADZ file cannot be used.", 0};
// The result value only fills the field: endWrite uses just the text and the spaces of what
// finalTextFor returns.
constexpr FinalText UnknownFinalText{WriteDiskResult::FileReadError, "\nAn unknown error occured", 59};
constexpr FinalText IncompleteFileText{
    WriteDiskResult::IncompleteFile,
    "\nThe file is empty or ends part way through a track: only its whole tracks were written", 0};

// isHD describes the disk in the drive, so for an ADF the file is the other density: true gives
// the text about a DD file on an HD disk. For IPF and SCP it plays no part.
FinalText densityMismatchText(ImageKind kind, bool isHD) {
    switch (kind) {
        case ImageKind::Ipf:
            return {WriteDiskResult::DensityMismatch, "\nIPF writing is only supported for DD disks and images", 26};
        case ImageKind::Scp:
            return {WriteDiskResult::DensityMismatch, "\nSCP writing is only supported for DD disks and images", 29};
        case ImageKind::Adf: break;
    }
    if (isHD) return {WriteDiskResult::DensityMismatch, "\nDisk in drive was detected as HD, but a DD ADF file supplied.", 22};
    return {WriteDiskResult::DensityMismatch, "\nDisk in drive was detected as DD, but an HD ADF file supplied.", 21};
}

FinalText finalTextFor(WriteDiskResult result, ImageKind kind, bool isHD) {
    if (result == WriteDiskResult::DensityMismatch) return densityMismatchText(kind, isHD);
    if (result == WriteDiskResult::IncompleteFile) return IncompleteFileText;
    if (result == WriteDiskResult::BadCompressedImage) return BadCompressedImageText;
    for (const FinalText& entry : FinalTexts)
        if (entry.result == result) return entry;
    return UnknownFinalText;
}

// What is wrong with an .adz file, as a sentence: "disk.adz is cut off: ...".
std::string compressedImageTrouble(const std::wstring& fileName) {
    std::vector<uint8_t> image;
    return toUtf8(fileName) + " " + imageFileProblemText(readImageFile(fileName, image)) + ".";
}

ExitCode exitCodeFor(WriteDiskResult result) {
    switch (result) {
        case WriteDiskResult::Success: return ExitCode::Success;
        // The disk was written but some of it did not verify, which scripts can tell from both
        // success and failure.
        case WriteDiskResult::VerifyErrors: return ExitCode::AcceptedErrors;
        default: return ExitCode::Failed;
    }
}

// The final line, and for a board failure the link's reason below it, for a file that cannot
// be opened the system's reason. A verified flux write
// names the tracks it could not check. The lines of a write that could not do its work go to
// standard error; those of one that ran (written, aborted, written with verify errors) do not.
ExitCode endWrite(DiskImager& imager, const std::wstring& fileName, WriteDiskResult result, ImageKind kind, bool isHD,
                  ConsoleIO& io) {
    const FinalText final = finalTextFor(result, kind, isHD);
    const bool ran = result == WriteDiskResult::Success || result == WriteDiskResult::Aborted ||
                     result == WriteDiskResult::VerifyErrors;
    io.show(ran ? TextKind::Result : TextKind::Error,
            final.text + std::string(static_cast<size_t>(final.trailingSpaces), ' '));
    if (result == WriteDiskResult::BadCompressedImage) io.error("\n" + compressedImageTrouble(fileName));
    if (result == WriteDiskResult::CommunicationError)
        io.error(format("\n%s", imager.link().lastResultText().c_str()) + std::string(50, ' '));
    std::string reason;
    if (result == WriteDiskResult::FileOpenError && !canReadFile(fileName, reason))
        io.error("\n" + toUtf8(fileName) + ": " + reason);
    const FluxWriteReport& flux = imager.fluxWriteReport();
    if (kind == ImageKind::Adf) return exitCodeFor(result);
    if (!flux.imageProblem.empty()) io.error("\n" + flux.imageProblem);
    if (flux.cleanTracks > 0) io.print(format("\nWritten freshly encoded: %i tracks", flux.cleanTracks));
    if (!flux.notVerified.empty()) {
        std::string tracks;
        for (int track : flux.notVerified) tracks += format(" %i", track);
        io.print(format("\nNot verified, the image holds no AmigaDOS sectors there: %i tracks (",
                        int(flux.notVerified.size())) +
                 tracks.substr(1) + ")");
    }
    if (flux.imageSectors > 0)
        io.print(format("\nVerified: %i of the %i good sectors the image holds", flux.verifiedSectors,
                        flux.imageSectors));
    return exitCodeFor(result);
}

}  // namespace

std::optional<ExitCode> refuseUnusableImage(const std::wstring& fileName, ConsoleIO& io) {
    if (!isCompressedImageName(fileName) || imageKindOf(fileName) != ImageKind::Adf) return std::nullopt;
    std::vector<uint8_t> image;
    const ImageFileProblem problem = readImageFile(fileName, image);
    if (!isCompressionProblem(problem)) return std::nullopt;
    io.error(BadCompressedImageText.text);
    io.error("\n" + toUtf8(fileName) + " " + imageFileProblemText(problem) + ".");
    return ExitCode::Failed;
}

ExitCode writeFileToDisk(DiskImager& imager, const std::wstring& fileName, bool verify, ConsoleIO& io,
                         const ConsoleOptions& options) {
    const ImageKind kind = imageKindOf(fileName);
    switch (kind) {
        case ImageKind::Ipf: io.note("\nWrite disk from IPF mode\n\n"); break;
        case ImageKind::Scp: io.note("\nWrite disk from SCP mode\n\n"); break;
        case ImageKind::Adf:
            io.note(isCompressedImageName(fileName) ? "\nWrite disk from ADZ (gzip-compressed ADF) mode\n\n"
                                                    : "\nWrite disk from ADF mode\n\n");
            break;
    }
    // Flux images are double density only, so the disk's density is not asked for them.
    if (kind == ImageKind::Ipf) {
        const WriteDiskResult result = imager.ipfToDisk(fileName, EraseFirst{false}, Verify{verify},
                                                        consoleWriteCallback(io, WriteCallbackVariant::Ipf, options));
        return endWrite(imager, fileName, result, kind, false, io);
    }
    if (kind == ImageKind::Adf && !verify)
        io.warning("WARNING: It is STRONGLY recommended to write with verify support turned on.\r\n\r\n");

    // Only an ADF write asks the disk's density here: the SCP writer looks at it itself.
    bool isHD = false;
    if (kind == ImageKind::Adf && firmwareHas(imager.link().firmwareInfo(), FirmwareGate::SpeedAndDensity) &&
        imager.detectDiskDensity(isHD) != 0) {
        printDensityFailure(imager, io);
        return ExitCode::Failed;
    }

    const WriteDiskResult result =
        kind == ImageKind::Scp
            ? imager.scpToDisk(fileName, EraseFirst{false}, Verify{verify}, CleanTracks{options.clean},
                               consoleWriteCallback(io, WriteCallbackVariant::Scp, options))
            : imager.adfToDisk(fileName, isHD, Verify{verify}, Precomp{true}, EraseFirst{false}, IndexAlign{true},
                               consoleWriteCallback(io, WriteCallbackVariant::Adf, options));

    return endWrite(imager, fileName, result, kind, isHD, io);
}

}  // namespace Tarvelin
