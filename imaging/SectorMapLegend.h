#pragma once
// How every picture of a sector map tells the states apart: one colour and one name each, in
// the legend's order. The console's PNG and SVG maps and the dialog program's live map share
// it, so a user sees the same colours wherever the map is drawn.
#include <array>
#include <cstdint>

#include "imaging/SectorMap.h"

namespace Tarvelin {

struct MapColour {
    uint8_t r, g, b;
};

struct SectorStateLook {
    SectorState state;
    MapColour colour;
    const char* name;
};

inline constexpr std::array<SectorStateLook, 4> SectorStateLooks = {{
    {SectorState::Good, {46, 160, 67}, "Good"},
    {SectorState::BadChecksum, {214, 39, 40}, "Bad checksum"},
    {SectorState::Missing, {245, 166, 35}, "Missing"},
    {SectorState::NotRead, {210, 210, 210}, "Not read"},
}};

inline MapColour mapColourOf(SectorState state) {
    for (const SectorStateLook& look : SectorStateLooks)
        if (look.state == state) return look.colour;
    return {32, 32, 32};
}

inline int countOf(const SectorTotals& totals, SectorState state) {
    switch (state) {
        case SectorState::Good: return totals.good;
        case SectorState::BadChecksum: return totals.bad;
        case SectorState::Missing: return totals.missing;
        case SectorState::NotRead: return totals.notRead;
    }
    return 0;
}

}  // namespace Tarvelin
