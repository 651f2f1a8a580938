// Built as part of the virtual board, which answers the PC without any of the core's code: the
// board link's header is out of reach, so this must not compile.
#include "sim/VirtualBoard.h"
#include "board/ArduinoLink.h"

namespace sim {

bool arrowCheckLinkIsClosed(const Tarvelin::ArduinoLink& link) { return !link.isOpen(); }

}  // namespace sim
