// A port that opens but where nothing answers looks to the link like any port trouble ("An
// unknown error occured ..."), after 16 seconds; the user is told which of the two it was.
#include "base/WideText.h"
#include "console/ConsoleJobs.h"

namespace Tarvelin {

std::string noBoardLine(const ArduinoLink& link, const std::wstring& portName) {
    if (link.lastResult() != LinkResult::PortError || !link.portOpenedLastTime()) return {};
    return "\nThe port " + toUtf8(portName) + " opened, but no board answered on it.";
}

}  // namespace Tarvelin
