#pragma once
// What became of every sector of a disk image: read good, kept with a bad data checksum,
// never found (zero-filled), or not reached at all. Filled by the ADF reader and the flux
// conversion, shown by the front ends, and read back when a second read merges with a first.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/TrackGeometry.h"

namespace Tarvelin {

enum class SectorState : uint8_t {
    NotRead,      // the job ended before the track
    Good,         // data checksum correct
    BadChecksum,  // kept with the data as decoded
    Missing,      // never found: zeros in the image
};

// How a sector's data was had, for the report.
enum class SectorOrigin : uint8_t {
    None,         // not good, or not recorded
    Clean,        // the first read or decoding gave it
    Retried,      // a later read, revolution or clock setting gave it
    Voted,        // a bitwise vote over bad copies gave a sector that passes every check
    Disagreeing,  // good copies with different data were found; the one most copies hold is kept
    Flux,         // decoded from a flux capture after the track's reads failed
};

struct SectorTotals {
    int good = 0;
    int bad = 0;
    int missing = 0;
    int notRead = 0;
};

struct TrackRecord {
    bool done = false;  // the track's sectors reached the image
    int retries = 0;    // reads of the track after the first
    std::array<SectorState, MaxSectorsPerTrack> sectors{};
    std::array<SectorOrigin, MaxSectorsPerTrack> origins{};

    SectorTotals totals(int sectorsPerTrack) const;
};

class SectorMap {
public:
    SectorMap() = default;
    SectorMap(bool hd, int cylinders);

    bool hd() const { return hd_; }
    int cylinders() const { return cylinders_; }
    int sectorsPerTrack() const { return geometryFor(hd_).sectorsPerTrack; }
    int trackCount() const { return int(tracks_.size()); }

    // Track t = cylinder * 2 + head, head 0 the lower side.
    TrackRecord& track(int t) { return tracks_[size_t(t)]; }
    const TrackRecord& track(int t) const { return tracks_[size_t(t)]; }
    SectorState state(int cylinder, int head, int sector) const {
        return tracks_[size_t(cylinder * 2 + head)].sectors[size_t(sector)];
    }

    SectorTotals totals() const;

private:
    bool hd_ = false;
    int cylinders_ = 0;
    std::vector<TrackRecord> tracks_;
};

// The sectors that are bad, missing or not read, by their number in the image (the AmigaDOS
// block number).
std::vector<uint32_t> sectorsNotGood(const SectorMap& map);

// Puts the bad-sector filler into every sector of adf (the map's image) that the map has missing.
void fillMissingSectors(std::span<uint8_t> adf, const SectorMap& map);

}  // namespace Tarvelin
