#pragma once
// The console's callback for writing an image file: it keeps no state of its own.
#include "console/ConsoleIO.h"
#include "imaging/DiskImager.h"

namespace Tarvelin {

// The variants of the image kinds differ only in the first character of their two texts:
// ADF and SCP progress scrolls a line per track ("\n"), IPF progress overwrites one ("\r").
enum class WriteCallbackVariant { Adf, Scp, Ipf };

// Prints "Writing Track <cylinder>, <side> side" per call; with verifyError it asks
// Retry/Skip/Abort and reads keys until one of them (any case) is pressed.
WriteCallback consoleWriteCallback(ConsoleIO& io, WriteCallbackVariant variant = WriteCallbackVariant::Adf);

}  // namespace Tarvelin
