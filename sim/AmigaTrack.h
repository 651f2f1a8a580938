#pragma once
// AmigaDOS tracks as the drive records them, built from sector data.
//
// One sector, 1088 MFM bytes (bit 7 first):
//    0  preamble   AA AA AA AA        (2A first when the bit before is 1)
//    4  sync       44 89 44 89
//    8  header     4 bytes, odd bits then even bits: FF, track, sector, sectors to the gap
//   16  label      16 zero bytes, odd then even
//   48  hdr sum    XOR of the 10 header/label longwords & 0x55555555, odd then even
//   56  data sum   XOR of the 256 data longwords & 0x55555555, odd then even
//   64  data       512 bytes: odd bits at 64, even bits at 576
// Odd block byte = (b >> 1) & 0x55, even block byte = b & 0x55; clock bits are then set
// where the data bits on both sides are 0.
//
// One track, one revolution at 300 RPM: 12500 bytes DD (2 us cells), 25000 HD (1 us):
//   gap 0xAA (a third of the spare room) | 11 or 22 sectors in order | gap 0xAA to the index
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/Disk.h"

namespace sim {

constexpr int SectorBytes = 512;
constexpr int MfmSectorBytes = 1088;

// data holds sectors * 512 bytes (11 DD, 22 HD).
std::vector<uint8_t> buildAmigaTrackMfm(int trackNumber, bool highDensity, const uint8_t* data);
// A stream of MFM bytes as flux: one transition per 1 bit, cellNs apart; the track length is
// the bit count times cellNs (the stream is one whole revolution, wrapping round).
Track mfmToTrack(const std::vector<uint8_t>& mfm, uint32_t cellNs);

// Where the sectors of a track lie, found by quantising its flux into cells.
struct SectorPlace {
    int track;          // from the header
    int sector;
    size_t startBit;    // bit index of the preamble's first bit
};

struct TrackBits {
    std::vector<uint8_t> bits;          // one entry per cell, 1 = transition
    std::vector<uint32_t> intervalOf;   // for every bit, the flux interval it lies in
};

TrackBits trackToBits(const Track& track, uint32_t cellNs);
std::vector<SectorPlace> findSectorPlaces(const TrackBits& bits);
// Decodes the 512 data bytes of a sector at place; true when its data checksum is right.
bool decodeSectorData(const TrackBits& bits, const SectorPlace& place, uint8_t out[SectorBytes]);

}  // namespace sim
