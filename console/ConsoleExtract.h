#pragma once
// Saving an image's files into a folder from the console: on its own (--extract IMAGE DIR
// [--report R]) and after a read, a conversion or each disk of a batch.
#include <string>
#include <vector>

#include "codec/SectorMap.h"
#include "console/CommandLine.h"
#include "console/ConsoleIO.h"
#include "console/ExitCode.h"

namespace Tarvelin {

// Morvane --extract IMAGE DIR: no board.
ExitCode extractImage(const ConsoleCommand& command, ConsoleIO& io);

// The files of the image a job just wrote (imageName, with the job's sector map, null for a job
// that has none; or its bytes) into folder; what was saved is shown, and the exit code says how
// it went.
ExitCode saveImageFiles(const std::wstring& imageName, const SectorMap* map, const std::wstring& folder,
                        const ConsoleOptions& options, ConsoleIO& io);
ExitCode saveImageFiles(const std::vector<uint8_t>& image, const SectorMap& map, const std::wstring& imageName,
                        const std::wstring& folder, const ConsoleOptions& options, ConsoleIO& io);

// Before a job: whether its --extract folder can take the files; false having said why.
bool checkExtractFolder(const std::wstring& folder, ConsoleIO& io);

// The worse of two outcomes: a failure over errors accepted over success.
ExitCode worseOf(ExitCode a, ExitCode b);

}  // namespace Tarvelin
