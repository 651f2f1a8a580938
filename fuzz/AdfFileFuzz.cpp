// The ADF writer's view of a file: the size and header rules it refuses files by, and, for a
// file it accepts, the MFM image it sends for a track, read back by the sector finder.
//
// Input: flags (bit 0 HD disk, bits 1-2 the firmware, bit 3 the side, bits 4-7 and the next
// byte the cylinder), the file size (4 bytes, little-endian), then the file's first bytes.
//
// Holds: the result is Success, ExtendedADF, UnknownAdfSize, DensityMismatch or FirmwareTooOld;
// ExtendedADF exactly when the file starts "UAE--ADF"; otherwise UnknownAdfSize exactly for a
// size above 923648 bytes that is not 1802240 or 1847296, a DD disk takes files up to 923648
// bytes and an HD disk the two HD sizes, FirmwareTooOld only for an HD size on a DD disk before 1.9;
// an accepted file's track image holds every sector of the track, data as in the file, each
// found once with good checksums.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "FuzzCheck.h"
#include "codec/AdfTrackImage.h"
#include "codec/SectorCodec.h"
#include "imagefile/AdfFileRules.h"
#include "imaging/AdfWriteRules.h"

using namespace Tarvelin;

namespace {

constexpr FirmwareInfo Firmwares[] = {{1, 7}, {1, 8}, {1, 9}, {2, 0}};
constexpr size_t InputHeaderBytes = 6;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < InputHeaderBytes) return 0;
    const uint8_t flags = data[0];
    const bool hd = (flags & 1) != 0;
    const FirmwareInfo& firmware = Firmwares[(flags >> 1) & 3];
    const DiskSurface side = (flags & 8) ? DiskSurface::Upper : DiskSurface::Lower;
    const int cylinder = ((flags >> 4) | (data[1] << 4)) % (HighestCylinder + 1);
    const uint64_t fileBytes = uint64_t(data[2]) | uint64_t(data[3]) << 8 | uint64_t(data[4]) << 16 |
                               uint64_t(data[5]) << 24;
    const std::span<const uint8_t> file(data + InputHeaderBytes, size - InputHeaderBytes);
    const std::span<const uint8_t> start = file.first(std::min<size_t>(file.size(), 8));

    const WriteDiskResult result = checkAdfFile(fileBytes, start, hd, firmware);
    FUZZ_CHECK(result == WriteDiskResult::Success || result == WriteDiskResult::ExtendedADF ||
               result == WriteDiskResult::UnknownAdfSize || result == WriteDiskResult::DensityMismatch ||
               result == WriteDiskResult::FirmwareTooOld);
    const bool extended = start.size() == 8 && std::memcmp(start.data(), "UAE--ADF", 8) == 0;
    FUZZ_CHECK((result == WriteDiskResult::ExtendedADF) == extended);
    if (!extended) {
        const bool fitsDd = fileBytes <= LargestDdAdfBytes;
        const bool hdSize = fileBytes == HdAdfBytes80 || fileBytes == HdAdfBytes82;
        FUZZ_CHECK((result == WriteDiskResult::UnknownAdfSize) == (!fitsDd && !hdSize));
        FUZZ_CHECK((result == WriteDiskResult::Success) == (hd ? hdSize : fitsDd));
        if (result == WriteDiskResult::FirmwareTooOld) FUZZ_CHECK(!hd && !fitsDd && !firmware.atLeast(1, 9));
    }
    if (result != WriteDiskResult::Success) return 0;

    // The track the writer sends for these bytes (zeros past the input), and what the read-back
    // finds in it.
    const TrackGeometry& geometry = geometryFor(hd);
    std::vector<uint8_t> track(geometry.adfTrackBytes, 0);
    std::copy_n(file.begin(), std::min(file.size(), track.size()), track.begin());
    AdfTrackImage image(hd);
    image.build(cylinder, side, track);
    FUZZ_CHECK(image.bytes().size() == (hd ? AdfTrackImage::HdImageBytes : AdfTrackImage::DdImageBytes));

    SectorStore store;
    findSectors(image.bytes(), hd, cylinder, side, store, false);
    FUZZ_CHECK(store.good.size() == size_t(geometry.sectorsPerTrack));
    for (const DecodedSector& sector : store.good) {
        FUZZ_CHECK(sector.sectorNumber() < geometry.sectorsPerTrack);
        FUZZ_CHECK(sector.headerChecksum == sector.headerChecksumCalculated);
        FUZZ_CHECK(sector.dataChecksum == sector.dataChecksumCalculated);
        const size_t at = size_t(sector.sectorNumber()) * SectorDataBytes;
        FUZZ_CHECK(std::equal(sector.data.begin(), sector.data.end(), track.begin() + long(at)));
    }
    FUZZ_CHECK(store.badCount(geometry.sectorsPerTrack) == 0);
    return 0;
}
