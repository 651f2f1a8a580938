// The picture is laid out once as squares and text lines, then drawn as PNG pixels or written
// as SVG elements. PNG, as written here:
//
//   89 50 4E 47 0D 0A 1A 0A                 signature
//   IHDR  width, height, 8 bits, colour type 2 (RGB), deflate, filter 0, no interlace
//   IDAT  zlib stream of the rows, each led by filter byte 0 (none)
//   IEND
//   each chunk: length (big-endian), type, data, CRC-32 of type and data
//
// The text is drawn with a pixel font of its own (report/PictureFont.h), from UTF-8.
#include "report/MapPicture.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "codec/SectorMapLegend.h"
#include "report/OutputFiles.h"
#include "report/PictureFont.h"
#include "report/SectorMapText.h"
#include "report/ZlibStream.h"

namespace Tarvelin {
namespace {

using Colour = MapColour;
constexpr Colour Background{255, 255, 255};
constexpr Colour Ink{32, 32, 32};

struct Square {
    int x, y, size;
    const SectorStateLook* look;
};
struct TextLine {
    int x, y, scale;  // y is the top of the glyphs
    std::string text;
};
struct Layout {
    int width = 0, height = 0;
    std::vector<Square> squares;
    std::vector<TextLine> texts;
};

int textWidth(const std::string& text, int scale) { return int(charactersOf(text).size()) * GlyphAdvance * scale; }

// Title, cylinder numbers every ten, both sides' grids with their sector numbers, legend.
Layout layOut(const SectorMap& map, const std::string& title) {
    constexpr int Margin = 16, Pitch = 10, Box = 8, SideGap = 10, LabelWidth = 96;
    static_assert(Box >= SmallestMapCell && Pitch > Box, "sectors drawn apart, large enough for their marks");
    constexpr int Swatch = 2 * GlyphHeight, EntryGap = 24;
    Layout l;
    l.texts.push_back({Margin, Margin, 2, title});
    const int numbersTop = Margin + 2 * GlyphHeight + 12;
    const int gridLeft = Margin + LabelWidth, gridTop = numbersTop + GlyphHeight + 6;
    l.texts.push_back({Margin, numbersTop, 1, "Cylinder"});
    for (int c = 0; c < map.cylinders(); c += 10) l.texts.push_back({gridLeft + c * Pitch, numbersTop, 1, std::to_string(c)});

    int y = gridTop;
    for (int head = 0; head < DiskHeads; ++head) {
        l.texts.push_back({Margin, y, 1, head == 0 ? "Lower side" : "Upper side"});
        for (int sector = 0; sector < map.sectorsPerTrack(); ++sector, y += Pitch) {
            const std::string number = std::to_string(sector);
            l.texts.push_back({gridLeft - 8 - textWidth(number, 1), y, 1, number});
            for (int c = 0; c < map.cylinders(); ++c)
                l.squares.push_back({gridLeft + c * Pitch, y, Box, &lookOf(mapKindOf(map, c, head, sector))});
        }
        y += SideGap;
    }

    // The legend flows into as many lines as the grid's width needs.
    const int right = std::max(gridLeft + map.cylinders() * Pitch, 640);
    const MapKindCounts counts = countKinds(map);
    int x = Margin, legendTop = y + 8, widest = 0;
    for (const SectorStateLook& k : SectorStateLooks) {
        const std::string text = std::string(k.name) + " " + std::to_string(countOf(counts, k.kind));
        const int entry = Swatch + 8 + textWidth(text, 2);
        if (x > Margin && x + entry > right) {
            x = Margin;
            legendTop += Swatch + 10;
        }
        l.squares.push_back({x, legendTop, Swatch, &k});
        l.texts.push_back({x + Swatch + 8, legendTop, 2, text});
        widest = std::max(widest, x + entry);
        x += entry + EntryGap;
    }
    l.width = std::max(widest, gridLeft + map.cylinders() * Pitch) + Margin;
    l.height = legendTop + Swatch + Margin;
    return l;
}

class Canvas {
public:
    Canvas(int width, int height) : width_(width), height_(height), pixels_(size_t(width) * size_t(height) * 3, 255) {}
    void fill(int x, int y, int w, int h, Colour c) {
        for (int j = std::max(0, y); j < std::min(height_, y + h); ++j)
            for (int i = std::max(0, x); i < std::min(width_, x + w); ++i) {
                uint8_t* p = &pixels_[(size_t(j) * size_t(width_) + size_t(i)) * 3];
                p[0] = c.r, p[1] = c.g, p[2] = c.b;
            }
    }
    // From the accents above the capitals, GlyphAbove rows over t.y, to the descenders.
    void text(const TextLine& t, Colour c) {
        int x = t.x;
        for (char32_t ch : charactersOf(t.text)) {
            const Glyph g = glyphOf(ch);
            for (int row = 0; row < GlyphRows; ++row)
                for (int col = 0; col < GlyphWidth; ++col)
                    if ((g[size_t(row)] >> (GlyphWidth - 1 - col)) & 1)
                        fill(x + col * t.scale, t.y + (row - GlyphAbove) * t.scale, t.scale, t.scale, c);
            x += GlyphAdvance * t.scale;
        }
    }
    // The rows as the IDAT data wants them: each led by its filter byte.
    std::vector<uint8_t> rows() const {
        std::vector<uint8_t> out;
        const size_t stride = size_t(width_) * 3;
        out.reserve((stride + 1) * size_t(height_));
        for (int y = 0; y < height_; ++y) {
            out.push_back(0);
            out.insert(out.end(), pixels_.begin() + long(size_t(y) * stride), pixels_.begin() + long(size_t(y + 1) * stride));
        }
        return out;
    }

private:
    int width_, height_;
    std::vector<uint8_t> pixels_;
};

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

void chunk(std::vector<uint8_t>& png, const char type[5], const std::vector<uint8_t>& data) {
    put32(png, uint32_t(data.size()));
    const size_t typeAt = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    put32(png, crc32Of(std::span<const uint8_t>(png).subspan(typeAt)));
}

void pngOf(const Layout& l, std::vector<uint8_t>& png) {
    Canvas canvas(l.width, l.height);
    canvas.fill(0, 0, l.width, l.height, Background);
    for (const Square& s : l.squares) {
        canvas.fill(s.x, s.y, s.size, s.size, s.look->colour);
        for (const MarkRect& m : markRects(s.look->mark, s.size))
            canvas.fill(s.x + m.x, s.y + m.y, m.width, m.height, s.look->markColour);
    }
    for (const TextLine& t : l.texts) canvas.text(t, Ink);
    const std::vector<uint8_t> rows = canvas.rows();
    const std::vector<uint8_t> packed = zlibStream(rows);

    png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> header;
    put32(header, uint32_t(l.width));
    put32(header, uint32_t(l.height));
    header.insert(header.end(), {8, 2, 0, 0, 0});
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", {});
}

std::string hex(Colour c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

// The characters the font has, as UTF-8 escaped for XML; "?" for the others, as in the PNG.
std::string svgText(const std::string& utf8) {
    std::string text;
    for (char32_t c : charactersOf(utf8)) {
        if (!fontHas(c)) c = '?';
        if (c == '&') text += "&amp;";
        else if (c == '<') text += "&lt;";
        else if (c == '>') text += "&gt;";
        else if (c < 0x80) text += char(c);
        else if (c < 0x800) text += {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
        else text += {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
    }
    return text;
}

// Text in SVG is the font's as well as can be: monospace, scaled to the glyphs.
std::string svgOf(const Layout& l) {
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      std::to_string(l.width) + "\" height=\"" + std::to_string(l.height) + "\" viewBox=\"0 0 " +
                      std::to_string(l.width) + " " + std::to_string(l.height) + "\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"" + hex(Background) + "\"/>\n";
    const auto rect = [&svg](int x, int y, int width, int height, Colour colour) {
        svg += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" + std::to_string(width) +
               "\" height=\"" + std::to_string(height) + "\" fill=\"" + hex(colour) + "\"/>\n";
    };
    for (const Square& s : l.squares) {
        rect(s.x, s.y, s.size, s.size, s.look->colour);
        for (const MarkRect& m : markRects(s.look->mark, s.size))
            rect(s.x + m.x, s.y + m.y, m.width, m.height, s.look->markColour);
    }
    for (const TextLine& t : l.texts)
        svg += "<text x=\"" + std::to_string(t.x) + "\" y=\"" + std::to_string(t.y + GlyphHeight * t.scale) +
               "\" font-family=\"monospace\" font-size=\"" + std::to_string(9 * t.scale) + "\" fill=\"" + hex(Ink) +
               "\">" + svgText(t.text) + "</text>\n";
    return svg + "</svg>\n";
}

bool namesSvg(const std::wstring& fileName) {
    const size_t dot = fileName.rfind(L'.');
    if (dot == std::wstring::npos || fileName.size() - dot != 4) return false;
    std::wstring extension = fileName.substr(dot + 1);
    for (wchar_t& c : extension) c = c >= L'a' && c <= L'z' ? wchar_t(c - L'a' + L'A') : c;
    return extension == L"SVG";
}

}  // namespace

bool writeMapPicture(const std::wstring& fileName, const SectorMap& map, const std::string& title,
                     std::string* reason) {
    const Layout layout = layOut(map, title);
    std::vector<uint8_t> bytes;
    if (namesSvg(fileName)) {
        const std::string svg = svgOf(layout);
        bytes.assign(svg.begin(), svg.end());
    } else {
        pngOf(layout, bytes);
    }
    std::string why;
    if (writeOutputFile(fileName, bytes.data(), bytes.size(), why)) return true;
    if (reason) *reason = why;
    return false;
}

}  // namespace Tarvelin
