#pragma once
// The console's callback for writing an ADF file: it keeps no state of its own.
#include "console/ConsoleIO.h"
#include "imaging/DiskImager.h"

namespace Tarvelin {

// Prints "\nWriting Track <cylinder>, <side> side" per call; with verifyError it asks
// Retry/Skip/Abort and reads keys until one of them (any case) is pressed.
WriteCallback consoleWriteCallback(ConsoleIO& io);

}  // namespace Tarvelin
