#pragma once
// One AmigaDOS sector in a stream of MFM bits decoded from flux: what the bits around a copy
// say about it, beyond its checksums.
//
//   preamble  sync      header, label, sums, data          what follows
//   |<-32->|<--32-->|<------------ 8640 ------------->|  gap 1010... or the next preamble
//   start                                              end = start + 8704
//
// The XOR checksums are weak: a clock that slips a cell inside a run of zeros (or ones) reads
// the rest of the sector shifted by a cell, with clock bits that still hold and, half of the
// time, a checksum that still passes. The bits after such a copy are out of step by that cell.
// So a copy followed by gap in step is framed; a copy followed by gap one cell out of step is
// doubtful when a reading one cell shorter or longer somewhere would pass every check as
// well, and sound when none would (the ADF writer's own tracks leave the gap after a sector
// that ends in a 1 one cell late, as no interval is written shorter than two cells); a copy
// followed by anything else (a splice, unformatted surface, a scratched sync) is sound.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/DiskSurface.h"
#include "codec/SectorCodec.h"

namespace Tarvelin {

inline constexpr size_t PreambleAndSyncBits = 64;
inline constexpr size_t SectorBits = MfmSectorBytes * 8;

// The 32 bits from bit `bit` on, bit 7 of each byte first; 0s past the end.
uint32_t mfmBitsAt(std::span<const uint8_t> mfm, size_t bit);

// out.size() bytes from bit startBit on, bit-aligned; 0s past the end.
void copyMfmBits(std::span<const uint8_t> mfm, size_t startBit, std::span<uint8_t> out);

// True when the 32 bits from `bit` on are gap (1010..., the first cell free) in step.
bool fillerAt(std::span<const uint8_t> mfm, size_t bits, size_t bit);

// True when every clock bit of the sector after its sync is what the encoder writes: 1 exactly
// when the data bits on both sides are 0.
bool clockBitsHold(std::span<const uint8_t> sector);

// True when the copy from bit `start` (its preamble) read with one cell more or one fewer at
// some point after its sync passes both checksums, its header and its clock bits too, and the
// bits after that reading are gap in step: the copy as read may hold a slipped cell.
bool slippedReadingFits(std::span<const uint8_t> mfm, size_t bits, size_t start, int cylinder, DiskSurface side,
                        bool hd);

}  // namespace Tarvelin
