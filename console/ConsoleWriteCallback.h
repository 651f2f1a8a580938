#pragma once
// The console's callback for writing an image file. It keeps no state of its own, except, when
// the options answer the verify question, how often it was asked in a row for one track.
#include "console/ConsoleIO.h"
#include "console/ConsoleOptions.h"
#include "imaging/DiskImager.h"

namespace Tarvelin {

// The variants differ in how their lines start: an ADF write scrolls its progress and its
// question, an SCP write scrolls its progress only, an IPF write overwrites both.
enum class WriteCallbackVariant { Adf, Scp, Ipf };

// Prints "\nWriting Track <cylinder>, <side> side" per call ("\r..." for IPF); with verifyError
// it asks Retry/Skip/Abort and reads keys until one of them (any case) is pressed. With
// --retries or --on-error the options answer instead: Retry until at least that many rewrites
// of the track were made (each question follows a series of attempts), then --on-error's answer
// (Skip for ignore), or the user's when it has none.
WriteCallback consoleWriteCallback(ConsoleIO& io, WriteCallbackVariant variant = WriteCallbackVariant::Adf,
                                   const ConsoleOptions& options = {});

}  // namespace Tarvelin
