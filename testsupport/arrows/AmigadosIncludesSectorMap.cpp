// Built as part of amigados/: it reads image bytes and sees only base, so the codec layer's
// sector map is out of reach and this must not compile.
#include "amigados/AmigaVolume.h"
#include "codec/SectorMap.h"

namespace Tarvelin {

bool arrowCheckMapMatchesVolume(const SectorMap& map, const AmigaVolume& volume) {
    return size_t(map.trackCount() * map.sectorsPerTrack()) == volume.owners.size();
}

}  // namespace Tarvelin
