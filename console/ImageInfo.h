#pragma once
// Morvane --info IMAGE [--report FILE.json]: the files the image holds and, with the image's own
// report, which of them its bad or missing sectors hit.
#include "console/ConsoleIO.h"
#include "console/ExitCode.h"

namespace Tarvelin {

struct ConsoleCommand;

ExitCode showImageInfo(const ConsoleCommand& command, ConsoleIO& io);

}  // namespace Tarvelin
