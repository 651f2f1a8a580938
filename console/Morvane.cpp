// The console program: banner, command line, one job.
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "base/MorvaneBuildSettings.h"
#include "console/CommandLine.h"
#include "console/ConsoleExtract.h"
#include "console/ConsoleJobs.h"
#include "console/ConsoleRead.h"
#include "console/JobFiles.h"
#include "console/JobTable.h"
#include "report/OutputFiles.h"
#include "console/ReadExtras.h"
#include "base/WideText.h"

namespace Tarvelin {
namespace {

// The usage text as documented, with the name the program was run by in each form.
constexpr std::array<std::string_view, 18> UsageLines = {
    "Usage:\r\n\n",
    "To read a disk to an ADF file:\r\n",
    "@ <COMPORT> OutputFilename.ADF [READ]\r\n\r\n",
    "To read a disk to an SCP file:\r\n",
    "@ <COMPORT> OutputFilename.SCP [READ]\r\n\r\n",
    "To write an ADF file to disk:\r\n",
    "@ <COMPORT> InputFilename.ADF WRITE [VERIFY]\r\n\r\n",
    "To write an SCP file to disk:\r\n",
    "@ <COMPORT> InputFilename.SCP WRITE\r\n\r\n",
    "To write an IPF file to disk:\r\n",
    "@ <COMPORT> InputFilename.IPF WRITE\r\n\r\n",
    "To start interface diagnostics:\r\n",
    "@ <COMPORT> DIAGNOSTIC\r\n\r\n",
    "To see the current EEPROM Ssettings:\r\n",
    "@ <COMPORT> SETTINGS\r\n\r\n",
    "To set the status of one of the see EEPROM settings:\r\n",
    "@ <COMPORT> SETTINGS SET <NAME> 0/1\r\n\r\n",
    "Detected Serial Devices:\r\n",
};

// "@" stands for the program's name.
std::string withProgramName(std::string_view line, const std::string& programName) {
    // The view points at constant text, so the line is copied before the name goes in. Only an "@"
    // in first place is replaced; one further along the line stays as it is.
    std::string text(line);
    if (!text.empty() && text[0] == '@') text.replace(0, 1, programName);
    return text;
}

// The size must match the number of entries: a larger one would leave empty views at the end, each
// printed as a line of two blanks without a line end, and a smaller one does not compile.
constexpr std::array<std::string_view, 16> HelpForms = {
    "@ PORT FILE.adf [READ]            read the disk into an ADF file (FILE.adz: gzip-compressed)\n",
    "@ PORT FILE.scp [READ]            read the disk into an SCP flux file\n",
    "@ PORT FILE.adf WRITE [VERIFY]    write an ADF or ADZ file to the disk, with read-back when VERIFY\n",
    "@ PORT FILE.scp WRITE [VERIFY]    write an SCP file to the disk as flux\n",
    "@ PORT FILE.ipf WRITE [VERIFY]    write an IPF file to the disk (needs the CAPS image library)\n",
    "@ PORT DIAGNOSTIC                 guided test of adapter, board, cable, drive and disk\n",
    "@ PORT SETTINGS                   list the board's EEPROM settings\n",
    "@ PORT SETTINGS [SET] NAME 0/1    switch one setting off or on\n",
    "@ --convert IN OUT                convert between SCP, ADF and ADZ images, no board needed\n",
    "@ --info FILE.adf [--report R]    the image's files and which of them bad or missing sectors hit\n",
    "@ --extract FILE.adf DIR          save the image's files into DIR, damaged ones marked, lost ones found\n",
    "@ PORT --batch FOLDER             read one disk after another, each image named after its volume\n",
    "@                                 the usage text and the serial devices found\n",
    "@ --help | -h                     this text\n",
    "@ --version                       the program's name and version\n",
    "\n",
};

void printHelp(ConsoleIO& io, const std::string& programName) {
    io.print("Usage:\n");
    // Each form is indented by two blanks, except the lone line end that closes the list, which
    // would otherwise become a line of trailing blanks.
    for (std::string_view form : HelpForms) io.print(form == "\n" ? "\n" : "  " + withProgramName(form, programName));
    io.print("The words READ, WRITE, VERIFY, DIAGNOSTIC, SETTINGS and SET may be in any case; only these forms\n"
             "run a job. No two files of a job may be one file.\n"
             "PORT is a device (/dev/ttyUSB0, ttyUSB0) or FTDI:SERIAL for an FTDI adapter by its serial number.\n\n"
             "Options, anywhere on the line (\"--\" ends them, so a file may be named \"-q.adf\"):\n");
    io.print(optionsHelp());
    io.print("\nExit codes: 0 success, 1 failure or abort, 2 a command line that names no job, an option\n"
             "that is wrong or does not fit it, or two files of the job that are one, 3 completed with errors\n"
             "the user accepted.\n");
}

void printBanner(ConsoleIO& io) {
    io.print(std::string("Morvane ") + build::VersionText + ", Copyright (C) " + build::RightsHolder + "\r\n");
    io.print(std::string("Source code and documentation: ") + build::WebSite + "\r\n");
    io.print("\r\n\r\n");
}

// The last of UsageLines is the heading of the device list, so the port names must follow the loop
// directly. Without a listPorts entry, or with no port found, the heading stands alone.
void printUsage(ConsoleIO& io, const ConsoleJobTable& jobs, const std::string& programName) {
    for (std::string_view line : UsageLines) io.print(withProgramName(line, programName));
    if (jobs.listPorts)
        for (const std::wstring& port : jobs.listPorts()) io.print("    " + toUtf8(port) + "\n");
    io.print("\r\n");
}

ExitCode listSettings(const ConsoleCommand& command, ConsoleIO& io, const ConsoleJobTable& jobs) {
    io.print("Attempting to read settings from device on port: " + toUtf8(command.portName) + "\n\n");
    // A link of its own, not the imager's: it lives only for this function, and the program-wide
    // link is not touched.
    ArduinoLink link;
    if (!openSettingsLink(link, command.portName, io)) return ExitCode::Failed;
    if (!jobs.showBoardSettings) return notInThisBuild(io, "Listing board settings");
    jobs.showBoardSettings(link, io);
    return ExitCode::Success;
}

ExitCode changeSetting(const ConsoleCommand& command, ConsoleIO& io, const ConsoleJobTable& jobs) {
    // No port is opened here, because the job takes the port's name and not a link. A build
    // without the job therefore answers before any board is involved.
    if (!jobs.setBoardSetting) return notInThisBuild(io, "Changing board settings");
    return jobs.setBoardSetting(command.portName, command.settingName, command.settingOn, io);
}

ExitCode runDiagnostic(const ConsoleCommand& command, DiskImager& imager, ConsoleIO& io,
                       const ConsoleJobTable& jobs) {
    io.print("\rRunning diagnostics on COM port: " + toUtf8(command.portName) + "\n");
    // The guard lives until the function returns, so it still stands while the port is being
    // closed below.
    const StoppableJob job(io);
    const ExitCode code = jobs.runDiagnostics ? jobs.runDiagnostics(imager, command.portName, io)
                                              : notInThisBuild(io, "The diagnostic");
    // Runs whichever way the code came about, also when the build has no diagnostic. The code is
    // held in a variable so that it can be returned after the closing.
    imager.link().closePort();
    return code;
}

// Every file the job will write, and the earlier read of a merge, are looked at before the
// board is touched: a name that cannot be written must not cost a whole read first.
std::optional<ExitCode> checkBeforeTheJob(const ConsoleCommand& command, ConsoleIO& io) {
    // The checks run one after another and the first that fails ends the job with its own message
    // and code: NoJob for a merge that cannot be used, Failed for an output that cannot be
    // written.
    const ConsoleOptions& options = command.options;
    if (!options.mergeFile.empty()) {
        // What is loaded here is dropped at the end of the block; only whether it loads matters.
        // ReadExtras::prepare loads it again for the read itself, and compares its density and
        // cylinders with the disk's, which are not known yet at this point.
        EarlierRead earlier;
        std::string problem;
        if (!loadEarlierRead(options, earlier, problem)) {
            io.error(problem + "\r\n");
            return ExitCode::NoJob;
        }
    }
    if (command.job == ConsoleJob::WriteDisk)
        if (const std::optional<ExitCode> end = refuseUnusableImage(command.fileName, io)) return end;
    std::string reason;
    // Only for a read is fileName tested as an output here; for a write it is the image to be
    // read.
    if (command.job == ConsoleJob::ReadDisk && !canWriteFile(command.fileName, reason)) {
        io.error(finalReadLine("\rError creating file."));
        io.error("\n" + toUtf8(command.fileName) + ": " + reason);
        return ExitCode::Failed;
    }
    // The names are references into the command's options, which outlive this array. A further
    // output of the same kind needs only a line here.
    const struct {
        const std::wstring& name;
        const char* what;
    } extras[] = {{options.reportFile, "The report cannot be written: "},
                  {options.mapFile, "The sector map picture cannot be written: "}};
    for (const auto& extra : extras) {
        // An empty name means that the option was not given, so there is nothing to test. The test
        // of the name fills reason for the message below.
        if (extra.name.empty() || canWriteFile(extra.name, reason)) continue;
        io.error(extra.what + toUtf8(extra.name) + "\n" + toUtf8(extra.name) + ": " + reason + "\r\n");
        return ExitCode::Failed;
    }
    if (!options.extractFolder.empty() && !checkExtractFolder(options.extractFolder, io)) return ExitCode::Failed;
    // No value means that nothing stands in the way and the caller goes on with the job.
    return std::nullopt;
}

// Reading and writing share the opening of the program-wide link and its closing, which also
// switches the motor off.
ExitCode transferDisk(const ConsoleCommand& command, DiskImager& imager, ConsoleIO& io, const ConsoleJobTable& jobs) {
    // Comes before the guard and the opening of the port, so a job refused here leaves the board
    // alone and has nothing to close.
    if (const std::optional<ExitCode> end = checkBeforeTheJob(command, io)) return *end;
    const StoppableJob job(io);
    io.setConnecting(true);
    // The callback ends the connecting state as soon as the board answers, which is before the
    // motor goes on, so the rest of the preparation no longer counts as connecting.
    const bool opened = jobs.openAndPrepareDrive(imager, command.portName, [&io] { io.setConnecting(false); });
    // Needed as well as the callback: when the port does not open or no board answers, the
    // callback may never be called, and the console would stay in the connecting state.
    io.setConnecting(false);
    if (!opened) {
        io.error("\rError opening COM port: " + imager.link().lastResultText() + "  ");
        // Adds a line only when the port opened but no board answered; for other trouble the text
        // is empty and the link's message stands alone.
        io.error(noBoardLine(imager.link(), command.portName));
        return ExitCode::Failed;
    }
    // Left without a value because both branches below set it. Only ReadDisk and WriteDisk lead
    // here, so whatever is not a write is a read.
    ExitCode code;
    if (command.job == ConsoleJob::WriteDisk)
        code = jobs.writeFileToDisk ? jobs.writeFileToDisk(imager, command.fileName, command.verify, io, command.options)
                                    : notInThisBuild(io, "Writing disks");
    else
        code = jobs.readDiskToFile ? jobs.readDiskToFile(imager, command.fileName, io, command.options)
                                   : notInThisBuild(io, "Reading disks");
    // Reached after a failed or aborted transfer too, as those come back as an exit code. The code
    // is already settled, so the closing does not change it.
    imager.link().closePort();
    return code;
}

}  // namespace

// Parses the arguments once, wraps the terminal in the console of the options, and hands both to
// the one job named. Help and version are answered first, then come the banner and the check for
// clashing files, and only then the switch that may open a port.
ExitCode runMorvane(const std::vector<std::wstring>& args, DiskImager& imager, ConsoleIO& terminal,
                    const ConsoleJobTable& jobs) {
    const ConsoleCommand command = readCommandLine(args);
    // Every job talks through the console of the options: quiet output, scripted answers.
    OptionsConsole io(terminal, command.options);
    // The two texts a script asks for on their own: nothing before or after them.
    if (command.job == ConsoleJob::Help) {
        printHelp(io, command.programName);
        return ExitCode::Success;
    }
    if (command.job == ConsoleJob::Version) {
        io.print(std::string("Morvane ") + build::VersionText + "\n");
        return ExitCode::Success;
    }
    // Comes after the two texts above, so their output starts with their own first line.
    if (!command.options.quiet) printBanner(io);
    // Before anything is opened: no file the job writes may be one it reads or another it writes.
    if (const std::optional<std::string> clash = fileClashLine(command)) {
        // A command line with wrong options has no files in the plan of filesOfJob, so it gets
        // past this check and has its problem named in the switch.
        io.error(*clash + "\r\n");
        return ExitCode::NoJob;
    }
    ExitCode code = ExitCode::Success;
    // Cases that return end the output as it is; those that break go on to the closing blank lines
    // and give back code.
    switch (command.job) {
        case ConsoleJob::Usage:
            printUsage(io, jobs, command.programName);
            return ExitCode::Success;
        // The same text as for Usage, but exit code 2 instead of 0, so a script notices that
        // nothing was run.
        case ConsoleJob::NoJob:
            printUsage(io, jobs, command.programName);
            return ExitCode::NoJob;
        // Both have returned before the switch, so these labels do nothing here.
        case ConsoleJob::Help:
        case ConsoleJob::Version: break;
        case ConsoleJob::ListSettings: return listSettings(command, io, jobs);
        case ConsoleJob::ChangeSetting: return changeSetting(command, io, jobs);
        case ConsoleJob::Diagnostic: code = runDiagnostic(command, imager, io, jobs); break;
        case ConsoleJob::ReadDisk:
        case ConsoleJob::WriteDisk: code = transferDisk(command, imager, io, jobs); break;
        case ConsoleJob::Convert:
            // The tests for the disk's image do not apply to a conversion; of the checks, those
            // for the merge, the report, the map picture and the folder for saved files remain.
            if (const std::optional<ExitCode> end = checkBeforeTheJob(command, io)) return *end;
            code = jobs.convertImage ? jobs.convertImage(command, io) : notInThisBuild(io, "Converting images");
            break;
        // The braces are needed: without them the later case labels would jump past the guard's
        // initialisation, which does not compile. They also end the guard as soon as the batch is
        // over.
        case ConsoleJob::Batch: {
            const StoppableJob job(io);
            code = jobs.batchRip ? jobs.batchRip(command, imager, io) : notInThisBuild(io, "Batch reading");
            break;
        }
        case ConsoleJob::Extract:
            code = jobs.extractImage ? jobs.extractImage(command, io) : notInThisBuild(io, "Saving an image's files");
            break;
        case ConsoleJob::ImageInfo:
            code = jobs.showImageInfo ? jobs.showImageInfo(command, io) : notInThisBuild(io, "Listing an image's files");
            break;
        case ConsoleJob::BadOptions:
            // The problem was found while the command line was read, and is told only here, after
            // the banner.
            io.error(command.problem + "\r\n");
            return ExitCode::NoJob;
    }
    io.print("\r\n\r\n");
    return code;
}

ExitCode runMorvane(const std::vector<std::wstring>& args, DiskImager& imager, ConsoleIO& io) {
    // The temporary table lives until the call returns, so the jobs can be passed on by reference.
    return runMorvane(args, imager, io, jobsOfThisBuild());
}

}  // namespace Tarvelin
