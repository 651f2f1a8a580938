// Wide strings are UTF-16 on Windows: characters above U+FFFF travel as surrogate pairs, and the
// bytes that are not UTF-8 still come back unchanged.
#include <gtest/gtest.h>

#include "base/WideText.h"

namespace Tarvelin {
namespace {

static_assert(sizeof(wchar_t) == 2, "these tests are about UTF-16 wide strings");

struct Utf16Case {
    const char* name;
    std::string utf8;
    std::wstring utf16;
};

class WideTextUtf16 : public ::testing::TestWithParam<Utf16Case> {};

TEST_P(WideTextUtf16, ConvertsBothWays) {
    const Utf16Case& c = GetParam();
    EXPECT_EQ(fromUtf8(c.utf8), c.utf16);
    EXPECT_EQ(toUtf8(c.utf16), c.utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Names, WideTextUtf16,
    ::testing::Values(
        Utf16Case{"Ascii", "disk.adf", L"disk.adf"},
        Utf16Case{"TwoAndThreeBytes", "\xC3\x84miga \xE2\x98\x83.adf", L"\u00C4miga \u2603.adf"},
        // U+1D11E (musical G clef) and U+10FFFF, the first and last planes beyond the BMP.
        Utf16Case{"SurrogatePairs", "\xF0\x9D\x84\x9E \xF4\x8F\xBF\xBF", {0xD834, 0xDD1E, L' ', 0xDBFF, 0xDFFF}},
        Utf16Case{"PairNextToEscapedByte", "\xF0\x90\x80\x80\xFF", {0xD800, 0xDC00, 0xDCFF}},
        Utf16Case{"EscapedBytes", "a\x80\xFE" "b", {L'a', 0xDC80, 0xDCFE, L'b'}}),
    [](const ::testing::TestParamInfo<Utf16Case>& info) { return std::string(info.param.name); });

TEST(WideTextUtf16, AnEncodedSurrogateIsBytesNotACharacter) {
    // ED A0 80 would be U+D800 in UTF-8's form: not valid, so three escaped bytes, and back.
    const std::string bytes = "\xED\xA0\x80";
    const std::wstring wide = fromUtf8(bytes);
    EXPECT_EQ(wide, (std::wstring{0xDCED, 0xDCA0, 0xDC80}));
    EXPECT_EQ(toUtf8(wide), bytes);
}

TEST(WideTextUtf16, LoneSurrogatesOutsideTheEscapesBecomeReplacementCharacters) {
    // A high surrogate without its low half (at the end, or before another character) and a low
    // surrogate below U+DC80 stand for no byte and no character.
    EXPECT_EQ(toUtf8({0xD834}), "\xEF\xBF\xBD");
    EXPECT_EQ(toUtf8({0xD834, L'x'}), "\xEF\xBF\xBDx");
    EXPECT_EQ(toUtf8({0xDC7F}), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace Tarvelin
