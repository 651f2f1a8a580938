// The output file that replaces the user's file only when kept: what is on disk after each
// way out, and that nothing is left beside the target.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/ReplacingFile.h"

namespace Tarvelin {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh directory of its own, so that entries() can prove that nothing but the
// expected files is there.
class ReplacingFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An array, not a pointer to a literal, because mkdtemp writes the final name over the
        // X's.
        char pattern[] = "/tmp/morvane-replace-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
        // Directory iteration has no defined order, and the tests compare whole lists.
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::string contentOf(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Returns void because the ASSERT macros need that; a failure in here leaves this helper, not
    // the calling test.
    static void put(ReplacingFile& file, const std::string& text) {
        ASSERT_NE(file.stream(), nullptr);
        ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file.stream()), text.size());
    }

    fs::path dir;
};

TEST_F(ReplacingFileTest, KeptTakesTheTargetsPlaceAndDiscardedLeavesIt) {
    const fs::path target = dir / "disk.adf";
    {
        ReplacingFile file;
        ASSERT_TRUE(file.create(target.wstring()));
        put(file, "first");
        EXPECT_FALSE(fs::exists(target)) << "nothing in the target's place before it is kept";
        EXPECT_TRUE(file.keep());
        // keep also closes the stream, so nothing can be written after it.
        EXPECT_EQ(file.stream(), nullptr);
    }
    EXPECT_EQ(contentOf(target), "first");
    // Both ways of giving up, the call and the destructor, must leave "first" in place. The longer
    // text would show if it had reached the target.
    for (bool explicitly : {true, false}) {
        ReplacingFile file;
        ASSERT_TRUE(file.create(target.wstring()));
        put(file, "second, much longer than the first");
        if (explicitly) file.discard();  // else the destructor does it
    }
    EXPECT_EQ(contentOf(target), "first");
    {
        ReplacingFile file;
        ASSERT_TRUE(file.create(target.wstring()));
        put(file, "third");
        EXPECT_TRUE(file.keep());
    }
    EXPECT_EQ(contentOf(target), "third");
    // One entry after four rounds: neither keeping nor discarding leaves a working file.
    EXPECT_EQ(entries(), std::vector<std::string>{"disk.adf"});
}

TEST_F(ReplacingFileTest, ANewFileLeftByAnEarlierRunIsPassedOver) {
    const fs::path target = dir / "disk.adf";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // create runs.
    std::ofstream(dir / "disk.adf.partial") << "left over";
    ReplacingFile file;
    ASSERT_TRUE(file.create(target.wstring()));
    put(file, "new");
    EXPECT_TRUE(file.keep());
    EXPECT_EQ(contentOf(target), "new");
    // The occupied name is neither reused nor cleaned up; it may belong to someone else.
    EXPECT_EQ(contentOf(dir / "disk.adf.partial"), "left over");
    EXPECT_EQ(entries(), (std::vector<std::string>{"disk.adf", "disk.adf.partial"}));
}

// Covers a target that is a directory and one whose parent does not exist. The final listing shows
// that refusal creates nothing.
TEST_F(ReplacingFileTest, WhatCannotBeATargetIsRefused) {
    fs::create_directory(dir / "folder.adf");
    ReplacingFile file;
    EXPECT_FALSE(file.create((dir / "folder.adf").wstring()));
    EXPECT_FALSE(file.create((dir / "missing" / "disk.adf").wstring()));
    EXPECT_EQ(file.stream(), nullptr);
    EXPECT_EQ(entries(), std::vector<std::string>{"folder.adf"});
}

TEST_F(ReplacingFileTest, AFailedRenameKeepsNothingAndSaysSo) {
    const fs::path target = dir / "disk.adf";
    ReplacingFile file;
    ASSERT_TRUE(file.create(target.wstring()));
    put(file, "new");
    // Something else takes the name meanwhile, and a file cannot replace a directory.
    fs::create_directory(target);
    // With a file inside, the directory could not be replaced even by another directory.
    std::ofstream(target / "inside") << "x";
    EXPECT_FALSE(file.keep());
    EXPECT_TRUE(fs::is_directory(target));
    // file is still in scope, so keep itself has removed the working file, not the destructor.
    EXPECT_EQ(entries(), std::vector<std::string>{"disk.adf"});
}

// Renaming a file over a device would replace the device node with a plain file. The check for a
// character device shows that this did not happen.
TEST_F(ReplacingFileTest, ADeviceIsWrittenDirectly) {
    ReplacingFile file;
    ASSERT_TRUE(file.create(L"/dev/null"));
    put(file, "gone");
    EXPECT_TRUE(file.keep());
    struct stat facts {};
    ASSERT_EQ(stat("/dev/null", &facts), 0);
    EXPECT_TRUE(S_ISCHR(facts.st_mode));
}

}  // namespace
}  // namespace Tarvelin
