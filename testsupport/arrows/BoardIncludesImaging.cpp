// Built as part of board/: the imaging layer above it is out of reach, so this must not compile.
#include "board/ArduinoLink.h"
#include "imaging/DiskImager.h"

namespace Tarvelin {

bool arrowCheckImagerLinkIsClosed(DiskImager& imager) { return !imager.link().isOpen(); }

}  // namespace Tarvelin
