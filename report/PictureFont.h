#pragma once
// The pixel font of the sector map's picture, 5 pixels wide: the printable ASCII characters and
// the letters of Latin-1, so a volume or file name shows as it is written. A glyph is 11 rows:
// two above the capitals for their accents, seven of capitals and digits (lower case from the
// third of them), two below for descenders and the cedilla. Bit 4 of a row is its leftmost pixel.
#include <array>
#include <cstdint>
#include <string>

namespace Tarvelin {

inline constexpr int GlyphWidth = 5, GlyphAdvance = 6;
inline constexpr int GlyphAbove = 2, GlyphHeight = 7, GlyphBelow = 2;
inline constexpr int GlyphRows = GlyphAbove + GlyphHeight + GlyphBelow;

using Glyph = std::array<uint8_t, GlyphRows>;

// The characters of UTF-8 text; each byte that is no part of a UTF-8 sequence gives U+FFFD.
std::u32string charactersOf(const std::string& utf8);

bool fontHas(char32_t c);
// A character the font lacks is drawn as "?"; a space is blank.
Glyph glyphOf(char32_t c);

}  // namespace Tarvelin
