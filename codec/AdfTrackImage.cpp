// One track as written from an ADF file:
//
//   offset           DD      HD      content
//       0         1652    1652      AA lead-in (sent only without index alignment)
//    1652            2       2      AA
//    1654    11x1088  22x1088       sectors 0, 1, 2 ... chained (the first follows an AA)
//   13622 / 25590    7       7      AA
//   13629 / 25597    1       1      2F when the last sector byte ends in a 1 bit, else FF
//
// Only the sector area and the last byte change from track to track.
#include "codec/AdfTrackImage.h"

#include <algorithm>

#include "codec/SectorCodec.h"

namespace Tarvelin {
namespace {

constexpr size_t SectorsOffset = AdfTrackImage::LeadInBytes + 2;
constexpr size_t TrailerBytes = 7;

}  // namespace

AdfTrackImage::AdfTrackImage(bool hd)
    : hd_(hd),
      sectors_(geometryFor(hd).sectorsPerTrack),
      image_(hd ? HdImageBytes : DdImageBytes, 0xAA) {
    static_assert(SectorsOffset + DdSectorsPerTrack * MfmSectorBytes + TrailerBytes + 1 == DdImageBytes);
    static_assert(SectorsOffset + HdSectorsPerTrack * MfmSectorBytes + TrailerBytes + 1 == HdImageBytes);
}

void AdfTrackImage::build(int cylinder, DiskSurface side, std::span<const uint8_t> trackData) {
    const std::span<uint8_t> sectorArea = std::span(image_).subspan(SectorsOffset, size_t(sectors_) * MfmSectorBytes);
    uint8_t previousByte = 0xAA;
    for (size_t sector = 0; sector < size_t(sectors_); ++sector) {
        const size_t at = std::min(trackData.size(), sector * SectorDataBytes);
        encodeSector(cylinder, side, hd_, int(sector), trackData.subspan(at),
                     sectorArea.subspan(sector * MfmSectorBytes), previousByte);
    }
    image_.back() = (previousByte & 1) ? 0x2F : 0xFF;
}

}  // namespace Tarvelin
