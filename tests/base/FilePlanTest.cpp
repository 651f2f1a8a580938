// Which names are one file, by what the file system says: every shape of name that leads to the
// same file (a path with "." and "..", a symbolic link, a hard link, a link to the folder), for
// files that exist and for files a job is about to make, and none of the names that do not.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/FilePlan.h"
#include "base/WideText.h"

namespace Tarvelin {
namespace {

namespace fs = std::filesystem;

class FilePlanTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/morvane-plan-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        fs::create_directory(dir / "sub");
        std::ofstream(dir / "disk.adf") << "image";
        std::ofstream(dir / "other.adf") << "image";
        fs::create_symlink(dir / "disk.adf", dir / "link.adf");
        fs::create_hard_link(dir / "disk.adf", dir / "hard.adf");
        fs::create_directory_symlink(dir / "sub", dir / "folderlink");
        fs::create_symlink(dir / "gone.adf", dir / "dangling.adf");
    }
    void TearDown() override { fs::remove_all(dir); }

    std::wstring name(const std::string& relative) const { return fromUtf8((dir / relative).string()); }

    fs::path dir;
};

TEST_F(FilePlanTest, NamesOfOneFileAreOneFileHoweverTheyAreSpelt) {
    struct Case {
        std::string a, b;
        bool same;
    };
    const std::vector<Case> cases = {
        // A file that is there.
        {"disk.adf", "disk.adf", true},
        {"disk.adf", "./disk.adf", true},
        {"disk.adf", "sub/../disk.adf", true},
        {"disk.adf", "link.adf", true},
        {"disk.adf", "hard.adf", true},
        {"disk.adf", "other.adf", false},
        {"disk.adf", "Disk.adf", false},  // another name on a file system that tells case apart
        // A file not made yet: its folder, however named, and its name there.
        {"new.json", "./new.json", true},
        {"sub/new.json", "folderlink/new.json", true},
        {"sub/new.json", "new.json", false},
        {"new.json", "new2.json", false},
        // A link that leads nowhere is replaced itself by a write: it is not its missing target.
        {"dangling.adf", "./dangling.adf", true},
        {"dangling.adf", "gone.adf", false},
        // A folder that is not there: nothing to compare by, and never taken for a clash.
        {"none/a.json", "none/a.json", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " and " + c.b);
        EXPECT_EQ(sameFile(identifyFile(name(c.a)), identifyFile(name(c.b))), c.same);
        // A name relative to the working folder is the same file as its full path.
        if (c.a == c.b && c.same) {
            const fs::path here = fs::current_path();
            fs::current_path(dir);
            EXPECT_TRUE(sameFile(identifyFile(fromUtf8(c.a)), identifyFile(name(c.a))));
            fs::current_path(here);
        }
    }
}

TEST_F(FilePlanTest, TheFirstClashNamesBothFilesAsGiven) {
    FilePlan plan;
    plan.addFile(name("disk.adf"), "the image");
    plan.addFile(L"", "the map picture");  // not given
    plan.addFile(name("r.json"), "the report");
    plan.addFile(name("link.adf"), "the earlier image");
    const std::optional<FileClash> clash = plan.firstClash();
    ASSERT_TRUE(clash.has_value());
    EXPECT_EQ(clash->first.name, name("disk.adf"));
    EXPECT_EQ(clash->first.what, "the image");
    EXPECT_EQ(clash->second.name, name("link.adf"));
    EXPECT_EQ(clash->second.what, "the earlier image");
    EXPECT_FALSE(clash->inFolder);

    FilePlan apart;
    for (const char* file : {"disk.adf", "other.adf", "r.json", "sub/r.json", "none/r.json", "none/r.json"})
        apart.addFile(name(file), file);
    EXPECT_FALSE(apart.firstClash().has_value());
}

// A folder a job fills with names of its own choosing clashes with a file in it under a name it
// may choose, whether that file is there or not; a file elsewhere, or under another kind of name,
// does not.
TEST_F(FilePlanTest, AFileInAFolderTheJobFillsClashesByTheFolderRule) {
    const auto takesImages = [](const std::wstring& file) {
        return file.size() > 4 && file.substr(file.size() - 4) == L".adf";
    };
    struct Case {
        std::string file;
        bool clash;
    };
    for (const Case& c : {Case{"sub/X.adf", true}, Case{"folderlink/X.adf", true}, Case{"sub/../sub/table.adf", true},
                          Case{"sub/table.csv", false}, Case{"X.adf", false}, Case{"none/X.adf", false}}) {
        SCOPED_TRACE(c.file);
        FilePlan plan;
        plan.addFolder(name("sub"), "the batch's images", takesImages);
        plan.addFile(name(c.file), "the batch's table");
        const std::optional<FileClash> clash = plan.firstClash();
        ASSERT_EQ(clash.has_value(), c.clash);
        if (!c.clash) continue;
        EXPECT_TRUE(clash->inFolder);
        EXPECT_EQ(clash->first.what, "the batch's table");
        EXPECT_EQ(clash->second.name, name("sub"));
    }
    // Through a link the file is in its target's folder.
    fs::create_symlink(dir / "sub" / "real.adf", dir / "outside.adf");
    std::ofstream(dir / "sub" / "real.adf") << "image";
    FilePlan linked;
    linked.addFolder(name("sub"), "the batch's images", takesImages);
    linked.addFile(name("outside.adf"), "the batch's table");
    EXPECT_TRUE(linked.firstClash().has_value());
}

}  // namespace
}  // namespace Tarvelin
