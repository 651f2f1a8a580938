#pragma once
// Synthetic MFM tracks for the sector codec tests and benchmarks.
#include <cstdint>
#include <random>
#include <vector>

#include "codec/SectorCodec.h"
#include "transfer/TrackRead.h"

namespace Tarvelin::testing {

inline std::vector<uint8_t> patternData(int seed) {
    std::vector<uint8_t> data(SectorDataBytes);
    std::mt19937 random(uint32_t(seed) * 2654435761u + 1);
    for (auto& b : data) b = uint8_t(random());
    return data;
}

inline std::vector<uint8_t> encodedSector(int cylinder, DiskSurface side, bool hd, int number,
                                          const std::vector<uint8_t>& data, uint8_t previousByte = 0xAA) {
    std::vector<uint8_t> out(MfmSectorBytes);
    encodeSector(cylinder, side, hd, number, data, out, previousByte);
    return out;
}

// Writes bytes into the track from stream bit bitOffset on, wrapping around its end.
inline void placeBits(std::vector<uint8_t>& track, size_t bitOffset, const std::vector<uint8_t>& bytes) {
    const size_t trackBits = track.size() * 8;
    for (size_t k = 0; k < bytes.size() * 8; ++k) {
        size_t bit = (bitOffset + k) % trackBits;
        uint8_t mask = uint8_t(0x80u >> (bit % 8));
        if ((bytes[k / 8] >> (7 - k % 8)) & 1)
            track[bit / 8] |= mask;
        else
            track[bit / 8] &= uint8_t(~mask);
    }
}

// A whole track as a drive would hold it: gap bytes (0xAA), then every sector in order.
inline std::vector<uint8_t> cleanTrack(int cylinder, DiskSurface side, bool hd, size_t startBit = 800 * 8 + 3,
                                       int dataSeed = 0) {
    const int sectors = hd ? HdSectorsPerTrack : DdSectorsPerTrack;
    std::vector<uint8_t> track(hd ? HdTrackBytes : DdTrackBytes, 0xAA);
    uint8_t previous = 0xAA;
    for (int n = 0; n < sectors; ++n) {
        std::vector<uint8_t> sector(MfmSectorBytes);
        auto data = patternData(dataSeed + cylinder * 100 + headOf(side) * 50 + n);
        encodeSector(cylinder, side, hd, n, data, sector, previous);
        placeBits(track, startBit + size_t(n) * MfmSectorBytes * 8, sector);
    }
    return track;
}

}  // namespace Tarvelin::testing
