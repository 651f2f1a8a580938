// File names reach the file system byte for byte, whatever the locale and whether or not they
// are UTF-8: each name read into lands on a file of exactly that name, no two names on one
// file, and the write opens it again.
#include <gtest/gtest.h>

#include "base/WideText.h"
#include "tests/console/ProgramOnBoard.h"

namespace Tarvelin {
namespace {

using namespace testing;

const std::vector<std::string> Names = {
    "disk\xE9.adf",          // Latin-1
    "disk\xEF\xBF\xBD.adf",  // U+FFFD itself, in UTF-8: must not meet the one above
    "disk\xC3(.adf",         // a sequence cut short
    "a\xC0\xAF" "b.adf",     // an overlong "/"
    "s\xED\xA0\x80.adf",     // an encoded surrogate
    "f\xF4\x90\x80\x80.adf", // above U+10FFFF
    "disk\xC3\xA9.adf",      // valid UTF-8
};

TEST(FileNameBytes, EveryByteStringSurvivesTheWideString) {
    for (const std::string& name : Names) EXPECT_EQ(toUtf8(fromUtf8(name)), name);
    EXPECT_EQ(fromUtf8("disk\xC3\xA9"), L"disk\u00E9");
    EXPECT_EQ(fromUtf8("\xF0\x9F\x98\x80"), L"\U0001F600");
    EXPECT_NE(fromUtf8("disk\xE9"), fromUtf8("disk\xEF\xBF\xBD"));
    EXPECT_EQ(fromUtf8("a\xC0\xAF" "b").find(L'/'), std::wstring::npos);
}

TEST(FileNameBytes, ReadAndWriteUseTheNameAsGiven) {
    sim::VirtualBoard board;
    // The read stops at cylinder 1: two tracks are enough to show where the file went.
    ASSERT_TRUE(startBoard(board, [](sim::BoardConfig& c) { c.drive.sectors.push_back(unreadableSectorOn(1, 0)); }));
    for (const char* locale : {"C", "C.UTF-8"}) {
        SCOPED_TRACE(locale);
        TempDir dir;
        ProgramOptions options;
        options.environment = {{"LC_ALL", locale}};
        options.workingDirectory = dir.path().string();
        for (const std::string& name : Names) {
            const ProgramRun read = runOnBoard(board, {name}, options);
            EXPECT_NE(read.output.find(finalLine("File aborted.")), std::string::npos) << tailOf(read.output);
        }
        std::vector<std::string> expected = Names;
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(dir.entries(), expected);
        for (const std::string& name : Names) {
            EXPECT_TRUE(bytesOf(dir / name) == firstTracksOf("dd-random.adf", 2));
            const ProgramRun written = runOnBoard(board, {name, "WRITE"}, options);
            EXPECT_NE(written.output.find("\nFile written to disk" + std::string(63, ' ')), std::string::npos)
                << tailOf(written.output);
        }
    }
}

}  // namespace
}  // namespace Tarvelin
