// The console program: banner, command line, one job.
#include <array>
#include <string_view>
#include <vector>

#include "base/MorvaneBuildSettings.h"
#include "console/CommandLine.h"
#include "console/ConsoleJobs.h"
#include "console/JobTable.h"
#include "base/WideText.h"

namespace Tarvelin {
namespace {

constexpr std::array<std::string_view, 18> UsageLines = {
    "Usage:\r\n\n",
    "To read a disk to an ADF file:\r\n",
    "Tarvelin <COMPORT> OutputFilename.ADF [READ]\r\n\r\n",
    "To read a disk to an SCP file:\r\n",
    "Tarvelin <COMPORT> OutputFilename.SCP [READ]\r\n\r\n",
    "To write an ADF file to disk:\r\n",
    "Tarvelin <COMPORT> InputFilename.ADF WRITE [VERIFY]\r\n\r\n",
    "To write an SCP file to disk:\r\n",
    "Tarvelin <COMPORT> InputFilename.SCP WRITE\r\n\r\n",
    "To write an IPF file to disk:\r\n",
    "Tarvelin <COMPORT> InputFilename.IPF WRITE\r\n\r\n",
    "To start interface diagnostics:\r\n",
    "Tarvelin <COMPORT> DIAGNOSTIC\r\n\r\n",
    "To see the current EEPROM Ssettings:\r\n",
    "Tarvelin <COMPORT> SETTINGS\r\n\r\n",
    "To set the status of one of the see EEPROM settings:\r\n",
    "Tarvelin <COMPORT> SETTINGS SET <NAME> 0/1\r\n\r\n",
    "Detected Serial Devices:\r\n",
};

void printBanner(ConsoleIO& io) {
    io.print(std::string("Morvane ") + build::VersionText + ", Copyright (C) " + build::RightsHolder + "\r\n");
    io.print(std::string("Source code and documentation: ") + build::WebSite + "\r\n");
    io.print("\r\n\r\n");
}

void printUsage(ConsoleIO& io, const ConsoleJobTable& jobs) {
    for (std::string_view line : UsageLines) io.print(std::string(line));
    if (jobs.listPorts)
        for (const std::wstring& port : jobs.listPorts()) io.print("    " + toUtf8(port) + "\n");
    io.print("\r\n");
}

ExitCode listSettings(const ConsoleCommand& command, ConsoleIO& io, const ConsoleJobTable& jobs) {
    io.print("Attempting to read settings from device on port: " + toUtf8(command.portName) + "\n\n");
    ArduinoLink link;
    if (!openSettingsLink(link, command.portName, io)) return ExitCode::Failed;
    if (!jobs.showBoardSettings) return notInThisBuild(io, "Listing board settings");
    jobs.showBoardSettings(link, io);
    return ExitCode::Success;
}

ExitCode changeSetting(const ConsoleCommand& command, ConsoleIO& io, const ConsoleJobTable& jobs) {
    if (!jobs.setBoardSetting) return notInThisBuild(io, "Changing board settings");
    return jobs.setBoardSetting(command.portName, command.settingName, command.settingOn, io);
}

ExitCode runDiagnostic(const ConsoleCommand& command, DiskImager& imager, ConsoleIO& io,
                       const ConsoleJobTable& jobs) {
    io.print("\rRunning diagnostics on COM port: " + toUtf8(command.portName) + "\n");
    const StoppableJob job(io);
    const ExitCode code = jobs.runDiagnostics ? jobs.runDiagnostics(imager, command.portName, io)
                                              : notInThisBuild(io, "The diagnostic");
    imager.link().closePort();
    return code;
}

// Reading and writing share the opening of the program-wide link and its closing, which also
// switches the motor off.
ExitCode transferDisk(const ConsoleCommand& command, DiskImager& imager, ConsoleIO& io, const ConsoleJobTable& jobs) {
    const StoppableJob job(io);
    if (!jobs.openAndPrepareDrive(imager, command.portName)) {
        io.print("\rError opening COM port: " + imager.link().lastResultText() + "  ");
        return ExitCode::Failed;
    }
    ExitCode code;
    if (command.job == ConsoleJob::WriteDisk)
        code = jobs.writeFileToDisk ? jobs.writeFileToDisk(imager, command.fileName, command.verify, io)
                                    : notInThisBuild(io, "Writing disks");
    else
        code = jobs.readDiskToFile ? jobs.readDiskToFile(imager, command.fileName, io, command.options)
                                   : notInThisBuild(io, "Reading disks");
    imager.link().closePort();
    return code;
}

}  // namespace

ExitCode runMorvane(const std::vector<std::wstring>& args, DiskImager& imager, ConsoleIO& terminal,
                    const ConsoleJobTable& jobs) {
    const ConsoleCommand command = readCommandLine(args);
    // Every job talks through the console of the options: quiet output, scripted answers.
    OptionsConsole io(terminal, command.options);
    if (!command.options.quiet) printBanner(io);
    ExitCode code = ExitCode::Success;
    switch (command.job) {
        case ConsoleJob::Usage:
            printUsage(io, jobs);
            return ExitCode::Success;
        case ConsoleJob::NoJob:
            printUsage(io, jobs);
            return ExitCode::NoJob;
        case ConsoleJob::ListSettings: return listSettings(command, io, jobs);
        case ConsoleJob::ChangeSetting: return changeSetting(command, io, jobs);
        case ConsoleJob::Diagnostic: code = runDiagnostic(command, imager, io, jobs); break;
        case ConsoleJob::ReadDisk:
        case ConsoleJob::WriteDisk: code = transferDisk(command, imager, io, jobs); break;
        case ConsoleJob::Convert:
            code = jobs.convertImage ? jobs.convertImage(command, io) : notInThisBuild(io, "Converting images");
            break;
        case ConsoleJob::Batch: {
            const StoppableJob job(io);
            code = jobs.batchRip ? jobs.batchRip(command, imager, io) : notInThisBuild(io, "Batch reading");
            break;
        }
        case ConsoleJob::ImageInfo:
            code = jobs.showImageInfo ? jobs.showImageInfo(command, io) : notInThisBuild(io, "Listing an image's files");
            break;
        case ConsoleJob::BadOptions:
            io.print(command.problem + "\r\n");
            return ExitCode::NoJob;
    }
    io.print("\r\n\r\n");
    return code;
}

ExitCode runMorvane(const std::vector<std::wstring>& args, DiskImager& imager, ConsoleIO& io) {
    return runMorvane(args, imager, io, jobsOfThisBuild());
}

}  // namespace Tarvelin
