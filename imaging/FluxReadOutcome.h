#pragma once
// How a read into a flux image ends, from the sectors its flux decodes to. The capture holds
// whatever the disk holds, so the flux alone cannot fail; the sectors tell whether the disk
// gave its data. A track side whose flux holds AmigaDOS sectors of its own, some of which do
// not decode good (a bad checksum, one never found), is damaged, and a read with a damaged
// side is partial. A side without a single AmigaDOS sector (copy protection, another format,
// an unformatted track) is no damage: its flux is all there is of it.
#include <vector>

#include "codec/SectorMap.h"
#include "imaging/DiskImager.h"

namespace Tarvelin {

// True for a side read whose flux holds AmigaDOS sectors, not all of them good.
bool fluxTrackDamaged(const TrackRecord& track, int sectorsPerTrack);

// The damaged sides of a decoded capture, by track number (cylinder * 2 + head).
std::vector<int> damagedFluxTracks(const SectorMap& decoded);

// The capture's own result, made partial when a side it captured is damaged. Every other
// result stays as it is.
ReadDiskResult fluxReadResult(ReadDiskResult capture, const SectorMap& decoded);

}  // namespace Tarvelin
