#include "console/JobTable.h"

#include "console/ConsoleJobs.h"
#include "serial/SerialEnumeration.h"

namespace Tarvelin {

ConsoleJobTable jobsOfThisBuild() {
    ConsoleJobTable jobs;
    jobs.listPorts = [] { return listSerialPorts(); };
    // Until the drive preparation is built, preparing means opening the link.
    jobs.openAndPrepareDrive = [](DiskImager& imager, const std::wstring& portName) {
        return imager.link().openPort(portName, true) == LinkResult::Ok;
    };
    jobs.writeFileToDisk = writeFileToDisk;
    jobs.showBoardSettings = showBoardSettings;
    jobs.setBoardSetting = setBoardSetting;
    return jobs;
}

}  // namespace Tarvelin
