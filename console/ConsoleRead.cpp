// Reading a disk into a file from the console: banner, firmware rules, density, the read with
// its progress line, and one final line for the result.
#include "console/ConsoleRead.h"

#include <array>
#include <cctype>

#include "console/CommandLine.h"
#include "console/ConsoleJobs.h"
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

std::string padded(std::string text, size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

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

ReadCallback consoleReadCallback(bool isADF, bool isHD, ConsoleIO& io, int retryLimit) {
    return [isADF, isHD, &io, retryLimit](int cylinder, DiskSurface side, int retry, int sectorsFound, int badSectors,
                                          int totalSectors, CallbackOperation) {
        if (io.stopRequested()) return WriteResponse::Abort;
        const char* density = isHD ? "HD" : "DD";
        const char* sideName = static_cast<int>(side) != 0 ? "Lower" : "Upper";
        if (retry <= retryLimit) {
            if (isADF)
                io.print(format("\rReading %s Track %i, %s side (retry: %i) - Got %i/%i sectors (%i bad found)   ",
                                density, cylinder, sideName, retry, sectorsFound, totalSectors, badSectors));
            else
                io.print(format("\rReading %s Track %i, %s side   ", density, cylinder, sideName));
            return WriteResponse::Continue;
        }
        for (;;) {
            io.print("\rDisk has checksum errors/missing data.  [R]etry, [I]gnore, [A]bort?" + std::string(38, ' '));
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
    const bool isADF = !hasExtension(fileName, L"SCP");
    io.print(isADF ? "\nCreate ADF from disk mode\n\n" : "\nCreate SCP file from disk mode\n\n");

    const FirmwareInfo& firmware = imager.link().firmwareInfo();
    const bool reportsDensity = firmwareHas(firmware, FirmwareGate::SpeedAndDensity);
    const bool noFluxStream = !firmwareHas(firmware, FirmwareGate::FluxStream);

    bool isHD = false;
    if (reportsDensity && imager.detectDiskDensity(isHD) != 0) {
        io.print("Unable to work out the density of the disk inserted.\n");
        return ExitCode::Failed;
    }
    if (noFluxStream) {
        if (!isADF) {
            io.print("This requires firmware V1.8 or newer.\n");
            return ExitCode::Failed;
        }
        io.print("Tolvar strongly recommends updating the firmware on your Arduino to at least V1.8.\n");
        io.print("That version is even better at reading old disks.\n");
    }

    // Merging is about an ADF's sectors; the sector map and its report come after SCP reads
    // too, from the flux decoded as the converter decodes it.
    ReadExtras extras(options, isHD, ReadCylinders);
    if (isADF && !extras.prepare(io)) return ExitCode::Failed;
    const ReadCallback callback = consoleReadCallback(isADF, isHD, io, extras.retryLimit(ConsoleReadRetryLimit));
    ReadCoverage coverage;
    const ReadDiskResult result =
        isADF ? imager.diskToADF(fileName, isHD, ReadCylinders, callback, &coverage, extras.record())
              : imager.diskToSCP(fileName, isHD, ReadCylinders, ReadRevolutions, callback, &coverage, extras.record());
    extras.showMap(io);
    printFinalMessage(result, imager.link(), io);
    ExitCode code = exitCodeFor(result);
    // A drive that could not reach a track leaves an image without it: not an accepted error.
    if (result == ReadDiskResult::PartialSuccess && !coverage.complete()) {
        io.print(format("\nOnly %i of %i tracks were read.", coverage.tracksRead, coverage.tracksWanted));
        code = ExitCode::Failed;
    }
    return extras.finish(result, code, fileName, io);
}

}  // namespace Tarvelin
