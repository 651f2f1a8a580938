#pragma once
// The console's jobs, each rendering one DiskImager or link operation as text and keys.
#include <optional>
#include <string>
#include <vector>

#include "board/ArduinoLink.h"
#include "codec/SectorMap.h"
#include "console/CommandLine.h"
#include "console/ConsoleIO.h"
#include "console/ExitCode.h"
#include "imaging/DiskImager.h"

namespace Tarvelin {

// The whole program: banner, command line, one job. args[0] is the program path.
ExitCode runMorvane(const std::vector<std::wstring>& args, DiskImager& imager, ConsoleIO& io);

// Reading a disk into an ADF or SCP file; the link is open and the drive prepared.
// The options bring the retry limit, the sector map and report, and an earlier read to merge.
ExitCode readDiskToFile(DiskImager& imager, const std::wstring& fileName, ConsoleIO& io,
                        const ConsoleOptions& options = {});
// The same, handing back the sector map of an ADF read (an SCP read leaves it as it was).
ExitCode readDiskToFile(DiskImager& imager, const std::wstring& fileName, ConsoleIO& io, const ConsoleOptions& options,
                        SectorMap& map);
// Writing an image file to the disk.
// The options bring the scripted answers to the verify question.
ExitCode writeFileToDisk(DiskImager& imager, const std::wstring& fileName, bool verify, ConsoleIO& io,
                         const ConsoleOptions& options = {});
// Before the board is touched: an .adz file to write that is no sound gzip image ends the job
// here, with its line and exit code.
std::optional<ExitCode> refuseUnusableImage(const std::wstring& fileName, ConsoleIO& io);
// Board settings.
void showBoardSettings(ArduinoLink& link, ConsoleIO& io);
ExitCode setBoardSetting(const std::wstring& portName, const std::wstring& name, bool on, ConsoleIO& io);

// Opens link on portName for the settings modes: with CTS flow control, and firmware 1.9 or
// newer. On failure it has said why and the caller ends.
bool openSettingsLink(ArduinoLink& link, const std::wstring& portName, ConsoleIO& io);

// After a failed open of portName: a line saying the port opened but no board answered, when
// that was the trouble; else empty.
std::string noBoardLine(const ArduinoLink& link, const std::wstring& portName);

// Converting between an SCP and an ADF file, without a board.
ExitCode convertImage(const ConsoleCommand& command, ConsoleIO& io);

// The one line for a job that this build lacks ("\r<job> is not available in this build.").
ExitCode notInThisBuild(ConsoleIO& io, const std::string& job);

}  // namespace Tarvelin
