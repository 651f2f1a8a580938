/*
 * Fills the job table with the real functions, so the dispatch reaches each job only through its
 * entry, and gives the shared answer for an entry that is empty.
 */
#include "console/JobTable.h"

#include "console/ConsoleBatch.h"
#include "console/ConsoleDiagnostics.h"
#include "console/ConsoleExtract.h"
#include "console/ConsoleJobs.h"
#include "console/ImageInfo.h"
#include "serial/SerialEnumeration.h"

namespace Tarvelin {

ConsoleJobTable jobsOfThisBuild() {
    // The entries must keep the order in which ConsoleJobTable declares its fields, or this does
    // not compile. A field left out stays an empty function, which converts to false.
    return {
        .listPorts = [] { return listSerialPorts(); },
        .openAndPrepareDrive = [](DiskImager& imager, const std::wstring& portName,
                                  const std::function<void()>& connected) {
            return imager.openAndPrepareDrive(portName, connected);
        },
        .readDiskToFile = [](DiskImager& imager, const std::wstring& fileName, ConsoleIO& io,
                             const ConsoleOptions& options) { return readDiskToFile(imager, fileName, io, options); },
        .writeFileToDisk = writeFileToDisk,
        .runDiagnostics = runDiagnosticsOnConsole,
        .showBoardSettings = showBoardSettings,
        .setBoardSetting = setBoardSetting,
        .convertImage = convertImage,
        .showImageInfo = showImageInfo,
        .extractImage = extractImage,
        .batchRip = batchRip,
    };
}

// Gives back Failed, so a caller can use it in place of the missing job's exit code.
ExitCode notInThisBuild(ConsoleIO& io, const std::string& job) {
    io.print("\r" + job + " is not available in this build.");
    return ExitCode::Failed;
}

}  // namespace Tarvelin
