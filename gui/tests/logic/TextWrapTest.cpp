// Notes fitted to the picture's width: words kept whole where they fit, a path broken after
// its separators, lines already there kept.
#include <gtest/gtest.h>

#include "gui/logic/TextWrap.h"

namespace {

using namespace Tarvelin;

// One unit per character: widths are counts.
int length(const std::wstring& text) { return int(text.size()); }

TEST(TextWrap, WordsStayWholeAndAPathBreaksAfterItsSeparators) {
    const struct {
        const char* name;
        const wchar_t* text;
        int width;
        const wchar_t* wrapped;
    } cases[] = {
        {"fits", L"Aborted: 3 of 160 tracks.", 40, L"Aborted: 3 of 160 tracks."},
        {"at spaces", L"Aborted: the file holds 3 of 160 tracks.", 20, L"Aborted: the file\nholds 3 of 160\ntracks."},
        {"a path", L"/tmp/a-folder/another/disk.adf", 16, L"/tmp/a-folder/\nanother/disk.adf"},
        {"a Windows path", L"C:\\Users\\amiga\\disks\\game.adf", 16, L"C:\\Users\\amiga\\\ndisks\\game.adf"},
        {"no separator", L"abcdefghijklmnop", 6, L"abcdef\nghijkl\nmnop"},
        {"lines kept", L"one\n/tmp/x/y.adf\nend", 8, L"one\n/tmp/x/\ny.adf\nend"},
        {"exactly the width", L"12345 67890", 5, L"12345\n67890"},
        {"empty", L"", 10, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wrapText(c.text, c.width, length), c.wrapped);
    }
}

}  // namespace
