#pragma once
// The AmigaDOS MFM sector format: encoding one sector and finding sectors in a track.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/TrackGeometry.h"
#include "board/DiskSurface.h"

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

uint32_t encodeOddEven(const uint8_t* source, uint8_t* destination, size_t byteCount);
void encodeSector(int cylinder, DiskSurface side, bool hd, int sectorNumber, const uint8_t* data, uint8_t* out,
                  uint8_t& previousByte);
bool decodeSector(const uint8_t* raw, int cylinder, DiskSurface side, bool hd, SectorStore& store,
                  bool ignoreHeaderChecksum, int& sectorNumber);
void findSectors(const uint8_t* track, bool hd, int cylinder, DiskSurface side, SectorStore& store,
                 bool ignoreHeaderChecksum);

}  // namespace Tarvelin
