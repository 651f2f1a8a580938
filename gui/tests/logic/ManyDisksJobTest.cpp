// "Read many disks" against the virtual board, without windows: each disk named after its
// volume, the next one asked for (the test changes the disk when asked), and one summary box.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "RecordingJobWindows.h"
#include "base/Gzip.h"
#include "base/WideText.h"
#include "gui/logic/ImageFileNames.h"
#include "gui/logic/ManyDisksJob.h"
#include "sim/VirtualBoard.h"
#include "tests/support/AmigaImageWriter.h"

namespace {

using namespace Tarvelin;
using namespace morvane_test;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A file that cannot be opened gives an empty vector, so a missing image shows up as a failed
// comparison and not as an exception.
Bytes bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A directory iterator promises no order, hence the sort. It goes by character code:
// "Workbench-2.adf" comes before "Workbench.adf" because '-' is lower than '.'.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct Volume {
    Bytes image;
    uint32_t damagedBlock = 0;  // a data block of Tools/IconEdit
};

// The contents are the same for each name, so disks differ by their volume name. 20000 bytes need
// about 40 blocks, which leaves index 5 well inside the file.
Volume volumeNamed(const std::string& name) {
    Tarvelin::testing::AmigaImageWriter writer({false, false, false, true, name});
    const uint32_t tools = writer.addDirectory(writer.root(), "Tools");
    const uint32_t icon = writer.addFile(tools, "IconEdit", Bytes(20000, 0x3C));
    return {writer.image(), writer.dataBlocks(icon)[5]};
}

// Plays both the drive and the user: the board serves the disk and its faults, while the recording
// windows hold the settings of the read, give the answers and keep what the job showed.
class ManyDisks : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/morvane-gui-many-XXXXXX";
        folder = mkdtemp(pattern);
        std::string error;
        // The port is taken from the board only after it has started. A failure here skips the
        // test body, but TearDown still runs.
        ASSERT_TRUE(board.start(&error)) << error;
        windows.read.port = fromUtf8(board.devicePath());
        windows.read.diskType = 1;
        windows.read.manyDisks = true;
    }
    void TearDown() override {
        board.stop();
        // With an error code, a folder that cannot be removed does not throw out of TearDown.
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    // The caption is what tells the request for another disk from the question about a read error;
    // both arrive through the same answer callback.
    bool isNextDiskQuestion(const MessageBoxText& box) const { return box.caption == L"Read many disks"; }

    fs::path folder;
    sim::VirtualBoard board;
    RecordingJobWindows windows;
    std::atomic<bool> upgradeNoteShown{false};
    AbortRequest abort;
};

TEST_F(ManyDisks, ThreeDisksNamedFromTheirVolumesAndTheDamagedFileNamed) {
    // The first and the third share a name on purpose: the later one must get a number and not
    // replace the earlier image.
    const Volume disks[] = {volumeNamed("Workbench"), volumeNamed("Extras"), volumeNamed("Workbench")};
    board.loadAdfBytes(disks[0].image, false);
    size_t inDrive = 0;
    // Stands in for the user, who changes the disk while the box is open. The next image therefore
    // has to be loaded before Ok is returned, as the job reads on after that.
    windows.answer = [&](const MessageBoxText& box) {
        if (!isNextDiskQuestion(box)) return MessageAnswer::Ignore;  // the read-error question
        // The count goes up before the test: the first two questions load disks 1 and 2, the third
        // reaches 3 and cancels, which ends the run normally.
        if (++inDrive == std::size(disks)) return MessageAnswer::Cancel;
        sim::DriveFaults faults = board.config().drive;
        // The board keeps its faults from disk to disk. Without this the third disk would still
        // have the bad sector of the second.
        faults.sectors.clear();
        const uint32_t b = disks[inDrive].damagedBlock;
        // Turns a block number into cylinder, head and sector, with 11 sectors to a side and 22 to
        // a cylinder: block 900 gives cylinder 40, head 1, sector 9.
        if (inDrive == 1) faults.sectors = {{int(b / 22), int(b / 11 % 2), int(b % 11), sim::SectorFault::Kind::Bad, 1}};
        board.setDriveFaults(faults);
        board.loadAdfBytes(disks[inDrive].image, false);
        return MessageAnswer::Ok;
    };
    // Only the folder of this name counts here; the file part must not turn up among the images.
    windows.read.fileName = (folder / "ignored.adf").wstring();
    runReadJob(windows, upgradeNoteShown, abort);

    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"Extras.adf", "Workbench-2.adf", "Workbench.adf"}));
    EXPECT_EQ(bytesOf(folder / "Workbench-2.adf"), disks[2].image);
    std::vector<std::wstring> asked;
    for (const MessageBoxText& box : windows.questions)
        if (isNextDiskQuestion(box)) asked.push_back(box.text);
    ASSERT_EQ(asked.size(), 3u);
    // Each question also reports the disk just read, so the second one tells of Extras and its
    // damaged file.
    EXPECT_EQ(asked[1], L"2. Extras.adf (\"Extras\"): read with bad sectors; damaged: Tools/IconEdit\n\n"
                        L"Put the next disk in the drive and press OK, or Cancel to stop.");
    ASSERT_EQ(windows.messages.size(), 1u);
    EXPECT_EQ(windows.messages[0].text, L"3 disks were read into " + folder.wstring() + L":\n"
                                        L"1. Workbench.adf (\"Workbench\"): read cleanly\n"
                                        L"2. Extras.adf (\"Extras\"): read with bad sectors; damaged: Tools/IconEdit\n"
                                        L"3. Workbench-2.adf (\"Workbench\"): read cleanly");
    // A run over many disks ends in the summary box alone, without the completion picture that a
    // read of one disk gets.
    EXPECT_TRUE(windows.completions.empty());
    // 160 tracks of 11 sectors make 1760. The last map belongs to the third disk, so a fault left
    // over from the second would lower the count.
    EXPECT_EQ(windows.maps.back().totals().good, 1760);
}

// ADZ chosen: each image is named after its volume with the .adz ending, and holds the disk
// compressed.
TEST_F(ManyDisks, InTheAdzFormatTheImagesAreAdzFiles) {
    const Volume disk = volumeNamed("Workbench");
    board.loadAdfBytes(disk.image, false);
    // Declining the next disk at once ends the run after one, which also brings out the singular
    // "1 disk was" in the summary.
    windows.answer = [&](const MessageBoxText&) { return MessageAnswer::Cancel; };
    windows.read.formatIndex = ReadFormatAdz;
    windows.read.fileName = (folder / "ignored.adz").wstring();
    runReadJob(windows, upgradeNoteShown, abort);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"Workbench.adz"});
    Bytes image;
    ASSERT_EQ(gunzip(bytesOf(folder / "Workbench.adz"), 1 << 21, image), GunzipResult::Ok);
    // Compared after unpacking, because the compressed bytes depend on the compressor and its
    // settings.
    EXPECT_EQ(image, disk.image);
    ASSERT_EQ(windows.messages.size(), 1u);
    EXPECT_EQ(windows.messages[0].text,
              L"1 disk was read into " + folder.wstring() + L":\n1. Workbench.adz (\"Workbench\"): read cleanly");
}

// The same board for a read of one disk: its completion picture gets the damaged files first,
// and a clean read sends none.
TEST_F(ManyDisks, OneDiskReadHandsTheDamagedFilesToItsCompletionPicture) {
    const Volume disk = volumeNamed("Extras");
    // The damaged read goes first, so that the clean one also proves nothing is carried over from
    // it.
    for (const bool damaged : {true, false}) {
        SCOPED_TRACE(damaged);
        // A fresh recorder drops the completions of the previous pass and the manyDisks setting
        // made in SetUp. The port and the disk type go with it and must be set again.
        windows = RecordingJobWindows();
        windows.read.port = fromUtf8(board.devicePath());
        windows.read.diskType = 1;
        windows.read.fileName = (folder / (damaged ? "damaged.adf" : "clean.adf")).wstring();
        windows.answer = [](const MessageBoxText&) { return MessageAnswer::Ignore; };
        sim::DriveFaults faults = board.config().drive;
        faults.sectors.clear();
        const uint32_t b = disk.damagedBlock;
        if (damaged) faults.sectors = {{int(b / 22), int(b / 11 % 2), int(b % 11), sim::SectorFault::Kind::Bad, 1}};
        board.setDriveFaults(faults);
        board.loadAdfBytes(disk.image, false);
        runReadJob(windows, upgradeNoteShown, abort);

        ASSERT_EQ(windows.completions.size(), 1u);
        EXPECT_EQ(windows.completions[0], damaged ? CompletionKind::ReadPartial : CompletionKind::ReadComplete);
        // The outer list has an entry for each time files were handed over, the inner one their
        // paths. A clean read must leave the outer list empty, not holding an empty entry.
        EXPECT_EQ(windows.damagedFiles,
                  damaged ? std::vector<std::vector<std::string>>{{"Tools/IconEdit"}} : std::vector<std::vector<std::string>>{});
    }
}

// A flux read of a disk that is not AmigaDOS gets a number; an abort ends the run with the
// disks read so far listed.
TEST_F(ManyDisks, FluxOfADiskThatIsNotDosAndAnAbortAtTheSecond) {
    ASSERT_TRUE(board.loadScp(std::string(MORVANE_FIXTURES_DIR) + "/dd-random.scp"));
    windows.read.formatIndex = 1;
    windows.read.fileName = (folder / "x.scp").wstring();
    // The disk is not changed here, so Ok makes the job read the same flux a second time, under
    // the next number.
    windows.answer = [&](const MessageBoxText&) { return MessageAnswer::Ok; };
    // The recorded tracks add up over the whole run. With 160 to a disk, a total above 170 after
    // the first question falls a little way into the second disk.
    windows.abortWhen = [](const RecordingJobWindows& w) {
        return std::count_if(w.questions.begin(), w.questions.end(),
                             [](const MessageBoxText& q) { return q.caption == L"Read many disks"; }) == 1 &&
               w.tracks.size() > 170;
    };
    runReadJob(windows, upgradeNoteShown, abort);

    // The aborted image stays in the folder, and the summary lists it with the tracks it holds.
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"disk-1.scp", "disk-2.scp"}));
    ASSERT_EQ(windows.messages.size(), 1u);
    EXPECT_EQ(windows.messages[0].text, L"2 disks were read into " + folder.wstring() +
                                            L":\n1. disk-1.scp (not an AmigaDOS disk): read cleanly\n"
                                            L"2. disk-2.scp (not an AmigaDOS disk): aborted, the image holds 9 of 160 tracks");
}

// The last box names the folder as the user chose it, whichever separator the system uses.
TEST(ManyDisksSummary, NamesTheFolderWithoutItsLastSeparator) {
    const std::vector<ReadDiskLine> one{ReadDiskLine{L"disk-1.adf", "", false, ReadDiskResult::Success, {}, {}}};
    // The last separator goes, except where it is the root itself: "C:" without its backslash
    // would mean the current folder of that drive. An empty folder drops the "into" part
    // altogether.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"/home/me/disks/", L"1 disk was read into /home/me/disks:"},
        {L"C:\\Disks\\", L"1 disk was read into C:\\Disks:"},
        {L"/", L"1 disk was read into /:"},
        {L"C:\\", L"1 disk was read into C:\\:"},
        {L"", L"1 disk was read:"},
    };
    for (const auto& [folder, head] : cases)
        EXPECT_EQ(manyDisksSummary(one, folder).text, head + L"\n1. disk-1.adf (not an AmigaDOS disk): read cleanly")
            << toUtf8(folder);
}

}  // namespace
