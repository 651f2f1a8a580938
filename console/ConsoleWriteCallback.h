#pragma once
// The console's callback for writing an image file: it keeps no state of its own.
#include "console/ConsoleIO.h"
#include "imaging/DiskImager.h"

namespace Tarvelin {

// The variants differ in how their lines start: an ADF write scrolls its progress and its
// question, an SCP write scrolls its progress only, an IPF write overwrites both.
enum class WriteCallbackVariant { Adf, Scp, Ipf };

// Prints "\nWriting Track <cylinder>, <side> side" per call ("\r..." for IPF); with verifyError
// it asks Retry/Skip/Abort and reads keys until one of them (any case) is pressed.
WriteCallback consoleWriteCallback(ConsoleIO& io, WriteCallbackVariant variant = WriteCallbackVariant::Adf);

}  // namespace Tarvelin
