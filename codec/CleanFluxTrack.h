#pragma once
// An AmigaDOS track encoded afresh from the sectors a flux image holds for it, laid where the
// image lays them: the sectors in the image's order from the one after its gap, with gap on
// both ends, so that the write's splice falls in the gap as the image's did.
//
//   image:    | S9 S10 | gap | S0 S1 ... S8 |        (from the index)
//   written:  head gap | S0 S1 ... S10 | tail gap    (from the middle of the image's gap)
//
// For a worn capture: its flux copies the wear (a transition that lies far from its cell can
// come out on the other side of it on the new disk), where freshly encoded sectors read as
// well as the disk allows.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/DiskSurface.h"
#include "codec/TrackGap.h"

namespace Tarvelin {

struct CleanFluxTrack {
    std::vector<uint32_t> intervals;  // 2 us cells, in writing order
    size_t headGap = 0, tailGap = 0;  // intervals of gap at either end
    uint64_t startNs = 0;             // where the written track starts, in the image's time
};

// Empty unless the decoder found every sector of the track good and each is placed.
std::optional<CleanFluxTrack> cleanFluxTrack(const FluxSectors& image, const TrackGap& gap, int cylinder,
                                             DiskSurface side);

}  // namespace Tarvelin
