/*
 * Saves the files inside a disk image into a folder and turns the outcome into console text and an
 * exit code. The stand-alone job checks the report, if one is given, then the folder, and only
 * then extracts; jobs that have just made an image come in through the two saveImageFiles, one
 * taking a file name and the other the bytes. Each path builds its request in requestFor and ends
 * in told, so options and wording stay the same for all. No state is kept between calls.
 */
#include "console/ConsoleExtract.h"

#include <algorithm>
#include <cctype>

#include "base/Sha256.h"
#include "base/WideText.h"
#include "imagefile/ImageFile.h"
#include "report/FileExtraction.h"
#include "report/OutputFiles.h"
#include "report/ReadReport.h"
#include "report/VolumeInfo.h"

namespace Tarvelin {
namespace {

ExtractionRequest requestFor(const std::wstring& imageName, const std::wstring& folder, const ConsoleOptions& options) {
    return {folder, toUtf8(imageName), options.undelete,
            options.badSectorFiller ? MissingFill::BadSectorFiller : MissingFill::Zeros};
}

// Nothing is printed as saved unless the volume was read. After that, the list of saved files
// comes first and a failure is named below it, since some files may have been saved before it.
ExitCode told(const ExtractionResult& result, const std::wstring& folder, ConsoleIO& io) {
    if (!result.volumeRead) {
        // A reason that starts with a capital is a sentence of its own and follows a full stop;
        // another follows a colon. The empty test must come before front(), and the cast keeps a
        // negative char out of isupper.
        const bool sentence = !result.why.empty() && std::isupper(uint8_t(result.why.front()));
        io.error(std::string("No files can be saved") + (sentence ? ". " : ": ") + result.why + "\n");
        return ExitCode::Failed;
    }
    io.print(extractionText(result, folder));
    if (!result.reason.empty()) io.error("The files cannot all be saved: " + result.failedName + ": " + result.reason + "\n");
    switch (result.exitStatus()) {
        case 0: return ExitCode::Success;
        case 3: return ExitCode::AcceptedErrors;
        default: return ExitCode::Failed;
    }
}

// A report is believed only of the very image it was written for, as for --info and a merge:
// of the image inside an .adz file, which is read whole here, so a damaged one is named before
// anything is saved.
bool loadReportOf(const std::wstring& image, const std::wstring& report, SectorMap& map, ConsoleIO& io) {
    std::string sha;
    if (!readReportMap(report, map, &sha)) {
        io.error("The report cannot be read: " + toUtf8(report) + "\n");
        return false;
    }
    std::vector<uint8_t> bytes;
    const ImageFileProblem problem = readImageFile(image, bytes);
    if (problem != ImageFileProblem::None) {
        std::string reason;
        // A compression problem is named as such. Otherwise the file is tried once more: if it
        // opens, there is no system reason to add.
        io.error(isCompressionProblem(problem) ? "The image " + toUtf8(image) + " " + imageFileProblemText(problem) + ".\n"
                 : canReadFile(image, reason) ? "The image cannot be read: " + toUtf8(image) + "\n"
                                              : "The image cannot be read: " + toUtf8(image) + ": " + reason + "\n");
        return false;
    }
    // The hash covers the unpacked bytes, so a report still fits after its ADF was packed into an
    // .adz file. A report without a hash is refused, as it cannot be matched.
    if (sha.empty() || sha256Hex(bytes.data(), bytes.size()) != sha) {
        io.error("The report " + toUtf8(report) + " is not of the image " + toUtf8(image) +
                 (sha.empty() ? ": it gives no SHA-256 of its image.\n" : ": the image's SHA-256 differs.\n"));
        return false;
    }
    return true;
}

}  // namespace

ExitCode worseOf(ExitCode a, ExitCode b) {
    // These ranks only order the outcomes and are not the exit values. Failed with AcceptedErrors
    // gives Failed, NoJob with Success gives NoJob.
    const auto rank = [](ExitCode c) { return c == ExitCode::Failed ? 3 : c == ExitCode::NoJob ? 2 : c == ExitCode::AcceptedErrors ? 1 : 0; };
    return rank(a) >= rank(b) ? a : b;
}

bool checkExtractFolder(const std::wstring& folder, ConsoleIO& io) {
    std::string reason;
    if (canExtractInto(folder, reason)) return true;
    io.error("The files cannot be saved in " + toUtf8(folder) + ": " + reason + "\n");
    return false;
}

ExitCode extractImage(const ConsoleCommand& command, ConsoleIO& io) {
    const std::wstring& folder = command.options.extractFolder;
    SectorMap map;
    const bool haveReport = !command.options.reportFile.empty();
    if (haveReport && !loadReportOf(command.inputName, command.options.reportFile, map, io)) return ExitCode::Failed;
    if (!checkExtractFolder(folder, io)) return ExitCode::Failed;
    // Without a report the map is passed as null and not as the empty one, so that "nothing known"
    // is not taken for a map.
    const ExtractionResult result =
        extractImageFiles(command.inputName, haveReport ? &map : nullptr, requestFor(command.inputName, folder, command.options));
    return told(result, folder, io);
}

ExitCode saveImageFiles(const std::wstring& imageName, const SectorMap* map, const std::wstring& folder,
                        const ConsoleOptions& options, ConsoleIO& io) {
    io.print("\n");
    return told(extractImageFiles(imageName, map, requestFor(imageName, folder, options)), folder, io);
}

ExitCode saveImageFiles(const std::vector<uint8_t>& image, const SectorMap& map, const std::wstring& imageName,
                        const std::wstring& folder, const ConsoleOptions& options, ConsoleIO& io) {
    io.print("\n");
    // The bytes are in memory, so the damaged blocks are worked out here from the job's map;
    // imageName only labels the request and is not opened by this function.
    const VolumeLook look = lookAtImageBytes(image, &map);
    return told(extractFiles(image, look.damagedBlocks, true, requestFor(imageName, folder, options)), folder, io);
}

}  // namespace Tarvelin
