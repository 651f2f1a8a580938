// The file seam on Windows: names the ANSI code page cannot spell open, read, replace and go
// away by their UTF-16 names, and what is not a regular file is never opened for reading.
#include <gtest/gtest.h>

#include "base/FileSystem.h"
#include "base/ReplacingFile.h"
#include "base/WideText.h"
#include "tests/windows/WindowsTestSupport.h"

namespace Tarvelin {
namespace {

using testing::ScratchFolder;

// Latin, Greek, CJK, and U+1D11E as a surrogate pair.
const std::wstring UnusualName = L"\u00C4miga \u03A9 \u65E5\u672C \xD834\xDD1E.adf";

// Appends by the count fread gives, so zero bytes inside the file are kept. A read error ends the
// loop just as the end of the file does.
std::string readAll(std::FILE* file) {
    std::string text;
    char chunk[256];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, got);
    return text;
}

// Follows one name through its whole life: created, refused a second time, looked at, read back
// and removed. The inner blocks end each handle before the next step touches the same name.
TEST(WindowsFiles, WideNamesAreCreatedReadAndRemovedByTheirOwnName) {
    ScratchFolder scratch;
    const std::wstring name = scratch / UnusualName;
    {
        FileHandle file = openFile(name, FileAccess::CreateNew);
        ASSERT_TRUE(file);
        // Five letters, CR, LF and 0x1A make the 8 bytes; the count is written out because the
        // text is compared byte for byte later.
        ASSERT_EQ(std::fwrite("board\r\n\x1A", 1, 8, file.get()), 8u);
        // The handle is moved into closeFile, whose answer is checked because buffered bytes may
        // reach the disk only at the close.
        ASSERT_TRUE(closeFile(std::move(file)));
    }
    EXPECT_FALSE(openFile(name, FileAccess::CreateNew)) << "a new file never replaces one";
    const FileFacts facts = lookAtFile(name);
    EXPECT_EQ(facts.kind, FileKind::Regular);
    EXPECT_TRUE(facts.writable);
    EXPECT_EQ(facts.realName, name);
    {
        FileHandle file = openFile(name, FileAccess::ReadExisting);
        ASSERT_TRUE(file);
        // Binary both ways: no line-end translation, and 0x1A does not end the file.
        EXPECT_EQ(readAll(file.get()), std::string("board\r\n\x1A", 8));
    }
    EXPECT_TRUE(removeFile(name));
    EXPECT_EQ(lookAtFile(name).kind, FileKind::Missing);
}

TEST(WindowsFiles, OnlyARegularFileOpensForReading) {
    ScratchFolder scratch;
    // The folder carries a disk image's extension, so the answer has to come from what the entry
    // is and not from how it is spelled.
    ASSERT_TRUE(CreateDirectoryW((scratch / L"folder.adf").c_str(), nullptr));
    EXPECT_EQ(lookAtFile(scratch / L"folder.adf").kind, FileKind::Directory);
    EXPECT_FALSE(openFile(scratch / L"folder.adf", FileAccess::ReadExisting));
    EXPECT_FALSE(openFile(scratch / L"missing.adf", FileAccess::ReadExisting));
    // Reserved device names are devices in every folder and with any extension.
    for (const std::wstring& device : std::vector<std::wstring>{L"NUL", L"nul.adf", L"\\\\.\\NUL", L"COM1", scratch / L"CON.adf"}) {
        EXPECT_FALSE(openFile(device, FileAccess::ReadExisting)) << toUtf8(device);
        EXPECT_EQ(lookAtFile(device).kind, FileKind::Other) << toUtf8(device);
    }
}

// A refused create must also leave the contents alone, hence the read at the end. The read-only
// attribute does not hold up the clean-up: ScratchFolder resets attributes before it deletes.
TEST(WindowsFiles, AReadOnlyFileIsNotWritable) {
    ScratchFolder scratch;
    const std::wstring name = scratch / L"locked.adf";
    ASSERT_TRUE(testing::writeWholeFile(name, "old"));
    ASSERT_TRUE(SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(lookAtFile(name).writable);
    ReplacingFile output;
    EXPECT_FALSE(output.create(name));
    EXPECT_EQ(testing::readWholeFile(name), testing::Bytes({'o', 'l', 'd'}));
}

TEST(WindowsFiles, AKeptFileTakesTheOldOnesPlaceAndAttributes) {
    ScratchFolder scratch;
    const std::wstring name = scratch / UnusualName;
    ASSERT_TRUE(testing::writeWholeFile(name, "old contents"));
    // Hidden is an attribute a newly written file would not have by itself, so finding it after
    // keep() shows that it was carried over.
    ASSERT_TRUE(SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_HIDDEN));
    ReplacingFile output;
    ASSERT_TRUE(output.create(name));
    // fputs answers a negative number on failure and any non-negative one on success.
    ASSERT_GE(std::fputs("new", output.stream()), 0);
    EXPECT_EQ(testing::readWholeFile(name), testing::Bytes(std::begin("old contents"), std::end("old contents") - 1))
        << "the old file stays until the new one is kept";
    ASSERT_TRUE(output.keep());
    EXPECT_EQ(testing::readWholeFile(name), testing::Bytes({'n', 'e', 'w'}));
    EXPECT_NE(GetFileAttributesW(name.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    // The new contents are gathered under the name with ".partial" added; after keep() nothing may
    // be left there.
    EXPECT_EQ(lookAtFile(name + L".partial").kind, FileKind::Missing);
}

TEST(WindowsFiles, ADiscardedFileLeavesTheOldOneAsItWas) {
    ScratchFolder scratch;
    const std::wstring name = scratch / L"disk.adf";
    ASSERT_TRUE(testing::writeWholeFile(name, "old"));
    {
        // The block ends without keep(), so the destructor has to discard the half-written output.
        // The checks come after the block because only then has it run.
        ReplacingFile output;
        ASSERT_TRUE(output.create(name));
        std::fputs("half a disk", output.stream());
    }
    EXPECT_EQ(testing::readWholeFile(name), testing::Bytes({'o', 'l', 'd'}));
    EXPECT_EQ(lookAtFile(name + L".partial").kind, FileKind::Missing);
}

}  // namespace
}  // namespace Tarvelin
