// The picture's font: every printable ASCII character and every Latin-1 letter has a glyph of
// its own, accents sit above or below the letter they go with, and a title in UTF-8 is drawn
// character by character, not byte by byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "report/MapPicture.h"
#include "report/PictureFont.h"
#include "tests/console/SectorMapChecks.h"

namespace Tarvelin {
namespace {

using testing::Bytes;
using testing::bytesOf;
using testing::pngPixels;

std::vector<char32_t> fontCharacters() {
    std::vector<char32_t> all;
    for (char32_t c = 0x20; c < 0x7F; ++c) all.push_back(c);
    for (char32_t c = 0xC0; c <= 0xFF; ++c) all.push_back(c);
    return all;
}

TEST(PictureFont, EveryPrintableAsciiCharacterAndLatin1LetterHasAGlyphOfItsOwn) {
    std::set<Glyph> seen;
    for (char32_t c : fontCharacters()) {
        SCOPED_TRACE(uint32_t(c));
        EXPECT_TRUE(fontHas(c));
        EXPECT_TRUE(seen.insert(glyphOf(c)).second) << "drawn like another character";
    }
    EXPECT_EQ(glyphOf(' '), Glyph{});
    EXPECT_FALSE(fontHas(U'\u20AC'));
    EXPECT_EQ(glyphOf(U'\u20AC'), glyphOf('?'));
    EXPECT_EQ(glyphOf(U'\uFFFD'), glyphOf('?'));
}

// Rows above the capitals, above the small letters, below the line.
TEST(PictureFont, AnAccentIsItsLetterWithMarksAboveOrBelowIt) {
    struct Case {
        char32_t accented, letter;
        int fromRow, toRow;  // where the accent's pixels may be
    };
    const Case cases[] = {
        {U'\u00DC', 'U', 0, GlyphAbove},                            // Ü
        {U'\u00C5', 'A', 0, GlyphAbove},                            // Å
        {U'\u00FC', 'u', GlyphAbove, GlyphAbove + 2},               // ü
        {U'\u00E9', 'e', GlyphAbove, GlyphAbove + 2},               // é
        {U'\u00C7', 'C', GlyphAbove + GlyphHeight, GlyphRows},      // Ç
        {U'\u00E7', 'c', GlyphAbove + GlyphHeight, GlyphRows},      // ç
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(uint32_t(c.accented));
        const Glyph accented = glyphOf(c.accented), letter = glyphOf(c.letter);
        bool marked = false;
        for (int row = 0; row < GlyphRows; ++row) {
            const uint8_t extra = accented[size_t(row)] & uint8_t(~letter[size_t(row)]);
            EXPECT_EQ(accented[size_t(row)] & letter[size_t(row)], letter[size_t(row)]) << "row " << row;
            if (row < c.fromRow || row >= c.toRow) {
                EXPECT_EQ(extra, 0) << "row " << row;
            }
            marked = marked || extra != 0;
        }
        EXPECT_TRUE(marked);
    }
    // The small letters are not the capitals made small: they have their own shapes.
    for (char c = 'a'; c <= 'z'; ++c) EXPECT_NE(glyphOf(char32_t(c)), glyphOf(char32_t(c - 'a' + 'A'))) << c;
}

TEST(PictureFont, Utf8GivesItsCharactersAndEachByteOfAnythingElseAReplacement) {
    struct Case {
        std::string text;
        std::u32string characters;
    };
    const Case cases[] = {
        {"D\xc3\xbc" "sseldorf", U"D\u00FCsseldorf"},
        {"\xe2\x82\xac 1", U"\u20AC 1"},
        {"\xf0\x9f\x92\xbe", U"\U0001F4BE"},
        {"a\xff" "b", U"a\uFFFDb"},                      // not UTF-8 at all
        {"cut \xc3", U"cut \uFFFD"},                 // a sequence cut short
        {"\xc0\xaf", U"\uFFFD\uFFFD"},               // too long a form of "/"
        {"\xed\xa0\x80", U"\uFFFD\uFFFD\uFFFD"},     // a surrogate
    };
    for (const Case& c : cases) EXPECT_EQ(charactersOf(c.text), c.characters) << c.text;
}

// The title is drawn at scale 2 from the picture's margin of 16 pixels.
TEST(MapPicture, ATitleInUtf8IsDrawnCharacterByCharacter) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("morvane-font-" + std::to_string(getpid()) + ".png");
    const std::string title = "Sector map DD - D\xc3\xbc" "sseldorf \xc3\x85r \xc3\xa7" "a?.adf";
    ASSERT_TRUE(writeMapPicture(file.wstring(), SectorMap(false, 80), title));
    uint32_t width = 0, height = 0;
    const std::vector<uint32_t> pixels = pngPixels(bytesOf(file), width, height);
    std::filesystem::remove(file);
    ASSERT_EQ(pixels.size(), size_t(width) * height);
    constexpr int Left = 16, Top = 16, Scale = 2;
    constexpr uint32_t Ink = 0x202020, Paper = 0xffffff;
    const std::u32string characters = charactersOf(title);
    ASSERT_LE(Left + int(characters.size()) * GlyphAdvance * Scale, int(width));
    for (size_t i = 0; i < characters.size(); ++i) {
        const Glyph glyph = glyphOf(characters[i]);
        for (int row = 0; row < GlyphRows; ++row)
            for (int col = 0; col < GlyphAdvance; ++col) {
                const bool inked = col < GlyphWidth && (glyph[size_t(row)] >> (GlyphWidth - 1 - col)) & 1;
                const int x = Left + (int(i) * GlyphAdvance + col) * Scale, y = Top + (row - GlyphAbove) * Scale;
                ASSERT_EQ(pixels[size_t(y) * width + size_t(x)], inked ? Ink : Paper)
                    << "character " << i << ", row " << row << ", column " << col;
            }
    }
}

}  // namespace
}  // namespace Tarvelin
