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
#include "imaging/AdfTrackImage.h"

#include "imaging/SectorCodec.h"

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

void AdfTrackImage::build(int cylinder, DiskSurface side, const uint8_t* trackData) {
    uint8_t previousByte = 0xAA;
    for (int sector = 0; sector < sectors_; ++sector)
        encodeSector(cylinder, side, hd_, sector, trackData + sector * SectorDataBytes,
                     image_.data() + SectorsOffset + sector * MfmSectorBytes, previousByte);
    image_.back() = (previousByte & 1) ? 0x2F : 0xFF;
}

}  // namespace Tarvelin
