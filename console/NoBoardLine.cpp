// A port that opens but where nothing answers looks to the link like any port trouble ("An
// unknown error occured ..."), after 16 seconds; the user is told which of the two it was.
#include "base/WideText.h"
#include "console/ConsoleJobs.h"

namespace Tarvelin {

std::string noBoardLine(const ArduinoLink& link, const std::wstring& portName) {
    if (!link.noBoardAnswered()) return {};
    return "\n" + noBoardAnsweredText(toUtf8(portName));
}

}  // namespace Tarvelin
