#pragma once
// The files and folders each command line names, gathered into one plan before anything is
// opened, so that no output lands on an input or on another output.
#include <optional>
#include <string>

#include "base/FilePlan.h"
#include "console/CommandLine.h"

namespace Tarvelin {

// Every file the job of this command reads or writes, and every folder it fills.
FilePlan filesOfJob(const ConsoleCommand& command);

// The one line for the first two of them that are one file; none when each is a file of its own.
std::optional<std::string> fileClashLine(const ConsoleCommand& command);

}  // namespace Tarvelin
