#pragma once
// Looking at what the sector map options produced: the map in the console, the PNG picture
// (its pixels counted by colour) and the JSON report.
#if MORVANE_HAVE_ZLIB
#include <zlib.h>
#endif

#include <map>
#include <string>
#include <vector>

#include "codec/SectorMapLegend.h"
#include "report/JsonText.h"
#include "tests/console/ProgramOnBoard.h"

namespace Tarvelin::testing {

// The marks of one row of the console map ("Lower side  5" and the like), empty when absent.
inline std::string mapRow(const std::string& output, const std::string& side, int sector) {
    std::string label = sector == 0 ? side : std::string();
    label.resize(11, ' ');
    label += (sector < 10 ? " " : "") + std::to_string(sector) + "     ";
    // Rows after the first of a side have no side name: find the side's first row, then go on.
    size_t at = output.find("\n" + side);
    for (int s = 0; s < sector && at != std::string::npos; ++s) at = output.find('\n', at + 1);
    if (at == std::string::npos) return {};
    const size_t end = output.find('\n', at + 1);
    const std::string row = output.substr(at + 1, end - at - 1);
    return row.compare(0, 18, label) == 0 ? row.substr(18) : std::string();
}

inline size_t countOf(const std::string& text, char c) { return size_t(std::count(text.begin(), text.end(), c)); }

// The pixels of an RGB PNG as written by Morvane (one IDAT, filter 0 on every row), row by row
// as colours 0xRRGGBB; empty when it is no such PNG.
inline std::vector<uint32_t> pngPixels(const Bytes& png, uint32_t& width, uint32_t& height) {
    std::vector<uint32_t> pixels;
    const Bytes signature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (png.size() < 33 || !std::equal(signature.begin(), signature.end(), png.begin())) return pixels;
    auto be32 = [&](size_t at) { return uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 | png[at + 3]; };
    width = be32(16);
    height = be32(20);
    Bytes packed;
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = be32(at);
        const std::string type(png.begin() + long(at + 4), png.begin() + long(at + 8));
        if (type == "IDAT") packed.insert(packed.end(), png.begin() + long(at + 8), png.begin() + long(at + 8 + length));
        at += 12 + length;
    }
    Bytes rows(size_t(width * 3 + 1) * height);
#if MORVANE_HAVE_ZLIB
    uLongf size = uLongf(rows.size());
    if (uncompress(rows.data(), &size, packed.data(), uLong(packed.size())) != Z_OK || size != rows.size()) return {};
#else
    // Without zlib the picture's stream is stored blocks: 2 bytes of header, then blocks of a
    // 5-byte head (final flag, length, its complement) and the bytes.
    rows.clear();
    for (size_t at = 2; at + 5 <= packed.size();) {
        const size_t length = packed[at + 1] | size_t(packed[at + 2]) << 8;
        rows.insert(rows.end(), packed.begin() + long(at + 5), packed.begin() + long(at + 5 + length));
        if (packed[at] & 1) break;
        at += 5 + length;
    }
    if (rows.size() != size_t(width * 3 + 1) * height) return {};
#endif
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = rows.data() + size_t(y) * (width * 3 + 1);
        if (row[0] != 0) return {};
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = row + 1 + 3 * x;
            pixels.push_back(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
        }
    }
    return pixels;
}

// The same pixels counted by colour.
inline std::map<uint32_t, size_t> pixelCounts(const Bytes& png, uint32_t& width, uint32_t& height) {
    std::map<uint32_t, size_t> counts;
    for (uint32_t colour : pngPixels(png, width, height)) ++counts[colour];
    return counts;
}

inline constexpr uint32_t GoodColour = 0x0072b2, BadColour = 0xd55e00, MissingColour = 0x262626;
inline constexpr size_t SquarePixels = 8 * 8, SwatchPixels = 14 * 14;
// What a bad sector's square and its legend swatch keep of their colour around the cross.
inline size_t badColourPixels(size_t squares) {
    const auto marked = [](int size) {
        size_t n = 0;
        for (const MarkRect& r : markRects(MapMark::Cross, size)) n += size_t(r.width * r.height);
        return n;
    };
    return squares * (SquarePixels - marked(8)) + SwatchPixels - marked(14);
}

// Null when the file is no JSON.
inline nlohmann::json reportOf(const std::filesystem::path& path) {
    const Bytes bytes = bytesOf(path);
    nlohmann::json report;
    parseJson(std::string(bytes.begin(), bytes.end()), report);
    return report.is_discarded() ? nlohmann::json() : report;
}

inline int numberIn(const nlohmann::json& object, const std::string& key) {
    const auto value = object.find(key);
    return value != object.end() && value->is_number() ? value->get<int>() : -1;
}

}  // namespace Tarvelin::testing
