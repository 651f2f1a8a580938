#pragma once
// The console's diagnostic mode.
#include <string>

#include "console/ConsoleIO.h"
#include "console/ExitCode.h"
#include "imaging/DiskImager.h"

namespace Tarvelin {

// Runs the hardware diagnostic on the program-wide link, which it opens on portName and leaves
// open; its lines go to the console and its questions are answered with single keys.
// Success only when every step passed.
ExitCode runDiagnosticsOnConsole(DiskImager& imager, const std::wstring& portName, ConsoleIO& io);

}  // namespace Tarvelin
