#pragma once
// Disks from and to image files: SCP flux images (any tick resolution, first revolution of each
// track) and ADF sector images (built into AmigaDOS tracks with realistic gaps).
//
// SCP, as read and written here (little-endian except the flux values):
//    0  "SCP"  3  version  4  disk type (0x04 Amiga DD, 0x08 Amiga HD)  5  revolutions
//    6  first track  7  last track  8  flags  9  cell width (0 = 16 bits)  10  heads
//   11  resolution: one tick = 25 ns * (value + 1)   12  checksum: byte sum from offset 16 on
//   16  168 x u32: file offset of each track's block, 0 = none
//   block: "TRK" track; per revolution u32 duration (ticks), u32 value count, u32 offset of
//          its values from the block start; values u16 big-endian, 0 = 65536 ticks more.
// Extension blocks after the table and a footer after the last track are skipped: only the
// offsets are followed.
#include <string>

#include "sim/Disk.h"

namespace sim {

bool loadScp(const std::string& path, Disk& disk, std::string* error);
bool saveScp(const std::string& path, const Disk& disk, std::string* error);
bool loadAdf(const std::string& path, Disk& disk, std::string* error);
// A disk built from ADF bytes held in memory (11 * 512 bytes per track side DD, 22 * 512 HD).
Disk diskFromAdfBytes(const std::vector<uint8_t>& bytes, bool highDensity);

}  // namespace sim
