// Built as part of imagefile/: the image files are bytes in a file, read and written without a
// board, and see the codecs and base alone. The header the check names (MORVANE_ARROW_MISSING:
// one of the board, the transfers or the disk jobs) is out of reach, so this must not compile.
#include "imagefile/ScpReader.h"
#include MORVANE_ARROW_MISSING

namespace Tarvelin {

bool arrowCheckImageFileSeesAbove() { return true; }

}  // namespace Tarvelin
