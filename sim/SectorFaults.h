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

// The track as a write leaves it under the stored faults of this track (Byte and Sector kinds;
// the Track kind keeps the write from being recorded at all). writesSoFar: recorded writes of
// this track before this one. Returns the track unchanged when nothing applies.
Track applyStoredFaults(const Track& track, uint32_t cellNs, const std::vector<StoredFault>& faults,
                        uint64_t writesSoFar);

// True when a stored fault of the Track kind keeps this write (or erase) from the track.
bool storedFaultKeepsTrack(const std::vector<StoredFault>& faults, int trackNumber, uint64_t writesSoFar);

}  // namespace sim
