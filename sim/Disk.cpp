/*
 * Builds blank and noisy disks, and edits a track's flux in place or as a turned copy. Both track
 * edits work alike: intervals are summed into positions round the revolution, the positions are
 * moved, dropped or added, then sorted and turned back into intervals. Moved and new positions lie
 * above 0 and up to the track length, so the index point counts as the end of the revolution.
 */
#include "sim/Disk.h"

#include <algorithm>
#include <random>

namespace sim {

Disk blankDisk(bool highDensity) {
    Disk d;
    d.highDensity = highDensity;
    return d;
}

Disk noiseDisk(bool highDensity, uint32_t seed) {
    Disk d;
    d.highDensity = highDensity;
    std::mt19937 rng(seed);
    std::uniform_int_distribution<uint32_t> spread(1000, 12000);
    for (Track& t : d.tracks) {
        uint64_t sum = 0;
        for (;;) {
            uint32_t v = spread(rng);
            // The interval that would reach or pass the index is dropped, so the flux sums to less
            // than lengthNs.
            if (sum + v >= t.lengthNs) break;
            t.flux.push_back(v);
            sum += v;
        }
    }
    return d;
}

Track turnedTrack(const Track& track, uint64_t shiftNs) {
    Track turned;
    turned.lengthNs = track.lengthNs;
    const uint64_t L = track.lengthNs;
    if (L == 0 || track.flux.empty()) {
        turned.flux = track.flux;
        return turned;
    }
    std::vector<uint64_t> positions;  // in (0, L]
    positions.reserve(track.flux.size());
    uint64_t p = 0;
    for (uint32_t v : track.flux) {
        p += v;
        const uint64_t at = (p + shiftNs) % L;
        positions.push_back(at == 0 ? L : at);
    }
    std::sort(positions.begin(), positions.end());
    uint64_t last = 0;
    for (uint64_t at : positions) {
        if (at == last) continue;
        turned.flux.push_back(uint32_t(at - last));
        last = at;
    }
    return turned;
}

void recordOnTrack(Track& track, uint64_t startNs, const std::vector<uint32_t>& flux, uint64_t durationNs) {
    const uint64_t L = track.lengthNs;
    if (L == 0) return;
    uint64_t written = 0;
    for (uint32_t v : flux) written += v;
    durationNs = std::max(durationNs, written);
    startNs %= L;

    std::vector<uint64_t> positions;  // in (0, L]
    positions.reserve(track.flux.size() + flux.size());
    if (durationNs < L) {
        uint64_t p = 0;
        for (uint32_t v : track.flux) {
            p += v;
            // Distance past the start of the write, going round the index. With L = 200, a start
            // of 190 and a duration of 30, an old transition at 5 is 15 past the start and goes;
            // one at 20 is 30 past it and stays.
            uint64_t sinceStart = (p % L + L - startNs) % L;
            if (sinceStart >= durationNs) positions.push_back(p);
        }
    }
    // What lies more than one revolution before the end of the write was overwritten by it.
    uint64_t keepFrom = durationNs > L ? durationNs - L : 0;
    uint64_t t = 0;
    for (uint32_t v : flux) {
        t += v;
        if (t <= keepFrom) continue;
        uint64_t p = (startNs + t) % L;
        positions.push_back(p == 0 ? L : p);
    }
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());

    track.flux.clear();
    uint64_t last = 0;
    for (uint64_t p : positions) {
        if (p == last) continue;
        track.flux.push_back(uint32_t(p - last));
        last = p;
    }
}

}  // namespace sim
