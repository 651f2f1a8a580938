#pragma once
// How every picture of a sector map tells the kinds of sector apart: one colour, one mark and
// one name each, in the legend's order. The console's PNG and SVG maps and the dialog program's
// maps share it, so a user sees the same squares wherever the map is drawn.
//
// The colours stay apart under the common colour-vision deficiencies (blue against vermilion,
// a near-black and a light grey, the sky blue lighter than the blue), and every kind that is
// not plain good or not read carries a mark of its own as well, so that no kind is told by
// colour alone:
//
//   good             blue, no mark
//   good from flux   sky blue, a bar           . . . . . .     a cell of 6 pixels with the
//   bad checksum     vermilion, a cross        . # . . # .     cross of a bad checksum: a
//   missing          near-black, a dot         . . # # . .     diagonal each way, inset by
//   not read         light grey, no mark       . . # # . .     one pixel, in the mark's own
//                                              . # . . # .     colour
//                                              . . . . . .
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "codec/SectorMap.h"

namespace Tarvelin {

struct MapColour {
    uint8_t r, g, b;
    bool operator==(const MapColour&) const = default;
};

// What a square of the map stands for: the sector's state, with good sectors that the flux
// fallback recovered apart from the others.
enum class MapKind : uint8_t { Good, FromFlux, BadChecksum, Missing, NotRead };

enum class MapMark : uint8_t { None, Bar, Cross, Dot };

struct SectorStateLook {
    MapKind kind;
    MapColour colour;
    MapMark mark;
    MapColour markColour;
    const char* name;
};

inline constexpr std::array<SectorStateLook, 5> SectorStateLooks = {{
    {MapKind::Good, {0, 114, 178}, MapMark::None, {0, 114, 178}, "Good"},
    {MapKind::FromFlux, {86, 180, 233}, MapMark::Bar, {0, 48, 96}, "Good from flux"},
    {MapKind::BadChecksum, {213, 94, 0}, MapMark::Cross, {255, 255, 255}, "Bad checksum"},
    {MapKind::Missing, {38, 38, 38}, MapMark::Dot, {255, 255, 255}, "Missing"},
    {MapKind::NotRead, {214, 214, 214}, MapMark::None, {214, 214, 214}, "Not read"},
}};

// The smallest square a map draws a sector as: a cross or a dot in anything smaller would be
// a smudge.
inline constexpr int SmallestMapCell = 6;

inline const SectorStateLook& lookOf(MapKind kind) {
    for (const SectorStateLook& look : SectorStateLooks)
        if (look.kind == kind) return look;
    return SectorStateLooks.back();
}

inline MapKind mapKindOf(const SectorMap& map, int cylinder, int head, int sector) {
    const TrackRecord& track = map.track(cylinder * 2 + head);
    switch (track.sectors[size_t(sector)]) {
        case SectorState::Good: return track.origins[size_t(sector)] == SectorOrigin::Flux ? MapKind::FromFlux : MapKind::Good;
        case SectorState::BadChecksum: return MapKind::BadChecksum;
        case SectorState::Missing: return MapKind::Missing;
        case SectorState::NotRead: break;
    }
    return MapKind::NotRead;
}

// The map's sectors counted by kind, in the order of MapKind.
using MapKindCounts = std::array<int, SectorStateLooks.size()>;

inline MapKindCounts countKinds(const SectorMap& map) {
    MapKindCounts counts{};
    for (int c = 0; c < map.cylinders(); ++c)
        for (int head = 0; head < DiskHeads; ++head)
            for (int sector = 0; sector < map.sectorsPerTrack(); ++sector)
                ++counts[size_t(mapKindOf(map, c, head, sector))];
    return counts;
}

inline int countOf(const MapKindCounts& counts, MapKind kind) { return counts[size_t(kind)]; }

struct MarkRect {
    int x, y, width, height;
};

// The mark of a cell size pixels square, as rectangles from the cell's top-left corner. The
// strokes thicken with the cell, so a large map keeps them in proportion.
inline std::vector<MarkRect> markRects(MapMark mark, int size) {
    std::vector<MarkRect> rects;
    const int inset = std::max(1, size / 6);
    const int stroke = std::max(1, size / 8);
    // Centred parts have the cell's parity, so they sit in its middle to the pixel.
    const auto centred = [size](int length) { return length + ((size - length) % 2); };
    switch (mark) {
        case MapMark::None: break;
        case MapMark::Bar: {
            const int height = centred(std::max(2, size / 4));
            rects.push_back({inset, (size - height) / 2, size - 2 * inset, height});
            break;
        }
        case MapMark::Cross:
            for (int k = inset; k + stroke <= size - inset; ++k) {
                rects.push_back({k, k, stroke, stroke});
                rects.push_back({size - k - stroke, k, stroke, stroke});
            }
            break;
        case MapMark::Dot: {
            const int side = centred(std::max(2, size / 3));
            rects.push_back({(size - side) / 2, (size - side) / 2, side, side});
            break;
        }
    }
    return rects;
}

}  // namespace Tarvelin
