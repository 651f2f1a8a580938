#pragma once
// What an ADF file must be before the writer sends any of it to a disk. A pure rule over the
// file's size and first bytes, so that it can be checked without a board.
#include <cstdint>
#include <span>

#include "board/FirmwareInfo.h"
#include "imaging/DiskImager.h"

namespace Tarvelin {

inline constexpr uint64_t LargestDdAdfBytes = 923648;  // 82 cylinders of 11 sectors
inline constexpr uint64_t HdAdfBytes80 = 1802240, HdAdfBytes82 = 1847296;

// A file larger than any DD image is an HD image only at one of the two HD sizes; any other
// such size (an 84-cylinder DD image, say) says nothing certain about its density.
inline constexpr bool isUnknownAdfSize(uint64_t fileBytes) {
    return fileBytes > LargestDdAdfBytes && fileBytes != HdAdfBytes80 && fileBytes != HdAdfBytes82;
}

// "UAE--ADF" at the start: an extended ADF, which holds raw tracks rather than sectors.
bool isExtendedAdf(std::span<const uint8_t> firstBytes);

// fileBytes is the file's size, firstBytes what reading its start gave (up to 8 bytes; a
// shorter start is no extended ADF). Success, ExtendedADF ("UAE--ADF" at the start, whatever
// the size), UnknownAdfSize, DensityMismatch (a file for the other density) or FirmwareTooOld (an HD-sized
// file for a DD disk on firmware that cannot report the disk's density).
WriteDiskResult checkAdfFile(uint64_t fileBytes, std::span<const uint8_t> firstBytes, bool hd,
                             const FirmwareInfo& firmware);

}  // namespace Tarvelin
