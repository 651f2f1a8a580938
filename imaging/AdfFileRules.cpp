/*
 * Judges from a file's size and first bytes whether it suits a disk of the given density: format
 * first, then size, then density, with the first refusal returned.
 */
#include "imaging/AdfFileRules.h"

#include <algorithm>

#include "board/FirmwareGates.h"

namespace Tarvelin {
namespace {

constexpr uint8_t ExtendedAdfMagic[8] = {'U', 'A', 'E', '-', '-', 'A', 'D', 'F'};

}  // namespace

bool isExtendedAdf(std::span<const uint8_t> firstBytes) {
    // std::equal reads eight bytes from firstBytes unchecked, so the length is tested first.
    return firstBytes.size() >= sizeof ExtendedAdfMagic &&
           std::equal(std::begin(ExtendedAdfMagic), std::end(ExtendedAdfMagic), firstBytes.begin());
}

WriteDiskResult checkAdfFile(uint64_t fileBytes, std::span<const uint8_t> firstBytes, bool hd,
                             const FirmwareInfo& firmware) {
    if (isExtendedAdf(firstBytes)) return WriteDiskResult::ExtendedADF;
    if (isUnknownAdfSize(fileBytes)) return WriteDiskResult::UnknownAdfSize;
    // Above 923648 bytes only the two HD sizes get this far, so one limit separates the densities.
    if (hd && fileBytes <= LargestDdAdfBytes) return WriteDiskResult::DensityMismatch;
    // Firmware before 1.9 cannot report the disk's density, so an HD-sized file needs a newer one.
    if (!hd && fileBytes > LargestDdAdfBytes)
        return firmwareHas(firmware, FirmwareGate::SpeedAndDensity) ? WriteDiskResult::DensityMismatch
                                                                    : WriteDiskResult::FirmwareTooOld;
    return WriteDiskResult::Success;
}

}  // namespace Tarvelin
