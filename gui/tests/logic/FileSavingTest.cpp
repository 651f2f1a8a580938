// "Save the files..." at the end of a read: the folder the files go to (never one that holds
// anything already) and the box that tells how the saving went.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/Gzip.h"
#include "gui/logic/FileSaving.h"
#include "tests/support/AmigaImageWriter.h"

namespace {

using namespace Tarvelin;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Each test works in a temporary folder of its own, made before it and removed with everything in
// it afterwards, so the names used below cannot clash between tests.
class FileSaving : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place with the name it picked, so this has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/morvane-gui-save-XXXXXX";
        folder = mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(folder); }
    void write(const fs::path& path, const Bytes& bytes) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    fs::path folder;
};

// A map of a read without any loss: each track done and each sector good. A test that needs damage
// spoils single sectors of it afterwards.
SectorMap goodMap() {
    SectorMap map(false, 80);
    for (int t = 0; t < map.trackCount(); ++t) {
        map.track(t).done = true;
        map.track(t).sectors.fill(SectorState::Good);
    }
    return map;
}

TEST_F(FileSaving, AnEmptyFolderIsTakenElseANewOneIsMadeInIt) {
    fs::create_directory(folder / "empty");
    EXPECT_EQ(filesFolderIn((folder / "empty").wstring(), L"/x/Work disk.adf"), (folder / "empty").wstring());
    write(folder / "other.txt", {1});
    // The folder now holds something, so a folder named after the image, without its path and
    // ending, is proposed inside it.
    EXPECT_EQ(filesFolderIn(folder.wstring(), L"/x/Work disk.adf"), (folder / "Work disk").wstring());
    fs::create_directory(folder / "Work disk");
    // The name is taken now, even though "Work disk" is empty, so a number is added. The trailing
    // slash and the image name without a path must make no difference.
    EXPECT_EQ(filesFolderIn(folder.wstring() + L"/", L"Work disk.adf"), (folder / "Work disk-2").wstring());
}

TEST_F(FileSaving, TheBoxTellsWhatWasSavedAndWhatWasLost) {
    Tarvelin::testing::AmigaImageWriter writer({true, false, false, true, "Box"});
    const uint32_t file = writer.addFile(writer.root(), "letter", Bytes(3000, 7));
    writer.addFile(writer.root(), "fine", Bytes(100, 1));
    write(folder / "disk.adf", writer.image());
    EXPECT_TRUE(imageHoldsVolume((folder / "disk.adf").wstring()));
    write(folder / "zeros.adf", Bytes(901120, 0));
    EXPECT_FALSE(imageHoldsVolume((folder / "zeros.adf").wstring()));

    SectorMap map = goodMap();
    // With 512 bytes of the file in each block, index 2 holds bytes 2 * 512 = 1024 to 1535, the
    // range the box has to name.
    const uint32_t hit = writer.dataBlocks(file)[2];
    // A track has 11 sectors, so block 900 would be track 81, sector 9. The image file itself
    // stays whole: only the map tells of the loss.
    map.track(int(hit / 11)).sectors[hit % 11] = SectorState::Missing;
    const MessageBoxText box = saveFilesOfRead((folder / "disk.adf").wstring(), map, (folder / "files").wstring());
    EXPECT_EQ(box.caption, L"Files Saved with Damage");
    EXPECT_EQ(box.icon, MessageIcon::Warning);
    EXPECT_NE(box.text.find(L": 1 whole, 1 damaged, 0 recovered"), std::wstring::npos);
    EXPECT_NE(box.text.find(L"letter.damaged: 512 bytes lost (1024-1535)"), std::wstring::npos);
    EXPECT_TRUE(fs::exists(folder / "files" / "letter.damaged"));

    // The first save left files in this folder, so the same call is refused now, although this map
    // is free of damage.
    const MessageBoxText again = saveFilesOfRead((folder / "disk.adf").wstring(), goodMap(), (folder / "files").wstring());
    EXPECT_EQ(again.caption, L"Files Not Saved");
    EXPECT_NE(again.text.find(L"the folder exists and is not empty"), std::wstring::npos);
}

// An .adz is saved from the image it holds; one that is cut off holds no volume to offer, and
// saving from it says why and makes nothing.
TEST_F(FileSaving, AnAdzIsSavedFromTheImageInsideAndACutOneNotAtAll) {
    Tarvelin::testing::AmigaImageWriter writer({false, false, false, true, "Packed"});
    writer.addFile(writer.root(), "letter", Bytes(3000, 7));
    const Bytes packed = gzipped(writer.image());
    write(folder / "disk.adz", packed);
    write(folder / "cut.adz", Bytes(packed.begin(), packed.begin() + long(packed.size() / 2)));
    EXPECT_TRUE(imageHoldsVolume((folder / "disk.adz").wstring()));
    EXPECT_FALSE(imageHoldsVolume((folder / "cut.adz").wstring()));
    EXPECT_EQ(filesFolderIn(folder.wstring(), L"/x/disk.adz"), (folder / "disk").wstring());

    const MessageBoxText box = saveFilesOfRead((folder / "disk.adz").wstring(), goodMap(), (folder / "files").wstring());
    EXPECT_EQ(box.caption, L"Files Saved") << box.text;
    EXPECT_TRUE(fs::exists(folder / "files" / "letter"));
    const MessageBoxText cut = saveFilesOfRead((folder / "cut.adz").wstring(), goodMap(), (folder / "none").wstring());
    EXPECT_EQ(cut.caption, L"Files Not Saved");
    EXPECT_EQ(cut.text, L"No files can be saved. The image " + (folder / "cut.adz").wstring() +
                            L" is cut off: it ends inside its compressed data.");
    // The refusal has to come before the target folder is made, or an empty one would be left
    // behind.
    EXPECT_FALSE(fs::exists(folder / "none"));
}

}  // namespace
