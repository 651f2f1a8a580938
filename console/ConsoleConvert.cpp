// Converting between an SCP flux image and an ADF sector image without a board: a mode line,
// what the flux image holds, one final line padded like a read's, and for a decoded image its
// sector map (in the console, and as a picture and a report when asked). Either ADF side may be
// an .adz file, and an ADF image turns into an .adz file and back, its bytes unchanged.
#include <array>
#include <cerrno>

#include "base/WideText.h"
#include "console/CommandLine.h"
#include "console/ConsoleExtract.h"
#include "console/ConsoleJobs.h"
#include "console/ReadExtras.h"
#include "imagefile/ImageFile.h"
#include "imaging/FluxConversion.h"
#include "report/MapPicture.h"
#include "report/OutputFiles.h"
#include "report/ReadReport.h"
#include "report/SectorMapText.h"
#include "report/VolumeInfo.h"

namespace Tarvelin {
namespace {

// Counted in bytes with the leading "\r", so a padded line covers 79 columns: "\rFile created
// successfully." is 27 bytes and gets 53 spaces. The padding wipes what a longer progress line
// left on the same row.
constexpr size_t FinalLineWidth = 80;

// One outcome's wording. The text starts with "\r" so that it overwrites the progress line; the
// word goes into the report alone, through writeMapFiles.
struct FinalText {
    ConversionResult result;
    const char* text;
    const char* word;  // for the report
};

// Rows are found by their result and not by position, but the last row doubles as the fallback of
// finalTextFor. The count is written out: raised without a new row, it would leave a last row
// whose text is null.
constexpr std::array<FinalText, 12> FinalTexts = {{
    {ConversionResult::Success, "\rFile created successfully.", "success"},
    {ConversionResult::PartialSuccess, "\rFile created with partial success.", "partial success"},
    {ConversionResult::InputOpenError, "\rError opening file.", "input open error"},
    {ConversionResult::InputReadError, "\rError reading file.", "input read error"},
    {ConversionResult::BadScpFile, "\rBad, invalid or unsupported SCP file", "bad SCP file"},
    {ConversionResult::ExtendedADF, "\rExtended ADF files are not currently supported.", "extended ADF"},
    {ConversionResult::DensityMismatch, "\rThe file's size does not fit the density asked for.", "density mismatch"},
    {ConversionResult::IncompleteFile,
     "\rThe file is empty or ends part way through a track: only its whole tracks were converted", "incomplete file"},
    {ConversionResult::UnknownAdfSize, "\rThe file's size is not that of an ADF image of 80 or 82 cylinders, DD or HD.",
     "unknown ADF size"},
    {ConversionResult::OutputCreateError, "\rError creating file.", "file create error"},
    {ConversionResult::OutputWriteError, "\rError writing to file.", "file write error"},
    {ConversionResult::BadCompressedImage, "\rThe ADZ file cannot be used.", "bad ADZ file"},
}};

// A linear search; the reference points into the constant table and so stays valid for the whole
// run.
const FinalText& finalTextFor(ConversionResult result) {
    for (const FinalText& f : FinalTexts)
        if (f.result == result) return f;
    // A result without a row would be told as a bad ADZ file, so a new ConversionResult needs a
    // row of its own.
    return FinalTexts.back();
}

// IncompleteFile falls under the default: its output file exists and is reported on, yet the exit
// code is Failed.
ExitCode exitCodeFor(ConversionResult result) {
    switch (result) {
        case ConversionResult::Success: return ExitCode::Success;
        case ConversionResult::PartialSuccess: return ExitCode::AcceptedErrors;
        default: return ExitCode::Failed;
    }
}

// The final line; for a file that could not be opened, read or written, a line naming it
// and the system's reason follows, for an .adz input that is no sound gzip image what is wrong
// with it. Only a conversion that was done says so on standard output.
void printFinal(ConversionResult result, int error, const ConsoleCommand& command, ConsoleIO& io,
                const char* text = nullptr) {
    std::string line = text ? text : finalTextFor(result).text;
    // Pads only. A text longer than the width goes out whole, as no row is cut.
    if (line.size() < FinalLineWidth) line.append(FinalLineWidth - line.size(), ' ');
    const bool done = result == ConversionResult::Success || result == ConversionResult::PartialSuccess;
    io.show(done ? TextKind::Result : TextKind::Error, line);
    std::string reason;
    // The final line is already out, so each reason starts with "\n" to get a row of its own below
    // it.
    switch (result) {
        case ConversionResult::InputOpenError:
            // The conversion's result carries no reason, so the open is tried again to get one. If
            // the file can be read by now, no second line appears.
            if (!canReadFile(command.inputName, reason)) io.error("\n" + toUtf8(command.inputName) + ": " + reason);
            break;
        case ConversionResult::InputReadError:
            // Trying the file again could succeed and tell nothing of a failure part way through,
            // so the error number the caller kept from the conversion is used.
            io.error("\n" + toUtf8(command.inputName) + ": " + systemReason(error));
            break;
        case ConversionResult::OutputCreateError:
            if (!canWriteFile(command.fileName, reason)) io.error("\n" + toUtf8(command.fileName) + ": " + reason);
            break;
        case ConversionResult::OutputWriteError:
            io.error("\n" + toUtf8(command.fileName) + ": " + systemReason(error));
            break;
        case ConversionResult::BadCompressedImage: {
            std::vector<uint8_t> image;
            // Reads the image a second time only to learn which problem it has; the bytes are
            // dropped.
            const ImageFileProblem problem = readImageFile(command.inputName, image);
            io.error("\n" + toUtf8(command.inputName) + " " + imageFileProblemText(problem) + ".");
            break;
        }
        default: break;
    }
}

// Goes by the name alone, before a file is opened: whatever is neither SCP nor a compressed image
// name is called ADF.
const char* kindOf(const std::wstring& name) {
    return hasExtension(name, L"SCP") ? "SCP" : isCompressedImageName(name) ? "ADZ" : "ADF";
}

std::string modeLine(const ConsoleCommand& command) {
    return std::string("\nConvert ") + kindOf(command.inputName) + " file to " + kindOf(command.fileName) + " mode\n\n";
}

// Only 1 takes the singular: 0 gives "0 tracks". The noun may bring its verb along, as in "1 track
// is" and "2 tracks are".
std::string plural(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

// The map's picture and the report when asked.
ExitCode writeMapFiles(const SectorMap& map, ConversionResult result, ExitCode code, const ConsoleCommand& command,
                       ConsoleIO& io, const JsonObject& fileSystem = {}) {
    const ConsoleOptions& options = command.options;
    // Taken from the code as it came in. A picture or report that cannot be written turns a
    // success into Failed, and a job that had already failed keeps its code.
    const bool worked = code == ExitCode::Success || code == ExitCode::AcceptedErrors;
    std::string reason;
    // A failed picture does not end the function: the report is still tried, and the exit code it
    // records is then already Failed.
    if (!options.mapFile.empty() &&
        !writeMapPicture(options.mapFile, map, pictureTitle(command.fileName, map.hd()), &reason)) {
        io.error("\nThe sector map picture cannot be written: " + toUtf8(options.mapFile));
        io.error("\n" + toUtf8(options.mapFile) + ": " + reason);
        if (worked) code = ExitCode::Failed;
    }
    if (!options.reportFile.empty()) {
        // The hash is taken from the output file, so this must run after the conversion has
        // written it. It ties the report to that image: --extract refuses a report whose SHA-256
        // differs. A failure to write the report itself can show only in the returned code.
        const ReportFacts facts{"convert", toUtf8(command.fileName), toUtf8(command.inputName),
                                finalTextFor(result).word, int(code), {}, imageSha256Hex(command.fileName)};
        if (!writeReport(options.reportFile, map, facts, &reason, fileSystem)) {
            io.error("\nThe report cannot be written: " + toUtf8(options.reportFile));
            io.error("\n" + toUtf8(options.reportFile) + ": " + reason);
            if (worked) code = ExitCode::Failed;
        }
    }
    return code;
}

ExitCode scpToAdfOnConsole(const ConsoleCommand& command, ConsoleIO& io) {
    io.note(modeLine(command));
    // Cleared first, so that an error number left by some earlier call is not given as the reason
    // for this conversion's failure.
    errno = 0;
    const ScpToAdfOutcome out =
        convertScpToAdf(command.inputName, command.fileName, command.options.density,
                        command.options.badSectorFiller ? MissingFill::BadSectorFiller : MissingFill::Zeros);
    // Kept at once: the printing and file reading below may change errno before printFinal needs
    // it.
    const int error = errno;
    const ScpFacts& f = out.facts;
    // The facts, the map, the file list, the extraction and the report all hang on this; a failed
    // conversion gives just its final line and reason.
    const bool decoded = out.result == ConversionResult::Success || out.result == ConversionResult::PartialSuccess;
    if (decoded) {
        // The ending tells where the density came from: the flux itself, the fallback when it was
        // left to the image but no flux could tell, or the user's option. With an option given, a
        // line may read "Flux image: 160 tracks, 3 revolutions each, 25 ns ticks; DD as asked."
        std::string line = "Flux image: " + plural(f.tracksInImage, "track", "tracks") + ", " +
                           plural(f.revolutions, "revolution", "revolutions") + " each, " + std::to_string(f.tickNs) +
                           " ns ticks; " + (f.hd ? "HD" : "DD") +
                           (f.densityFromFlux ? " as the flux shows." : command.options.density == DensityChoice::FromImage
                                                                            ? " (no flux to tell by)."
                                                                            : " as asked.");
        if (f.unreadableTracks > 0) line += " " + plural(f.unreadableTracks, "track is", "tracks are") + " damaged in the image.";
        io.note(line + "\n");
        // A negative leftOutFrom means nothing was left out. Equal ends give "Cylinder 82",
        // different ones "Cylinders 82 to 83".
        if (f.leftOutFrom >= 0)
            io.note((f.leftOutFrom == f.leftOutTo ? "Cylinder " + std::to_string(f.leftOutFrom)
                                                  : "Cylinders " + std::to_string(f.leftOutFrom) + " to " +
                                                        std::to_string(f.leftOutTo)) +
                    " of the image left out: an ADF holds 80 cylinders, or 82 when cylinder 80 or 81 has sectors.\n");
        io.print("\n" + sectorMapText(out.map));
    }
    // The ADF's files, for --info and the report.
    VolumeLook look;
    std::string why;
    JsonObject fileSystem;
    if (decoded) {
        // Looks at the ADF just written, with the map to tell which sectors are damaged. When the
        // volume cannot be read, fileSystem stays empty for the report and --info prints the
        // reason instead.
        const bool looked = lookAtImage(command.fileName, &out.map, look, why);
        if (looked) fileSystem = volumeInfoJson(look);
        if (command.options.info) io.print("\n" + (looked ? volumeInfoText(look) : why + "\n"));
    }
    // The files are saved before the final line, which stays last.
    const ExitCode saved = decoded && command.options.extract
                               ? saveImageFiles(command.fileName, &out.map, command.options.extractFolder, command.options, io)
                               : ExitCode::Success;
    printFinal(out.result, error, command, io);
    // The conversion's outcome and the extraction's are merged before the report is written, so it
    // records both: a partial success gives AcceptedErrors, and files that could not be saved make
    // that Failed.
    const ExitCode code = worseOf(exitCodeFor(out.result), saved);
    return decoded ? writeMapFiles(out.map, out.result, code, command, io, fileSystem) : code;
}

ExitCode adfToScpOnConsole(const ConsoleCommand& command, ConsoleIO& io) {
    io.note(modeLine(command));
    errno = 0;
    const AdfToScpOutcome out = convertAdfToScp(command.inputName, command.fileName, command.options.density);
    const int error = errno;
    // An incomplete ADF counts as written, since its whole tracks were converted. It gets its map,
    // picture and report although its exit code is Failed.
    const bool written = out.result == ConversionResult::Success || out.result == ConversionResult::IncompleteFile;
    if (written) {
        // The revolutions and the tick length are fixed words here, not values from the outcome,
        // so they must be changed along with convertAdfToScp.
        io.note("Flux image: " + plural(out.tracks, "track", "tracks") + " of " + (out.hd ? "HD" : "DD") +
                 " flux as the ADF writer puts it on a disk, 3 revolutions each, 25 ns ticks.\n");
        io.print("\n" + sectorMapText(out.map));
    }
    printFinal(out.result, error, command, io);
    const ExitCode code = exitCodeFor(out.result);
    // No file system facts are passed, so the report gets an empty object for them.
    return written ? writeMapFiles(out.map, out.result, code, command, io) : code;
}

// ADF to ADZ or back: the same image, so no sectors to map; --info lists its files and
// --extract saves them.
ExitCode copyAdfOnConsole(const ConsoleCommand& command, ConsoleIO& io) {
    io.note(modeLine(command));
    errno = 0;
    const AdfCopyOutcome out = copyAdfImage(command.inputName, command.fileName, command.options.density);
    const int error = errno;
    // An incomplete image was copied too, so its files can still be listed and saved.
    const bool written = out.result == ConversionResult::Success || out.result == ConversionResult::IncompleteFile;
    if (written) {
        io.note(std::string("Image: ") + (out.hd ? "HD" : "DD") + ", " + std::to_string(out.bytes) + " bytes, copied as it is.\n");
        if (command.options.info) {
            VolumeLook look;
            std::string why;
            // The null map says that nothing is known of damaged sectors: a copy decodes no flux.
            io.print("\n" + (lookAtImage(command.fileName, nullptr, look, why) ? volumeInfoText(look) : why + "\n"));
        }
    }
    const ExitCode saved = written && command.options.extract
                               ? saveImageFiles(command.fileName, nullptr, command.options.extractFolder, command.options, io)
                               : ExitCode::Success;
    // The table's words for an incomplete file speak of whole tracks converted, which is not so
    // for a copy, hence the text of its own. The other results pass null and keep the table's.
    printFinal(out.result, error, command, io,
               out.result == ConversionResult::IncompleteFile
                   ? "\rThe image is empty or ends part way through a track: it was copied as it is."
                   : nullptr);
    return worseOf(exitCodeFor(out.result), saved);
}

}  // namespace

// The input and the output are never one file: the command line's plan of the job's files has
// refused that before.
ExitCode convertImage(const ConsoleCommand& command, ConsoleIO& io) {
    // The input's name is asked first, so an SCP input goes to the decoder whatever the output is
    // called. Only when neither name is SCP is the image copied, which covers ADF to ADZ and ADZ
    // to ADF.
    if (hasExtension(command.inputName, L"SCP")) return scpToAdfOnConsole(command, io);
    if (hasExtension(command.fileName, L"SCP")) return adfToScpOnConsole(command, io);
    return copyAdfOnConsole(command, io);
}

}  // namespace Tarvelin
