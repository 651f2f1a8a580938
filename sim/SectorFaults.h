#pragma once
// Damage done to single AmigaDOS sectors as their track is read: the flux handed to the wire is
// a copy of the track with data bits flipped (bad, flaky, weak) or the sync marks wiped (missing).
#include <cstdint>
#include <random>
#include <vector>

#include "sim/BoardConfig.h"
#include "sim/Disk.h"

namespace sim {

// faults: those of this track only. readsSoFar: reads of this track before this one. stream:
// the flux goes to the PC as a flux stream, not as the board's own MFM read.
// Returns the track unchanged when nothing applies.
Track applySectorFaults(const Track& track, uint32_t cellNs, const std::vector<SectorFault>& faults,
                        uint64_t readsSoFar, bool stream, std::mt19937& rng);

}  // namespace sim
