// Reading a disk into a file from the console: banner, firmware rules, density, the read with
// its progress line, and one final line for the result.
#include "console/ConsoleRead.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <optional>

#include "base/FileSystem.h"
#include "base/ImageFile.h"
#include "base/WideText.h"

#include "console/CommandLine.h"
#include "console/ConsoleJobs.h"
#include "report/OutputFiles.h"
#include "console/ReadExtras.h"

namespace Tarvelin {

namespace {

constexpr size_t FinalLineWidth = 80;  // the final text covers the last progress line
constexpr int ReadCylinders = 80;
constexpr int ReadRevolutions = 3;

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
constexpr const char* UnknownResultText = "\rAn unknown error occured.";

// Beside the old file, with the extension kept so the image still opens as one: disk.adf gives
// disk.interrupted.adf, then disk.interrupted-2.adf when that name is taken.
std::wstring interruptedNameFor(const std::wstring& realName) {
    const size_t dot = realName.rfind(L'.');
    const size_t slash = realName.find_last_of(L"/\\");
    const bool hasDot = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash + 1);
    const std::wstring stem = hasDot ? realName.substr(0, dot) : realName;
    const std::wstring extension = hasDot ? realName.substr(dot) : std::wstring();
    std::wstring name = stem + L".interrupted" + extension;
    for (int attempt = 2; lookAtFile(name).kind != FileKind::Missing && attempt < 1000; ++attempt)
        name = stem + L".interrupted-" + std::to_wstring(attempt) + extension;
    return name;
}

std::string padded(std::string text, size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

}  // namespace

std::string finalReadLine(const char* text) { return padded(text, FinalLineWidth); }

void printDensityFailure(DiskImager& imager, ConsoleIO& io) {
    io.print("Unable to work out the density of the disk inserted.\n");
    if (imager.link().lastResult() == LinkResult::NoDiskInDrive) io.print(imager.link().lastResultText() + "\n");
}

namespace {

void printFinalMessage(ReadDiskResult result, ArduinoLink& link, ConsoleIO& io) {
    const char* text = UnknownResultText;
    for (const FinalText& row : finalTexts)
        if (row.result == result) text = row.text;
    io.print(padded(text, FinalLineWidth));
    if (result == ReadDiskResult::CommunicationError)
        io.print(format("\n%s", link.lastResultText().c_str()) + std::string(50, ' '));
}

ExitCode exitCodeFor(ReadDiskResult result) {
    switch (result) {
        case ReadDiskResult::Success: return ExitCode::Success;
        case ReadDiskResult::PartialSuccess: return ExitCode::AcceptedErrors;
        default: return ExitCode::Failed;
    }
}

}  // namespace

ReadCallback consoleReadCallback(bool isADF, bool isHD, ConsoleIO& io, int retryLimit, ErrorAnswer scripted) {
    return [isADF, isHD, &io, retryLimit, scripted](int cylinder, DiskSurface side, int retry, int sectorsFound,
                                                    int badSectors, int totalSectors, CallbackOperation) {
        if (io.stopRequested()) return WriteResponse::Abort;
        const char* density = isHD ? "HD" : "DD";
        const char* sideName = static_cast<int>(side) != 0 ? "Lower" : "Upper";
        if (retry <= retryLimit) {
            if (isADF)
                io.progress(format("\rReading %s Track %i, %s side (retry: %i) - Got %i/%i sectors (%i bad found)   ",
                                density, cylinder, sideName, retry, sectorsFound, totalSectors, badSectors));
            else
                io.progress(format("\rReading %s Track %i, %s side   ", density, cylinder, sideName));
            return WriteResponse::Continue;
        }
        const std::string question =
            "\rDisk has checksum errors/missing data.  [R]etry, [I]gnore, [A]bort?" + std::string(38, ' ');
        if (scripted != ErrorAnswer::Ask) {
            io.note(question);
            return scriptedResponse(scripted);
        }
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

ExitCode readDiskToFile(DiskImager& imager, const std::wstring& fileName, ConsoleIO& io,
                        const ConsoleOptions& options) {
    SectorMap map;
    return readDiskToFile(imager, fileName, io, options, map);
}

ExitCode readDiskToFile(DiskImager& imager, const std::wstring& fileName, ConsoleIO& io, const ConsoleOptions& options,
                        SectorMap& map) {
    const bool isADF = !hasExtension(fileName, L"SCP");
    io.note(!isADF                           ? "\nCreate SCP file from disk mode\n\n"
            : isCompressedImageName(fileName) ? "\nCreate ADZ (gzip-compressed ADF) from disk mode\n\n"
                                              : "\nCreate ADF from disk mode\n\n");

    const FirmwareInfo& firmware = imager.link().firmwareInfo();
    const bool reportsDensity = firmwareHas(firmware, FirmwareGate::SpeedAndDensity);
    const bool noFluxStream = !firmwareHas(firmware, FirmwareGate::FluxStream);

    bool isHD = false;
    if (reportsDensity && imager.detectDiskDensity(isHD) != 0) {
        printDensityFailure(imager, io);
        return ExitCode::Failed;
    }
    if (noFluxStream) {
        if (!isADF) {
            io.print("This requires firmware V1.8 or newer.\n");
            return ExitCode::Failed;
        }
        io.note("Tolvar strongly recommends updating the firmware on your Arduino to at least V1.8.\n");
        io.note("That version is even better at reading old disks.\n");
    }

    // Merging is about an ADF's sectors; the sector map and its report come after SCP reads
    // too, from the flux decoded as the converter decodes it.
    ReadExtras extras(options, isHD, ReadCylinders);
    if (isADF)
        if (const std::optional<ExitCode> end = extras.prepare(io)) return *end;
    const ReadCallback callback =
        consoleReadCallback(isADF, isHD, io, extras.retryLimit(ConsoleReadRetryLimit), options.onError);

    // A file that exists is read into beside it, and replaced only by a read that was not
    // interrupted: Ctrl-C or a signal must not turn a whole old image into part of one.
    const FileFacts before = lookAtFile(fileName);
    const bool besideOld = before.kind == FileKind::Regular && before.writable;
    const std::wstring target = besideOld ? interruptedNameFor(before.realName) : fileName;
    ReadCoverage coverage;
    errno = 0;
    ReadDiskResult result =
        isADF ? imager.diskToADF(target, isHD, ReadCylinders, callback, &coverage, extras.record(),
                                 FluxFallback{options.fluxFallback})
              : imager.diskToSCP(target, isHD, ReadCylinders, ReadRevolutions, callback, &coverage, extras.record());
    int error = errno;
    const bool failedFile = result == ReadDiskResult::FileCreateError || result == ReadDiskResult::FileWriteError;
    std::wstring imageName = coverage.tracksRead > 0 && !failedFile ? fileName : std::wstring();
    const bool interrupted = besideOld && !imageName.empty() && io.stopRequested();
    if (interrupted) {
        imageName = target;
    } else if (besideOld && !imageName.empty() && !replaceFile(target, before.realName)) {
        error = errno;
        removeFile(target);
        result = ReadDiskResult::FileWriteError;
        imageName.clear();
    }

    extras.showMap(io);
    if (isADF) extras.showFiles(imageName, io);
    printFinalMessage(result, imager.link(), io);
    if (result == ReadDiskResult::FileCreateError) {
        std::string reason;
        if (!canWriteFile(target, reason)) io.error("\n" + toUtf8(fileName) + ": " + reason);
    } else if (result == ReadDiskResult::FileWriteError) {
        io.error("\n" + toUtf8(fileName) + ": " + systemReason(error));
    }
    if (interrupted)
        io.print("\nThe read was interrupted: " + toUtf8(fileName) + " is kept as it was, and the tracks read are in " +
                 toUtf8(target) + ".");
    ExitCode code = exitCodeFor(result);
    // A drive that could not reach a track leaves an image without it: not an accepted error.
    if (result == ReadDiskResult::PartialSuccess && !coverage.complete()) {
        io.print(format("\nOnly %i of %i tracks were read.", coverage.tracksRead, coverage.tracksWanted));
        code = ExitCode::Failed;
    }
    map = extras.record()->map();
    return extras.finish(result, code, fileName, imageName, io);
}

}  // namespace Tarvelin
