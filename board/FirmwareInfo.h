#pragma once
// What the board reported when the port was opened, and the one version rule every
// operation applies.
#include <cstdint>

namespace Tarvelin {

enum FeatureBit : uint8_t {
    HighAccuracyScp = 1,
    DiskChangePin = 2,
    PlusBoard = 4,
    DensityDetect = 8,
    SlowSeeking = 16,
    IndexAlignWrites = 32,
    BetaFirmware = 128,
};

struct FirmwareInfo {
    uint8_t major = 0;
    uint8_t minor = 0;
    bool diskChangeMod = false;
    uint8_t features = 0;
    uint8_t spare = 0;
    uint8_t build = 0;

    // Ordinary (major, minor, build) order.
    bool atLeast(uint8_t wantMajor, uint8_t wantMinor, uint8_t wantBuild = 0) const {
        if (major != wantMajor) return major > wantMajor;
        if (minor != wantMinor) return minor > wantMinor;
        return build >= wantBuild;
    }
    bool has(FeatureBit bit) const { return (features & bit) != 0; }
};

}  // namespace Tarvelin
