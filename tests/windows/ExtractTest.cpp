// Morvane.exe --extract on Windows: names the Amiga takes and Windows does not (its reserved
// characters, trailing dots and spaces, device names, names equal up to case) are changed as
// little as needed, nothing lands outside the folder, and the AmigaDOS date is each file's time.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/WideText.h"
#include "tests/support/AmigaImageWriter.h"
#include "tests/windows/WindowsTestSupport.h"

namespace Tarvelin {
namespace {

using testing::ScratchFolder;
using Bytes = std::vector<uint8_t>;

// Lists a folder's entries, files and subfolders alike, without descending. The order a search
// returns them in depends on the file system, so the names are sorted to let callers compare whole
// vectors.
std::vector<std::wstring> namesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry{};
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    // A folder that is missing or cannot be searched gives an empty list, the same as one with no
    // entries.
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

// Builds an image in memory, extracts it with the real program and looks at what landed on disk.
// Each file has its own length and fill byte, so its content tells which Amiga file it came from.
TEST(WindowsExtract, NamesWindowsCannotTakeAreChangedAndKeptApart) {
    ScratchFolder scratch;
    testing::AmigaImageWriter w({true, false, true, true, "Crafted"});
    const uint32_t dir = w.addDirectory(w.root(), "..\\up");
    w.addFile(dir, "inside", Bytes(10, 1));
    w.addFile(w.root(), "what?*", Bytes(11, 2));
    w.addFile(w.root(), "CON", Bytes(12, 3));
    w.addFile(w.root(), "aux.txt", Bytes(13, 4));
    w.addFile(w.root(), "dots...", Bytes(14, 5));
    w.addFile(w.root(), "Readme", Bytes(15, 6));
    w.addFile(w.root(), "README", Bytes(16, 7));
    w.addFile(w.root(), "D\xfcsseldorf", Bytes(17, 8));  // Latin-1 on the disk
    const Bytes image = w.image();
    ASSERT_TRUE(testing::writeWholeFile(scratch / L"disk.adf", std::string(image.begin(), image.end())));

    const testing::ProgramRun run = testing::runMorvane({L"--extract", scratch / L"disk.adf", scratch / L"out"}, scratch);
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    // The listing must match exactly, so a stray "up" beside "out" fails here. morvane-output.txt
    // is the program's output, captured by runMorvane.
    EXPECT_EQ(namesIn(scratch.path()), (std::vector<std::wstring>{L"disk.adf", L"morvane-output.txt", L"out"}));
    const std::vector<std::wstring> names = namesIn(scratch / L"out");
    const std::vector<std::wstring> expected = {L"CON_",   L"D\u00FCsseldorf", L"README~2",     L"Readme", L"aux_.txt",
                                                L"dots___", L"manifest.json",  L"what__",       L".._up"};
    for (const wchar_t* name : {L"CON_", L"D\u00FCsseldorf", L"aux_.txt", L"dots___", L"manifest.json", L"what__", L".._up"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << toUtf8(name);
    // Either spelling may keep its name while the other gets ~2, so both outcomes pass.
    const bool readmes = (std::find(names.begin(), names.end(), L"Readme") != names.end() &&
                          std::find(names.begin(), names.end(), L"README~2") != names.end()) ||
                         (std::find(names.begin(), names.end(), L"README") != names.end() &&
                          std::find(names.begin(), names.end(), L"Readme~2") != names.end());
    EXPECT_TRUE(readmes);
    // Seven names looked up above plus the two readmes make nine; an equal count means nothing
    // else was written. Only the size of expected is used, so its order does not matter.
    EXPECT_EQ(names.size(), expected.size());
    EXPECT_EQ(namesIn(scratch / L"out\\.._up"), std::vector<std::wstring>{L"inside"});
    EXPECT_EQ(testing::readWholeFile(scratch / L"out\\CON_"), Bytes(12, 3));

    // 1994-06-06 14:05:09 on the Amiga's clock, as local time here.
    HANDLE file = CreateFileW((scratch / L"out\\aux_.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME written{}, local{};
    GetFileTime(file, nullptr, nullptr, &written);
    CloseHandle(file);
    // This conversion applies the UTC offset in force now, not the one for June 1994, so the hour
    // matches only if the file's time was set with that same offset.
    FileTimeToLocalFileTime(&written, &local);
    SYSTEMTIME clock{};
    FileTimeToSystemTime(&local, &clock);
    EXPECT_EQ(clock.wYear, 1994);
    EXPECT_EQ(clock.wMonth, 6);
    EXPECT_EQ(clock.wDay, 6);
    EXPECT_EQ(clock.wHour, 14);
    EXPECT_EQ(clock.wMinute, 5);
    EXPECT_EQ(clock.wSecond, 9);
}

}  // namespace
}  // namespace Tarvelin
