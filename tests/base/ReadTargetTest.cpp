// Where a read puts its image: beside a file that exists, under a name that says the read did
// not end, and over the old file only when the user did not stop the read.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/ReadTarget.h"

namespace Tarvelin {
namespace {

namespace fs = std::filesystem;

// Each test works in a new directory of its own under /tmp, removed with all it holds afterwards.
// The helpers take names relative to it.
class ReadTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp() writes the final name over the X's in place, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/morvane-read-target-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::wstring name(const std::string& file) const { return (dir / file).wstring(); }
    void put(const std::string& file, const std::string& content) const { std::ofstream(dir / file) << content; }
    std::string contentOf(const std::string& file) const {
        std::ifstream in(dir / file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Sorted, since a directory iterator gives its entries in no set order and the tests compare
    // whole lists. Folders below are not entered.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
};

TEST_F(ReadTargetTest, TheInterruptedNameKeepsTheExtensionAndCountsOnWhenTaken) {
    fs::create_directory(dir / "my.disks");
    // With the plain interrupted name and number 2 both taken, disk.adf has to get number 3; the
    // other names meet no such file and get no number.
    put("disk.interrupted.adf", "taken");
    put("disk.interrupted-2.adf", "taken");
    struct Case {
        std::string given, expected;
    };
    const Case cases[] = {
        {"disk.adf", "disk.interrupted-3.adf"},
        {"Disk.SCP", "Disk.interrupted.SCP"},
        {"my.disks/game", "my.disks/game.interrupted"},  // the "." of the folder is no extension
        {"my.disks/.adf", "my.disks/.adf.interrupted"},
        {"a.b.scp", "a.b.interrupted.scp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(interruptedNameFor(name(c.given)), name(c.expected));
    }
}

TEST_F(ReadTargetTest, AReadStoppedPartWayKeepsTheOldFileAndAFinishedOneReplacesIt) {
    struct Case {
        const char* name;
        bool old, wrote, stopped;
        std::vector<std::string> entries;
        std::string image, content;  // image: where the read is, content: of disk.adf
    };
    const Case cases[] = {
        {"new file, finished", false, true, false, {"disk.adf"}, "disk.adf", "read"},
        {"new file, stopped", false, true, true, {"disk.adf"}, "disk.adf", "read"},
        {"old file, finished", true, true, false, {"disk.adf"}, "disk.adf", "read"},
        {"old file, stopped", true, true, true, {"disk.adf", "disk.interrupted.adf"}, "disk.interrupted.adf", "old"},
        {"old file, nothing read", true, false, true, {"disk.adf"}, "", "old"},
        {"no file, nothing read", false, false, false, {}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same path is emptied for each row, so a file left by one row cannot decide the names
        // of the next.
        fs::remove_all(dir);
        fs::create_directory(dir);
        // The old file must be there before the target is built: besideOld() and writeName() are
        // asked before anything is written.
        if (c.old) put("disk.adf", "old");
        const ReadTarget target(name("disk.adf"));
        EXPECT_EQ(target.besideOld(), c.old);
        EXPECT_EQ(target.writeName(), name(c.old ? "disk.interrupted.adf" : "disk.adf"));
        if (c.wrote) put(fs::path(target.writeName()).filename().string(), "read");
        const ReadTarget::Placed placed = target.place(c.wrote, c.stopped);
        EXPECT_EQ(placed.image, c.image.empty() ? std::wstring() : name(c.image));
        // Only the row with an old file, bytes written and a stop sets this. When nothing was read
        // the old file stays too, but there is no second file to speak of.
        EXPECT_EQ(placed.keptOld, c.old && c.wrote && c.stopped);
        EXPECT_FALSE(placed.replaceFailed);
        EXPECT_EQ(entries(), c.entries);
        // A file that is not there reads as no bytes, so the row without a file needs no case of
        // its own.
        EXPECT_EQ(contentOf("disk.adf"), c.content);
        if (placed.keptOld) {
            EXPECT_EQ(contentOf("disk.interrupted.adf"), "read");
        }
    }
}

}  // namespace
}  // namespace Tarvelin
