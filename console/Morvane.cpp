// The console program: banner, command line, one job.
#include <array>
#include <string_view>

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

ExitCode notInThisBuild(ConsoleIO& io, const char* what) {
    io.print(std::string("\r") + what + " not available in this build.");
    return ExitCode::Failed;
}

ExitCode listSettings(const std::wstring& portName, ConsoleIO& io, const ConsoleJobTable& jobs) {
    io.print("Attempting to read settings from device on port: " + toUtf8(portName) + "\n\n");
    ArduinoLink link;
    if (link.openPort(portName, true) != LinkResult::Ok) {
        io.print("Unable to connect to device: \n");
        io.print(link.lastResultText());
        return ExitCode::Failed;
    }
    const FirmwareInfo& firmware = link.firmwareInfo();
    if (!firmwareHas(firmware, FirmwareGate::Eeprom)) {
        io.print("This feature requires firmware V1.9\n");
        return ExitCode::Failed;
    }
    if (!jobs.showBoardSettings) return notInThisBuild(io, "Board settings are");
    jobs.showBoardSettings(link, io);
    return ExitCode::Success;
}

// The usage line shows "SETTINGS SET <NAME> 0/1", so a SET word before the name is skipped.
ExitCode changeSetting(const std::vector<std::wstring>& args, ConsoleIO& io, const ConsoleJobTable& jobs) {
    size_t nameAt = (args.size() >= 6 && isModeWord(args[3], L"SET")) ? 4 : 3;
    if (!jobs.setBoardSetting) return notInThisBuild(io, "Board settings are");
    return jobs.setBoardSetting(settingsPortName(args[1]), args[nameAt], isModeWord(args[nameAt + 1], L"1"), io);
}

ExitCode runDiagnostic(const std::wstring& portName, DiskImager& imager, ConsoleIO& io, const ConsoleJobTable& jobs) {
    io.print("\rRunning diagnostics on COM port: " + toUtf8(portName) + "\n");
    ExitCode code = jobs.runDiagnostics ? jobs.runDiagnostics(imager, portName, io)
                                        : notInThisBuild(io, "The diagnostic is");
    imager.link().closePort();
    return code;
}

ExitCode transferDisk(const std::vector<std::wstring>& args, DiskImager& imager, ConsoleIO& io,
                      const ConsoleJobTable& jobs) {
    bool write = args.size() >= 4 && isModeWord(args[3], L"WRITE");
    bool verify = args.size() >= 5 && isModeWord(args[4], L"VERIFY");
    const std::wstring& portName = args[1];
    const std::wstring& fileName = args[2];
    if (!jobs.openAndPrepareDrive(imager, portName)) {
        io.print("\rError opening COM port: " + imager.link().lastResultText() + "  ");
        return ExitCode::Failed;
    }
    ExitCode code;
    if (write)
        code = jobs.writeFileToDisk ? jobs.writeFileToDisk(imager, fileName, verify, io)
                                    : notInThisBuild(io, "Writing disks is");
    else
        code = jobs.readDiskToFile ? jobs.readDiskToFile(imager, fileName, io) : notInThisBuild(io, "Reading disks is");
    imager.link().closePort();
    return code;
}

}  // namespace

ExitCode runMorvane(const std::vector<std::wstring>& args, DiskImager& imager, ConsoleIO& io,
                    const ConsoleJobTable& jobs) {
    printBanner(io);
    if (args.size() < 2) {
        printUsage(io, jobs);
        return ExitCode::Success;
    }
    if (args.size() == 2) {  // a port and no job
        printUsage(io, jobs);
        return ExitCode::NoJob;
    }
    if (isModeWord(args[2], L"SETTINGS")) {
        if (args.size() < 5) return listSettings(settingsPortName(args[1]), io, jobs);
        return changeSetting(args, io, jobs);
    }
    ExitCode code = isModeWord(args[2], L"DIAGNOSTIC") ? runDiagnostic(args[1], imager, io, jobs)
                                                      : transferDisk(args, imager, io, jobs);
    io.print("\r\n\r\n");
    return code;
}

ExitCode runMorvane(const std::vector<std::wstring>& args, DiskImager& imager, ConsoleIO& io) {
    return runMorvane(args, imager, io, jobsOfThisBuild());
}

}  // namespace Tarvelin
