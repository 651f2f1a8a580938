// The map picture as a user looks at it: every sector a square of at least 6 pixels with a gap
// around it, each kind of sector told by a mark as well as by its colour, and colours that stay
// apart for eyes without one kind of cone (simulated with the published matrices of Machado,
// Oliveira and Fernandes, 2009, at full severity, on linear RGB).
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>

#include "codec/SectorMapLegend.h"
#include "report/MapPicture.h"
#include "tests/console/SectorMapChecks.h"

namespace Tarvelin {
namespace {

using testing::bytesOf;
using testing::pngPixels;

uint32_t rgb(MapColour c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }
constexpr uint32_t Paper = 0xffffff;

// One sector of each kind, on a disk whose last cylinders were not read.
SectorMap mapOfEveryKind() {
    SectorMap map(false, 80);
    for (int t = 0; t < 150; ++t) {
        map.track(t).done = true;
        map.track(t).sectors.fill(SectorState::Good);
    }
    map.track(5 * 2 + 0).sectors[5] = SectorState::BadChecksum;
    map.track(12 * 2 + 1).sectors[3] = SectorState::Missing;
    map.track(30 * 2 + 0).origins[8] = SectorOrigin::Flux;
    return map;
}

struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * width + size_t(x)]; }
};

Picture drawn(const SectorMap& map, const std::string& extension, std::string* svg = nullptr) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("morvane-map-" + std::to_string(getpid()) + extension);
    Picture picture;
    EXPECT_TRUE(writeMapPicture(file.wstring(), map, "Sector map DD - kinds.adf"));
    const testing::Bytes bytes = bytesOf(file);
    std::filesystem::remove(file);
    if (svg) *svg = std::string(bytes.begin(), bytes.end());
    else picture.pixels = pngPixels(bytes, picture.width, picture.height);
    return picture;
}

// The square whose top-left corner is (x, y): the runs of non-paper pixels along its top row
// and its left column (a mark may be white, as the paper is, but is inset from the edges).
struct Square {
    int left, top, width, height;
};
Square squareAround(const Picture& p, int x, int y) {
    int left = x, right = x, top = y, bottom = y;
    while (left > 0 && p.at(left - 1, y) != Paper) --left;
    while (right + 1 < int(p.width) && p.at(right + 1, y) != Paper) ++right;
    while (top > 0 && p.at(x, top - 1) != Paper) --top;
    while (bottom + 1 < int(p.height) && p.at(x, bottom + 1) != Paper) ++bottom;
    return {left, top, right - left + 1, bottom - top + 1};
}

// What the pixels of a square show, told from its shape alone: the colour at its edges' middles
// (the fill), and which of its centre, its diagonals and its middle row differ from that.
struct Seen {
    uint32_t fill = 0;
    MapMark mark = MapMark::None;
};
Seen lookAt(const Picture& p, const Square& s) {
    const auto px = [&](int dx, int dy) { return p.at(s.left + dx, s.top + dy); };
    const int n = s.width, mid = n / 2;
    Seen seen{px(mid, 0), MapMark::None};
    const bool centre = px(mid, mid) != seen.fill && px(mid - 1, mid - 1) != seen.fill;
    // Near the corners and the side edges: inside a cross's strokes and a bar, outside a dot.
    const int q = 1 + n / 8;
    const bool diagonals = px(q, q) != seen.fill && px(n - 1 - q, q) != seen.fill && px(q, n - 1 - q) != seen.fill &&
                           px(n - 1 - q, n - 1 - q) != seen.fill;
    const bool row = px(q, mid) != seen.fill && px(n - 1 - q, mid) != seen.fill;
    const bool column = px(mid, 1) != seen.fill || px(mid, n - 2) != seen.fill;
    if (diagonals && centre && !row) seen.mark = MapMark::Cross;
    else if (row && centre && !column && !diagonals) seen.mark = MapMark::Bar;
    else if (centre && !row && !column && !diagonals) seen.mark = MapMark::Dot;
    return seen;
}

TEST(MapPicture, EverySectorIsASquareOfAtLeastSixPixelsWithAGapAndEachKindHasItsOwnLook) {
    const SectorMap map = mapOfEveryKind();
    const Picture p = drawn(map, ".png");
    ASSERT_FALSE(p.pixels.empty());
    // The grid: cylinders every 10 pixels from x 112, sectors every 10 from the first row.
    constexpr int GridLeft = 112, Pitch = 10;
    int gridTop = -1;
    for (int y = 0; y < int(p.height) && gridTop < 0; ++y)
        if (p.at(GridLeft + 2, y) != Paper && p.at(GridLeft + 2, y) != 0x202020) gridTop = y;
    ASSERT_GT(gridTop, 0);
    struct Case {
        const char* what;
        int cylinder, row;  // row: the upper side's start after the lower's 11 and a gap of 10 pixels
        MapKind kind;
        MapMark mark;
    };
    const Case cases[] = {
        {"good", 0, 0, MapKind::Good, MapMark::None},
        {"bad checksum", 5, 5, MapKind::BadChecksum, MapMark::Cross},
        {"missing", 12, 11 + 3, MapKind::Missing, MapMark::Dot},
        {"from flux", 30, 8, MapKind::FromFlux, MapMark::Bar},
        {"not read", 79, 11 + 10, MapKind::NotRead, MapMark::None},
    };
    std::map<uint32_t, std::string> fills;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int x = GridLeft + c.cylinder * Pitch, y = gridTop + c.row * Pitch + (c.row >= 11 ? 10 : 0);
        const Square s = squareAround(p, x, y);
        EXPECT_GE(s.width, SmallestMapCell);
        EXPECT_EQ(s.width, s.height);
        EXPECT_EQ(s.left, x);
        EXPECT_EQ(s.top, y);
        EXPECT_GE(Pitch - s.width, 2) << "no gap to the next square";
        const Seen seen = lookAt(p, s);
        EXPECT_EQ(seen.fill, rgb(lookOf(c.kind).colour));
        EXPECT_EQ(seen.mark, c.mark);
        EXPECT_TRUE(fills.emplace(seen.fill, c.what).second) << "the same colour as " << fills[seen.fill];
    }
}

// The SVG holds the same squares and marks as rectangles: the bad sector's square, and its
// cross in the mark's colour inside it.
TEST(MapPicture, TheSvgMapHasTheSameSquaresAndMarks) {
    std::string svg;
    drawn(mapOfEveryKind(), ".svg", &svg);
    const auto hex = [](MapColour c) {
        char text[8];
        std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
        return std::string(text);
    };
    const auto count = [&svg](const std::string& part) {
        size_t n = 0;
        for (size_t at = svg.find(part); at != std::string::npos; at = svg.find(part, at + 1)) ++n;
        return n;
    };
    const SectorStateLook& bad = lookOf(MapKind::BadChecksum);
    EXPECT_EQ(count("width=\"8\" height=\"8\" fill=\"" + hex(bad.colour) + "\""), 1u);
    EXPECT_EQ(count("width=\"8\" height=\"8\" fill=\"" + hex(lookOf(MapKind::Missing).colour) + "\""), 1u);
    EXPECT_EQ(count("width=\"8\" height=\"8\" fill=\"" + hex(lookOf(MapKind::FromFlux).colour) + "\""), 1u);
    EXPECT_EQ(count("width=\"8\" height=\"8\" fill=\"" + hex(lookOf(MapKind::Good).colour) + "\""), 1650u - 3u);
    // The cross of the bad sector and of its legend swatch, pixel by pixel along each diagonal.
    EXPECT_GE(count("width=\"1\" height=\"1\" fill=\"" + hex(bad.markColour) + "\""), 2u * 6u);
}

// The colours as eyes with each common deficiency see them: every two kinds at least 20 apart
// in CIELAB (a difference seen at a glance), and each mark against its square's colour at the
// contrast asked of a control's parts (3:1).
struct Lab {
    double l, a, b;
};
using Matrix = std::array<std::array<double, 3>, 3>;
const std::pair<const char*, Matrix> Visions[] = {
    {"normal", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
    {"protanopia", {{{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}}}},
    {"deuteranopia", {{{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}}}},
    {"tritanopia", {{{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}}}},
};

double linear(uint8_t v) {
    const double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

Lab seenAs(MapColour c, const Matrix& m) {
    const double in[3] = {linear(c.r), linear(c.g), linear(c.b)};
    double out[3];
    for (int i = 0; i < 3; ++i)
        out[i] = std::clamp(m[size_t(i)][0] * in[0] + m[size_t(i)][1] * in[1] + m[size_t(i)][2] * in[2], 0.0, 1.0);
    const double x = (0.4124 * out[0] + 0.3576 * out[1] + 0.1805 * out[2]) / 0.95047;
    const double y = 0.2126 * out[0] + 0.7152 * out[1] + 0.0722 * out[2];
    const double z = (0.0193 * out[0] + 0.1192 * out[1] + 0.9505 * out[2]) / 1.08883;
    const auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

double luminance(MapColour c) { return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b); }

TEST(MapPalette, EveryTwoKindsStayApartUnderTheCommonColourVisionDeficiencies) {
    for (const auto& [vision, matrix] : Visions) {
        SCOPED_TRACE(vision);
        for (size_t i = 0; i < SectorStateLooks.size(); ++i)
            for (size_t j = i + 1; j < SectorStateLooks.size(); ++j) {
                const Lab a = seenAs(SectorStateLooks[i].colour, matrix), b = seenAs(SectorStateLooks[j].colour, matrix);
                EXPECT_GE(std::hypot(a.l - b.l, a.a - b.a, a.b - b.b), 20.0)
                    << SectorStateLooks[i].name << " and " << SectorStateLooks[j].name;
            }
    }
    for (const SectorStateLook& look : SectorStateLooks) {
        if (look.mark == MapMark::None) continue;
        const double a = luminance(look.colour), b = luminance(look.markColour);
        EXPECT_GE((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05), 3.0) << look.name;
    }
}

}  // namespace
}  // namespace Tarvelin
