// Built as part of board/: the serial layer below it is in reach.
#include "board/ArduinoLink.h"
#include "serial/SerialIO.h"

namespace Tarvelin {

bool arrowCheckLinkIsClosed(const ArduinoLink& link) { return !link.isOpen(); }

}  // namespace Tarvelin
