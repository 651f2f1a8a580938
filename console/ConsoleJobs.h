#pragma once
// The console's jobs, each rendering one DiskImager or link operation as text and keys.
#include <string>
#include <vector>

#include "board/ArduinoLink.h"
#include "console/ConsoleIO.h"
#include "console/ExitCode.h"
#include "imaging/DiskImager.h"

namespace Tarvelin {

// The whole program: banner, command line, one job. args[0] is the program path.
ExitCode runMorvane(const std::vector<std::wstring>& args, DiskImager& imager, ConsoleIO& io);

// Reading a disk into an ADF (or, later, SCP) file; the link is open and the drive prepared.
ExitCode readDiskToFile(DiskImager& imager, const std::wstring& fileName, ConsoleIO& io);
// Writing an image file to the disk.
ExitCode writeFileToDisk(DiskImager& imager, const std::wstring& fileName, bool verify, ConsoleIO& io);
// Board settings.
void showBoardSettings(ArduinoLink& link, ConsoleIO& io);
ExitCode setBoardSetting(const std::wstring& portName, const std::wstring& name, bool on, ConsoleIO& io);

}  // namespace Tarvelin
