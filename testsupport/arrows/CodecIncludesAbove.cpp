// Built as part of codec/: the track codecs are pure, taking bits and flux in and giving them
// out, and see base alone. The header the check names (MORVANE_ARROW_MISSING: one of the
// board, the transfers, the image files or the disk jobs) is out of reach, so this must not
// compile.
#include "codec/SectorCodec.h"
#include MORVANE_ARROW_MISSING

namespace Tarvelin {

bool arrowCheckCodecSeesAbove() { return true; }

}  // namespace Tarvelin
