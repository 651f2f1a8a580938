#include "imaging/AdfWriteRules.h"

#include "board/FirmwareGates.h"

namespace Tarvelin {

WriteDiskResult checkAdfFile(uint64_t fileBytes, std::span<const uint8_t> firstBytes, bool hd,
                             const FirmwareInfo& firmware) {
    if (isExtendedAdf(firstBytes)) return WriteDiskResult::ExtendedADF;
    if (isUnknownAdfSize(fileBytes)) return WriteDiskResult::UnknownAdfSize;
    if (hd && fileBytes <= LargestDdAdfBytes) return WriteDiskResult::DensityMismatch;
    // Firmware before 1.9 cannot report the disk's density, so an HD-sized file needs a newer one.
    if (!hd && fileBytes > LargestDdAdfBytes)
        return firmwareHas(firmware, FirmwareGate::SpeedAndDensity) ? WriteDiskResult::DensityMismatch
                                                                    : WriteDiskResult::FirmwareTooOld;
    return WriteDiskResult::Success;
}

}  // namespace Tarvelin
