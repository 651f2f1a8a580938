#pragma once
// The jobs the console dispatch hands over to, one entry per command line form. Each entry is
// filled by the build that has the job; an empty entry makes the dispatch say that this build
// cannot do it. Tests fill the table with fakes to watch the dispatch alone.
#include <functional>
#include <string>
#include <vector>

#include "board/ArduinoLink.h"
#include "console/CommandLine.h"
#include "console/ConsoleIO.h"
#include "console/ExitCode.h"
#include "imaging/DiskImager.h"

namespace Tarvelin {

struct ConsoleJobTable {
    // Morvane: the usage text ends with these port names.
    std::function<std::vector<std::wstring>()> listPorts;
    // Morvane PORT FILE ...: opens the program-wide link and readies the drive before a read or
    // a write; false with the link's lastResult set. connected is called once the board answers,
    // before the motor goes on.
    std::function<bool(DiskImager&, const std::wstring& portName, const std::function<void()>& connected)>
        openAndPrepareDrive;
    // Morvane PORT FILE [READ]
    std::function<ExitCode(DiskImager&, const std::wstring& fileName, ConsoleIO&, const ConsoleOptions&)>
        readDiskToFile;
    // Morvane PORT FILE WRITE [VERIFY]
    std::function<ExitCode(DiskImager&, const std::wstring& fileName, bool verify, ConsoleIO&, const ConsoleOptions&)>
        writeFileToDisk;
    // Morvane PORT DIAGNOSTIC: opens the port itself; the dispatch closes the program-wide link
    // afterwards.
    std::function<ExitCode(DiskImager&, const std::wstring& portName, ConsoleIO&)> runDiagnostics;
    // Morvane PORT SETTINGS: given the link the dispatch opened.
    std::function<void(ArduinoLink&, ConsoleIO&)> showBoardSettings;
    // Morvane PORT SETTINGS [SET] NAME 0/1: opens a link of its own.
    std::function<ExitCode(const std::wstring& portName, const std::wstring& name, bool on, ConsoleIO&)>
        setBoardSetting;
    // Morvane --convert IN OUT: no board.
    std::function<ExitCode(const ConsoleCommand&, ConsoleIO&)> convertImage;
    // Morvane --info IMAGE: no board.
    std::function<ExitCode(const ConsoleCommand&, ConsoleIO&)> showImageInfo;
    // Morvane --extract IMAGE DIR: no board.
    std::function<ExitCode(const ConsoleCommand&, ConsoleIO&)> extractImage;
    // Morvane PORT --batch FOLDER: one disk after another; opens the program-wide link itself.
    std::function<ExitCode(const ConsoleCommand&, DiskImager&, ConsoleIO&)> batchRip;
};

// The jobs of this build.
ConsoleJobTable jobsOfThisBuild();

// The dispatch over a given table; runMorvane uses jobsOfThisBuild().
ExitCode runMorvane(const std::vector<std::wstring>& args, DiskImager& imager, ConsoleIO& io,
                    const ConsoleJobTable& jobs);

}  // namespace Tarvelin
