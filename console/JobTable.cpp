#include "console/JobTable.h"

#include "console/ConsoleDiagnostics.h"
#include "console/ConsoleJobs.h"
#include "serial/SerialEnumeration.h"

namespace Tarvelin {

ConsoleJobTable jobsOfThisBuild() {
    ConsoleJobTable jobs;
    jobs.listPorts = [] { return listSerialPorts(); };
    jobs.openAndPrepareDrive = [](DiskImager& imager, const std::wstring& portName) {
        return imager.openAndPrepareDrive(portName);
    };
    jobs.readDiskToFile = readDiskToFile;
    jobs.runDiagnostics = runDiagnosticsOnConsole;
    jobs.showBoardSettings = showBoardSettings;
    jobs.setBoardSetting = setBoardSetting;
    jobs.writeFileToDisk = writeFileToDisk;
    return jobs;
}

}  // namespace Tarvelin
