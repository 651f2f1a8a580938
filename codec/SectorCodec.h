#pragma once
// The AmigaDOS MFM sector format: encoding one sector and finding sectors in a track. Plain
// bytes in and out, so the same code serves the board's track buffers, tracks decoded from
// flux images and fuzzing.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/DiskSurface.h"
#include "base/TrackGeometry.h"

namespace Tarvelin {

inline constexpr size_t MfmSectorBytes = 1088;

struct DecodedSector {
    std::array<uint8_t, 4> header{};  // format, track, sector, sectors to gap
    std::array<uint8_t, 16> label{};
    uint32_t headerChecksum = 0;
    uint32_t dataChecksum = 0;
    uint32_t headerChecksumCalculated = 0;
    uint32_t dataChecksumCalculated = 0;
    std::array<uint8_t, SectorDataBytes> data{};
    std::array<uint8_t, 1024> raw{};

    int sectorNumber() const { return header[2]; }
};

struct SectorStore {
    std::vector<DecodedSector> good;  // at most one per sector number
    std::array<std::vector<DecodedSector>, MaxSectorsPerTrack> candidates;  // copies with bad data checksums

    void clear();
    bool holds(int sectorNumber) const;
    int badCount(int sectorsPerTrack) const;  // sector numbers with only bad copies
};

// Writes the odd bits of source, then its even bits: 2 x N bytes for the first N bytes of
// source, N the largest multiple of 4 that fits both spans. Returns their checksum.
uint32_t encodeOddEven(std::span<const uint8_t> source, std::span<uint8_t> destination);
// Builds one MFM sector from 512 data bytes into the first 1088 bytes of out. previousByte is
// the MFM byte before the sector on entry and the sector's last byte on return, so sectors
// chain. False, and nothing written, when a span is too short.
bool encodeSector(int cylinder, DiskSurface side, bool hd, int sectorNumber, std::span<const uint8_t> data,
                  std::span<uint8_t> out, uint8_t& previousByte);
// Decodes the sector whose preamble starts raw (1088 bytes) and files it in the store. True
// when its number is now held good; sectorNumber is -1 unless the sector was filed.
bool decodeSector(std::span<const uint8_t> raw, int cylinder, DiskSurface side, bool hd, SectorStore& store,
                  bool ignoreHeaderChecksum, int& sectorNumber);
// Scans a whole track, of any length, for sectors of the given track side. The track is a
// ring: a sector may start near its end and go on at its beginning.
void findSectors(std::span<const uint8_t> track, bool hd, int cylinder, DiskSurface side, SectorStore& store,
                 bool ignoreHeaderChecksum);

}  // namespace Tarvelin
