#pragma once
// The SCP flux image, as written and read here. Header, table and revolution entries are
// little-endian; flux values are big-endian.
//
//   offset  size  header
//      0     3    "SCP"
//      3     1    version                    written 0
//      4     1    disk type                  written 4
//      5     1    revolutions per track      written 3
//      6     1    first track                written 0
//      7     1    last track                 written cylinders x 2 - 1
//      8     1    flags                      written 0x83, 0x8B for high density; 0x40 refused
//      9     1    flux value width           0: 16 bits
//     10     1    heads                      0: both (the only form accepted)
//     11     1    resolution                 tick = (resolution + 1) x 25 ns; written 0
//     12     4    checksum                   32-bit sum of every byte from offset 16 to the end
//     16  168x4   offset table               file offset of the block of track t, 0 = none
//    688          blocks, extension blocks, footer: reached through the offsets only
//
//   track block (track t = cylinder x 2 + head, head 0 the lower side)
//      0     4    "TRK", t
//      4  12 x r  per revolution: duration (ticks), flux count (values, zero markers
//                 included), data offset (from the start of the block)
//       4+12r     flux values of each revolution in turn, 2 bytes each, in ticks; a 0 adds
//                 65536 ticks to the next value
#include <cstddef>
#include <cstdint>

namespace Tarvelin {

inline constexpr size_t ScpHeaderBytes = 16;
inline constexpr size_t ScpTrackEntries = 168;
inline constexpr size_t ScpTableBytes = ScpTrackEntries * 4;
inline constexpr size_t ScpFirstBlockOffset = ScpHeaderBytes + ScpTableBytes;  // 688
inline constexpr size_t ScpBlockTagBytes = 4;
inline constexpr size_t ScpRevolutionEntryBytes = 12;
inline constexpr uint32_t ScpBaseTickNs = 25;
inline constexpr uint32_t ScpValueCarry = 65536;  // the ticks one 0 marker stands for

inline constexpr uint8_t ScpWrittenDiskType = 4;
inline constexpr uint8_t ScpWrittenRevolutions = 3;
inline constexpr uint8_t ScpFlagsWritten = 0x83;
inline constexpr uint8_t ScpFlagHighDensity = 0x08;
inline constexpr uint8_t ScpFlagRefused = 0x40;  // not a floppy image

inline constexpr size_t ScpOffsetMagic = 0;
inline constexpr size_t ScpOffsetVersion = 3;
inline constexpr size_t ScpOffsetDiskType = 4;
inline constexpr size_t ScpOffsetRevolutions = 5;
inline constexpr size_t ScpOffsetFirstTrack = 6;
inline constexpr size_t ScpOffsetLastTrack = 7;
inline constexpr size_t ScpOffsetFlags = 8;
inline constexpr size_t ScpOffsetValueWidth = 9;
inline constexpr size_t ScpOffsetHeads = 10;
inline constexpr size_t ScpOffsetResolution = 11;
inline constexpr size_t ScpOffsetChecksum = 12;

inline uint32_t scpLoad32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void scpStore32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

}  // namespace Tarvelin
