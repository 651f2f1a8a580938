#pragma once
// The disk in the drive: for every track side one revolution of flux transitions.
//
//   Track::flux[0]   ns from the index pulse to the first transition
//   Track::flux[i]   ns from transition i-1 to transition i
//   Track::lengthNs  one revolution as recorded (the time after the last transition runs on
//                    to the next index and then into flux[0])
// Track number = cylinder * 2 + head, head 0 the lower side; 84 cylinders.
#include <array>
#include <cstdint>
#include <vector>

namespace sim {

constexpr int Cylinders = 84;
constexpr int TrackCount = Cylinders * 2;
constexpr uint32_t NominalRevolutionNs = 200'000'000;  // 300 RPM

struct Track {
    std::vector<uint32_t> flux;
    uint32_t lengthNs = NominalRevolutionNs;
};

struct Disk {
    std::array<Track, TrackCount> tracks;
    bool highDensity = false;  // the media: what the drive's density sensor reports
};

Disk blankDisk(bool highDensity);
// Unformatted, magnetised at random: intervals spread from 1 to 12 us.
Disk noiseDisk(bool highDensity, uint32_t seed);

// The track as a drive that wrote it from another place would leave it: every transition
// moved shiftNs later round the track, so what lay at the index now lies shiftNs after it.
// An Amiga writes a track in one go from wherever the head is, so on most of its tracks the
// gap is not at the index and a sector runs across it.
Track turnedTrack(const Track& track, uint64_t shiftNs);

// Records flux written from position startNs (track time, measured from the index) onwards:
// the old transitions under the written stretch go, the rest of the track keeps its flux.
// A write longer than a revolution wraps round and overwrites its own beginning.
// durationNs is the whole time the write gate was open (at least the sum of flux).
void recordOnTrack(Track& track, uint64_t startNs, const std::vector<uint32_t>& flux, uint64_t durationNs);

}  // namespace sim
