// Built as part of imagefile/: the codecs below it are in reach.
#include "codec/SectorMap.h"
#include "imagefile/ScpReader.h"

namespace Tarvelin {

bool arrowCheckImageFileSeesCodec(const SectorMap& map) { return map.trackCount() >= 0; }

}  // namespace Tarvelin
