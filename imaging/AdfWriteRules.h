#pragma once
// What an ADF file must be before the writer sends any of it to a disk: the file's own rules
// (imagefile/AdfFileRules.h) and what the board's firmware can do with it. A pure rule over the
// file's size and first bytes, so that it can be checked without a board.
#include <cstdint>
#include <span>

#include "board/FirmwareInfo.h"
#include "imagefile/AdfFileRules.h"
#include "imaging/DiskImager.h"

namespace Tarvelin {

// fileBytes is the file's size, firstBytes what reading its start gave (up to 8 bytes; a
// shorter start is no extended ADF). Success, ExtendedADF ("UAE--ADF" at the start, whatever
// the size), UnknownAdfSize, DensityMismatch (a file for the other density) or FirmwareTooOld (an HD-sized
// file for a DD disk on firmware that cannot report the disk's density).
WriteDiskResult checkAdfFile(uint64_t fileBytes, std::span<const uint8_t> firstBytes, bool hd,
                             const FirmwareInfo& firmware);

}  // namespace Tarvelin
