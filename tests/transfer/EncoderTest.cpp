// The track encoders against byte layouts worked out by hand.
//
// Worked example, the sync word 44 89:
//   bits      0 1 0 0 0 1 0 0 | 1 0 0 0 1 0 0 1 | filler 1 0 1 0 ...
//   index     0 1 2 3 4 5 6 7   8 9 ...      15   16 17 ...
//   The primed history puts transitions at -6, -4, -2. Transitions of the data at 1, 5, 8,
//   12, 15, filler at 16, 18, ... An interval is emitted three bits after the transition
//   that ends it:
//     ends at  -2   1   5   8  12  15  16  18
//     cells     2   3   4   3   4   3   1   2
//     emitted   1   4   8  11  15  18  19  21   (bit index appended)
//   history at emission (bits index-6..index, oldest first) and its mark:
//     bit 1:  0101001 = 0x29 -> 8      bit 11: 1001000 = 0x48 -> 8
//     bit 4:  1001000 = 0x48 -> 8      bit 15: 0001001 = 0x09 -> 4
//     bit 8:  0001001 = 0x09 -> 4      bit 18: 1001101 = 0x4D -> 0
//   HD codes (clamp 2..4, minus 1): 1 2 3 2 | 3 2 1 1, placed 4th:7-6 1st:5-4 2nd:3-2 3rd:1-0
//     byte 0 = 10 01 10 11 = 0x9B; byte 1 = 01 11 10 01 = 0x79 (the data ran out in it), 0x00.
//   DD nibbles (previous cells - 2) | mark, previous starting at 2:
//     0|8, 0|8, 1|4, 2|8 | 1|4, 2|0  ->  0x88 0xA5 0x25 (the data ran out in the third byte)
//     without marks: 0x00 0x21 0x21.
//
// Worked example, one 0x00 byte: transitions only at -2 and the filler at 8, 10, 12 ...
//   ends at -2 (2 cells, emitted at bit 1), 8 (10 cells, bit 11), 10 (2, bit 13), 12 (2, bit 15).
//   HD: 1, 3 (10 clamped to 4), 1, 1 -> 01 01 11 01 = 0x5D, then 0x00.
//   DD: history at bit 1 is 0101000 = 0x28 -> 8; at bit 11 it is 0001010 = 0x0A -> 4.
//     nibbles 0|8, 0|4 -> 0x48; the data ran out in that byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "transfer/TrackEncoders.h"

namespace Tarvelin {
namespace {

using Bytes = std::vector<uint8_t>;

struct EncoderCase {
    std::string name;
    Bytes mfm;
    Bytes hdCodes;
    Bytes ddNibblesPrecomp;
    Bytes ddNibblesPlain;
};

class EncoderLayout : public ::testing::TestWithParam<EncoderCase> {};

TEST_P(EncoderLayout, MatchesHandWorkedBytes) {
    const EncoderCase& c = GetParam();
    Bytes out;
    ASSERT_TRUE(encodeHdCodes(c.mfm, out));
    EXPECT_EQ(out, c.hdCodes);
    ASSERT_TRUE(encodeDdNibbles(c.mfm, true, out));
    EXPECT_EQ(out, c.ddNibblesPrecomp);
    ASSERT_TRUE(encodeDdNibbles(c.mfm, false, out));
    EXPECT_EQ(out, c.ddNibblesPlain);
}

// 0xAA: transitions every second bit, four 2-cell intervals per byte, each emitted on an
// odd bit, so one code byte per data byte and two nibble bytes; no history matches a mark.
// 0x88 (1000 1000): after the primed -2, transitions at 0 and 4: intervals 2, 4, 4 ...
//   ends at -2 (2, emitted bit 1), 0 (2, bit 3), 4 (4, bit 7), 8 = filler (4, bit 11).
//   HD 1 1 3 3 -> 11 01 01 11 = 0xD7, 0x00.
//   Histories: bit 1 0101010 (0x2A, 0), bit 3 0101000 (0x28, 8), bit 7 0001000 (0x08, 0),
//   bit 11 0001010 (0x0A, 4). Nibbles 0|0, (2-2)|8 -> 0x80; (2-2)|0, (4-2)|4 -> 0x60, the
//   byte in which the data ran out. Without marks: 0x00 0x20.
const EncoderCase EncoderCases[] = {
    {"empty", {}, {0x55, 0x00}, {0x00}, {0x00}},
    {"oneAA", {0xAA}, {0x55, 0x00}, {0x00, 0x00}, {0x00, 0x00}},
    {"threeAA", {0xAA, 0xAA, 0xAA}, {0x55, 0x55, 0x55, 0x00}, Bytes(6, 0x00), Bytes(6, 0x00)},
    {"sync4489", {0x44, 0x89}, {0x9B, 0x79, 0x00}, {0x88, 0xA5, 0x25}, {0x00, 0x21, 0x21}},
    {"zeroByte", {0x00}, {0x5D, 0x00}, {0x48}, {0x00}},
    {"eightyEight", {0x88}, {0xD7, 0x00}, {0x80, 0x60}, {0x00, 0x20}},
};

INSTANTIATE_TEST_SUITE_P(HandWorked, EncoderLayout, ::testing::ValuesIn(EncoderCases),
                         [](const auto& info) { return info.param.name; });

// Decodes HD code bytes back into cell counts in time order.
std::vector<int> hdCells(const Bytes& codes) {
    std::vector<int> cells;
    for (size_t i = 0; i + 1 < codes.size(); ++i)
        for (int shift : {4, 2, 0, 6}) cells.push_back(((codes[i] >> shift) & 3) + 1);
    return cells;
}

TEST(EncoderLayout, LongAaTrackIsAllTwoCellCodes) {
    const Bytes mfm(11978, 0xAA);
    Bytes codes;
    ASSERT_TRUE(encodeHdCodes(mfm, codes));
    ASSERT_EQ(codes.size(), mfm.size() + 1);
    EXPECT_EQ(codes.back(), 0x00);
    for (size_t i = 0; i + 1 < codes.size(); ++i) ASSERT_EQ(codes[i], 0x55) << i;
    Bytes nibbles;
    ASSERT_TRUE(encodeDdNibbles(mfm, true, nibbles));
    EXPECT_EQ(nibbles, Bytes(mfm.size() * 2, 0x00));
}

// Valid MFM of 2, 3 and 4 cells: the code form carries every interval exactly, so decoding
// the codes gives back the cell sequence the data was built from.
TEST(EncoderLayout, CodesKeepTheTimingOfValidMfm) {
    const int pattern[] = {2, 3, 4, 3, 2, 2, 4, 4, 3, 2, 3, 4, 2, 2, 2, 3};
    std::vector<int> wanted;
    Bytes mfm;
    int bitCount = 0;
    uint8_t byte = 0;
    auto pushBit = [&](int bit) {
        byte = static_cast<uint8_t>((byte << 1) | bit);
        if (++bitCount % 8 == 0) mfm.push_back(byte);
    };
    // The primed history ends with 1 0, so the first interval already has one cell behind it.
    for (int n = 0; n < 400; ++n) {
        const int cells = pattern[n % 16];
        wanted.push_back(cells);
        for (int k = (n == 0 ? 1 : 0); k < cells - 1; ++k) pushBit(0);
        pushBit(1);
    }
    while (bitCount % 8 != 0) pushBit(0);
    Bytes codes;
    ASSERT_TRUE(encodeHdCodes(mfm, codes));
    const std::vector<int> got = hdCells(codes);
    // The first emitted interval is the primed one; the data's intervals follow. The last one
    // may still be in the scan's look-ahead when the data ends.
    ASSERT_GE(got.size(), wanted.size());
    EXPECT_EQ(got[0], 2);
    for (size_t i = 0; i + 1 < wanted.size(); ++i) ASSERT_EQ(got[i + 1], wanted[i]) << i;
}

}  // namespace
}  // namespace Tarvelin
