// Reading a disk into a file from the console: banner, firmware rules, density, the read with
// its progress line, and one final line for the result.
#include "console/ConsoleRead.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <optional>

#include "base/FileSystem.h"
#include "base/ReadTarget.h"
#include "base/WideText.h"
#include "imagefile/ImageFile.h"

#include "console/CommandLine.h"
#include "console/ConsoleExtract.h"
#include "console/ConsoleJobs.h"
#include "console/ReadExtras.h"
#include "report/OutputFiles.h"

namespace Tarvelin {

namespace {

// Runs one disk read from the firmware checks to the exit code. The board's firmware decides first
// whether the job can start and whether density can be detected. The imager then writes to the
// name ReadTarget hands out, calling the read callback per track attempt, which reports, asks or
// stops it. Only after the read is the output put in place, and that outcome can still change the
// result before the final line and exit code are derived from it. The order matters: messages,
// extraction and report all depend on where the image ended up.
constexpr size_t FinalLineWidth = 80;  // the final text covers the last progress line
constexpr int ReadCylinders = 80;
constexpr int ReadRevolutions = 3;

// Pairs a read result with its final line; the leading \r sends the cursor back so the text
// overwrites the progress line.
struct FinalText {
    ReadDiskResult result;
    const char* text;
};

constexpr std::array<FinalText, 7> finalTexts = {{
    {ReadDiskResult::Success, "\rFile created successfully."},
    {ReadDiskResult::Aborted, "\rFile aborted."},
    {ReadDiskResult::FileCreateError, "\rError creating file."},
    {ReadDiskResult::FileWriteError, "\rError writing to file."},
    {ReadDiskResult::PartialSuccess, "\rFile created with partial success."},
    {ReadDiskResult::CommunicationError, "\rError communicating with the Arduino interface."},
    {ReadDiskResult::FirmwareTooOld, "\rThis requires firmware V1.8 or newer."},
}};
// Stands for any result that has no row in finalTexts.
constexpr const char* UnknownResultText = "\rAn unknown error occured.";

// Text already at or beyond width comes back unchanged and is never cut.
std::string padded(std::string text, size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

}  // namespace

// The \r counts towards the 80: "\rFile aborted." is 14 characters, so 66 spaces follow.
std::string finalReadLine(const char* text) { return padded(text, FinalLineWidth); }

// Reads the link's last result, so it must run straight after the failed detection, before another
// board call can replace that result.
void printDensityFailure(DiskImager& imager, ConsoleIO& io) {
    io.error("Unable to work out the density of the disk inserted.\n");
    if (imager.link().lastResult() == LinkResult::NoDiskInDrive) io.error(imager.link().lastResultText() + "\n");
}

namespace {

// The lines of a read that could not do its work go to standard error; those of one that ran
// (read, aborted, read with errors) do not.
void printFinalMessage(ReadDiskResult result, ArduinoLink& link, ConsoleIO& io) {
    // Starts from the fallback, so a result missing from the table still gets a line.
    const char* text = UnknownResultText;
    for (const FinalText& row : finalTexts)
        if (row.result == result) text = row.text;
    const bool ran = result == ReadDiskResult::Success || result == ReadDiskResult::Aborted ||
                     result == ReadDiskResult::PartialSuccess;
    io.show(ran ? TextKind::Result : TextKind::Error, padded(text, FinalLineWidth));
    if (result == ReadDiskResult::CommunicationError)
        io.error(format("\n%s", link.lastResultText().c_str()) + std::string(50, ' '));
}

// An aborted read falls under default and so ends as Failed, although its final line is shown as a
// normal result.
ExitCode exitCodeFor(ReadDiskResult result) {
    switch (result) {
        case ReadDiskResult::Success: return ExitCode::Success;
        case ReadDiskResult::PartialSuccess: return ExitCode::AcceptedErrors;
        default: return ExitCode::Failed;
    }
}

}  // namespace

// The returned callback keeps a reference to io, which must outlive it; the other settings are
// copied.
ReadCallback consoleReadCallback(bool isADF, bool isHD, ConsoleIO& io, int retryLimit, ErrorAnswer scripted) {
    return [isADF, isHD, &io, retryLimit, scripted](int cylinder, DiskSurface side, int retry, int sectorsFound,
                                                    int badSectors, int totalSectors, CallbackOperation) {
        // Checked before anything is printed, so a stop request ends the read at the next
        // callback, whatever the retry count.
        if (io.stopRequested()) return WriteResponse::Abort;
        const char* density = isHD ? "HD" : "DD";
        const char* sideName = static_cast<int>(side) != 0 ? "Lower" : "Upper";
        // The limit itself still reports progress: with 20, a retry count of 20 prints a line and
        // 21 brings the question.
        if (retry <= retryLimit) {
            if (isADF)
                io.progress(format("\rReading %s Track %i, %s side (retry: %i) - Got %i/%i sectors (%i bad found)   ",
                                density, cylinder, sideName, retry, sectorsFound, totalSectors, badSectors));
            else
                io.progress(format("\rReading %s Track %i, %s side   ", density, cylinder, sideName));
            return WriteResponse::Continue;
        }
        // The 38 spaces bring the visible question to 105 characters, enough to blank out a longer
        // progress line beneath it.
        const std::string question =
            "\rDisk has checksum errors/missing data.  [R]etry, [I]gnore, [A]bort?" + std::string(38, ' ');
        if (scripted != ErrorAnswer::Ask) {
            // Sent as a note rather than printed, so --quiet hides a question the options have
            // already answered.
            io.note(question);
            return scriptedResponse(scripted);
        }
        // Any key other than the three letters, in either case, shows the question again.
        for (;;) {
            io.print(question);
            int key = io.readKey();
            // Input that has ended can never answer: treat it as the user walking away.
            if (key < 0) return WriteResponse::Abort;
            switch (std::toupper(key)) {
                case 'R': return WriteResponse::Retry;
                case 'I': return WriteResponse::Skip;
                case 'A': return WriteResponse::Abort;
                default: break;
            }
        }
    };
}

// For callers with no use for the sector map; it is collected into a local and dropped.
ExitCode readDiskToFile(DiskImager& imager, const std::wstring& fileName, ConsoleIO& io,
                        const ConsoleOptions& options) {
    SectorMap map;
    return readDiskToFile(imager, fileName, io, options, map);
}

ExitCode readDiskToFile(DiskImager& imager, const std::wstring& fileName, ConsoleIO& io, const ConsoleOptions& options,
                        SectorMap& map) {
    // Every name without the SCP extension is read as sectors, .adz included.
    const bool isADF = !hasExtension(fileName, L"SCP");
    io.note(!isADF                           ? "\nCreate SCP file from disk mode\n\n"
            : isCompressedImageName(fileName) ? "\nCreate ADZ (gzip-compressed ADF) from disk mode\n\n"
                                              : "\nCreate ADF from disk mode\n\n");

    const FirmwareInfo& firmware = imager.link().firmwareInfo();
    const bool reportsDensity = firmwareHas(firmware, FirmwareGate::SpeedAndDensity);
    const bool noFluxStream = !firmwareHas(firmware, FirmwareGate::FluxStream);

    // Stays false when the firmware cannot report density, so such a board reads the disk as DD.
    bool isHD = false;
    if (reportsDensity && imager.detectDiskDensity(isHD) != 0) {
        printDensityFailure(imager, io);
        return ExitCode::Failed;
    }
    // Without the flux stream an SCP read is refused here, before any output is touched; an ADF
    // read goes on with advice only.
    if (noFluxStream) {
        if (!isADF) {
            io.error("This requires firmware V1.8 or newer.\n");
            return ExitCode::Failed;
        }
        io.note("Tolvar strongly recommends updating the firmware on your Arduino to at least V1.8.\n");
        io.note("That version is even better at reading old disks.\n");
    }

    // Merging is about an ADF's sectors; the sector map and its report come after SCP reads
    // too, from the flux decoded as the converter decodes it.
    ReadExtras extras(options, isHD, ReadCylinders);
    // Preparation can end the job with its own exit code, so it comes before the output names are
    // chosen and the drive starts reading.
    if (isADF)
        if (const std::optional<ExitCode> end = extras.prepare(io)) return *end;
    const ReadCallback callback =
        consoleReadCallback(isADF, isHD, io, extras.retryLimit(ConsoleReadRetryLimit), options.onError);

    // A file that exists is read into beside it, and replaced only by a read that was not
    // interrupted: Ctrl-C or a signal must not turn a whole old image into part of one.
    const ReadOutputs asGiven{fileName, options.reportFile, options.mapFile};
    const ReadTarget readTarget(fileName, {options.reportFile, options.mapFile});
    const std::wstring& target = readTarget.writeName();
    // companionsBeside() is used in the order the names were passed in above: report first, then
    // map.
    const ReadOutputs beside{target, readTarget.companionsBeside()[0], readTarget.companionsBeside()[1]};
    ReadCoverage coverage;
    // Cleared so that a value left by an earlier call is not taken for the reason of a write
    // failure.
    errno = 0;
    ReadDiskResult result =
        isADF ? imager.diskToADF(target, isHD, ReadCylinders, callback, &coverage, extras.record(),
                                 FluxFallback{options.fluxFallback})
              : imager.diskToSCP(target, isHD, ReadCylinders, ReadRevolutions, callback, &coverage, extras.record());
    // Saved at once, because the file and console calls that follow may change errno before the
    // message is built.
    int error = errno;
    const bool failedFile = result == ReadDiskResult::FileCreateError || result == ReadDiskResult::FileWriteError;
    // The first argument holds only if at least one track was read and the file itself did not
    // fail; the second tells whether the user stopped the read.
    const ReadTarget::Placed placed = readTarget.place(coverage.tracksRead > 0 && !failedFile, io.stopRequested());
    const std::wstring imageName = placed.image;
    const bool interrupted = placed.keptOld;
    // A read that went well but could not replace the old file is turned into a write error here,
    // so the final line, reason and exit code all report it.
    if (placed.replaceFailed) {
        error = placed.error;
        result = ReadDiskResult::FileWriteError;
    }

    extras.showMap(io);
    // Uses the name the image has after placing, which after an interrupted read need not be
    // fileName.
    if (isADF) extras.showFiles(imageName, io);
    const std::optional<ExitCode> saved = isADF ? extras.saveFiles(imageName, io) : std::nullopt;
    printFinalMessage(result, imager.link(), io);
    // This result brings no saved reason, so the target is probed again for one; the message names
    // the file the user asked for, not the one beside it.
    if (result == ReadDiskResult::FileCreateError) {
        std::string reason;
        if (!canWriteFile(target, reason)) io.error("\n" + toUtf8(fileName) + ": " + reason);
    } else if (result == ReadDiskResult::FileWriteError) {
        io.error("\n" + toUtf8(fileName) + ": " + systemReason(error));
    }
    if (interrupted) {
        io.print("\nThe read was interrupted: " + toUtf8(fileName) + " is kept as it was, and the tracks read are in " +
                 toUtf8(target) + ".");
        if (!beside.report.empty()) io.print("\nIts report is " + toUtf8(beside.report) + ".");
        if (!beside.map.empty()) io.print("\nIts sector map picture is " + toUtf8(beside.map) + ".");
    }
    // Taken from result only now, after a failed replacement may have changed it; the steps below
    // can alter it further.
    ExitCode code = exitCodeFor(result);
    // A drive that could not reach a track leaves an image without it: not an accepted error.
    if (result == ReadDiskResult::PartialSuccess && !coverage.complete()) {
        io.print(format("\nOnly %i of %i tracks were read.", coverage.tracksRead, coverage.tracksWanted));
        code = ExitCode::Failed;
    }
    if (saved) code = worseOf(code, *saved);
    // Reached only by reads that actually ran; the early returns above leave the caller's map
    // untouched.
    map = extras.record()->map();
    // An interrupted read passes the names beside the old files, so the old image's report and map
    // picture are not overwritten by those of a partial read.
    return extras.finish(result, code, fileName, imageName, io, interrupted ? beside : asGiven);
}

}  // namespace Tarvelin
