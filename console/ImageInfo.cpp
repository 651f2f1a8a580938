#include "console/ImageInfo.h"

#include "base/WideText.h"
#include "console/CommandLine.h"
#include "imagefile/ImageFile.h"
#include "report/ReadReport.h"
#include "report/VolumeInfo.h"

namespace Tarvelin {

ExitCode showImageInfo(const ConsoleCommand& command, ConsoleIO& io) {
    SectorMap map;
    const std::wstring& report = command.options.reportFile;
    std::string reportSha;
    if (!report.empty() && !readReportMap(report, map, &reportSha)) {
        io.error("The report cannot be read: " + toUtf8(report) + "\n");
        return ExitCode::Failed;
    }
    // As for a merge, a report is believed only of the very image it was written for: of any
    // other its good sectors would hide damage. An image that cannot be had is named below, with
    // its reason.
    const std::string imageSha = report.empty() ? std::string() : imageSha256Hex(command.inputName);
    if (!imageSha.empty() && imageSha != reportSha) {
        io.error("The report " + toUtf8(report) + " is not of the image " + toUtf8(command.inputName) +
                 (reportSha.empty() ? ": it gives no SHA-256 of its image.\n" : ": the image's SHA-256 differs.\n"));
        return ExitCode::Failed;
    }
    VolumeLook look;
    std::string why;
    if (!lookAtImage(command.inputName, report.empty() ? nullptr : &map, look, why)) {
        io.error(why + "\n");
        return ExitCode::Failed;
    }
    io.print(volumeInfoText(look));
    return look.anythingWrong() ? ExitCode::AcceptedErrors : ExitCode::Success;
}

}  // namespace Tarvelin
