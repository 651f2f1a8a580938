// ADF files turned into the flux the ADF writer would put on a disk: the SCP image must decode
// back to the very same ADF, here and through the virtual board, and odd files must end clearly.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "imaging/DiskImager.h"
#include "imaging/FluxConversion.h"
#include "sim/VirtualBoard.h"

namespace Tarvelin {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
const fs::path Fixtures = MORVANE_FIXTURES_DIR;

// A file that cannot be opened gives an empty vector, so a missing output shows up as a failed
// comparison with the fixture.
Bytes bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces whatever the file held, which the loops below need as they reuse one name. The
// temporary stream is closed at the end of the statement, so the bytes are on file before a
// conversion opens it.
void writeBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

// The second term tells sectors apart. 512 x 13 is a multiple of 256, so with the first term alone
// every 512 bytes would repeat; with it sector 0 starts with 0, sector 1 with 7 and sector 2 with
// 14, and sectors in the wrong order are noticed.
Bytes patterned(size_t size) {
    Bytes adf(size);
    for (size_t i = 0; i < adf.size(); ++i) adf[i] = uint8_t(i * 13 + i / 512 * 7);
    return adf;
}

// Each test gets an empty directory, removed afterwards even if an ASSERT ended the test early.
// The process id in its name keeps test processes running side by side out of each other's files.
class AdfToScp : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("morvane-adf2scp-" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(AdfToScp, ThereAndBackIsTheIdentityForEveryFixture) {
    for (const char* name : {"dd-random.adf", "dd-formatted.adf", "hd-random.adf"}) {
        SCOPED_TRACE(name);
        const fs::path scp = dir / "disk.scp", adf = dir / "back.adf";
        const AdfToScpOutcome there = convertAdfToScp((Fixtures / name).wstring(), scp.wstring(), DensityChoice::FromImage);
        ASSERT_EQ(there.result, ConversionResult::Success);
        EXPECT_EQ(there.tracks, 160);
        const ScpToAdfOutcome back = convertScpToAdf(scp.wstring(), adf.wstring(), DensityChoice::FromImage);
        EXPECT_EQ(back.result, ConversionResult::Success);
        EXPECT_EQ(back.facts.hd, there.hd);
        EXPECT_EQ(back.facts.revolutions, 3);
        EXPECT_TRUE(bytesOf(adf) == bytesOf(Fixtures / name));

        // The header is the one a capture of the disk gets.
        const Bytes image = bytesOf(scp);
        // The 3 is the number of revolutions, the same that the way back reports, and 159 is the
        // last track, counted from 0. The flags differ by the HD bit alone: 0x83 | 0x08 = 0x8B.
        const Bytes header{'S', 'C', 'P', 0, 4, 3, 0, 159, uint8_t(there.hd ? 0x8B : 0x83), 0, 0, 0};
        EXPECT_TRUE(std::equal(header.begin(), header.end(), image.begin()));
    }
}

// 82 cylinders are 164 tracks: 164 x 5632 = 923648 for DD and 164 x 11264 = 1847296 for HD. The
// third file holds three whole tracks and 100 bytes more; it is reported as incomplete, yet its
// whole tracks must still be in the image.
TEST_F(AdfToScp, EightyTwoCylindersAndPartTracksGoThereAndBack) {
    struct Case {
        size_t size;
        int tracks;
        ConversionResult result;
    };
    for (Case c : {Case{923648, 164, ConversionResult::Success}, Case{1847296, 164, ConversionResult::Success},
                   Case{5632 * 3 + 100, 3, ConversionResult::IncompleteFile}}) {
        SCOPED_TRACE(c.size);
        const Bytes source = patterned(c.size);
        const fs::path in = dir / "in.adf", scp = dir / "disk.scp", adf = dir / "back.adf";
        writeBytes(in, source);
        const AdfToScpOutcome there = convertAdfToScp(in.wstring(), scp.wstring(), DensityChoice::FromImage);
        EXPECT_EQ(there.result, c.result);
        EXPECT_EQ(there.tracks, c.tracks);
        const ScpToAdfOutcome back = convertScpToAdf(scp.wstring(), adf.wstring(), DensityChoice::FromImage);
        const size_t trackBytes = there.hd ? 11264 : 5632;
        const Bytes got = bytesOf(adf);
        // The ADF that comes back may be longer than the tracks put in, so only those are
        // compared. The ASSERT keeps std::equal from reading past the end of a shorter one.
        ASSERT_GE(got.size(), size_t(c.tracks) * trackBytes);
        EXPECT_TRUE(std::equal(source.begin(), source.begin() + long(size_t(c.tracks) * trackBytes), got.begin()));
        // Every sector of every converted track must decode: 164 x 11 = 1804 for DD, 164 x 22 =
        // 3608 for HD and 3 x 11 = 33 for the cut-off file.
        EXPECT_EQ(back.map.totals().good, c.tracks * (there.hd ? 22 : 11));
    }
}

// No refusal may leave an output file behind. The cases share one output name, so a file left by
// one of them would fail the later ones too.
TEST_F(AdfToScp, FilesThatDoNotFitEndWithoutAnImage) {
    Bytes extended = patterned(901120);
    std::copy_n("UAE--ADF", 8, extended.begin());
    struct Case {
        const char* what;
        Bytes file;
        DensityChoice density;
        ConversionResult result;
    };
    // IncompleteFile leaves no image here because neither file has one whole track: 5000 is less
    // than 5632. 84 DD cylinders are 168 x 5632 = 946176 bytes, and asking for DD outright does
    // not make that size acceptable. The HD limit is exact: 1847296 passes in the test above, one
    // byte more does not.
    const Case cases[] = {
        {"extended ADF", extended, DensityChoice::FromImage, ConversionResult::ExtendedADF},
        {"DD file asked to be HD", patterned(901120), DensityChoice::HD, ConversionResult::DensityMismatch},
        {"HD file asked to be DD", patterned(1802240), DensityChoice::DD, ConversionResult::DensityMismatch},
        {"empty", {}, DensityChoice::FromImage, ConversionResult::IncompleteFile},
        {"less than a track", patterned(5000), DensityChoice::FromImage, ConversionResult::IncompleteFile},
        {"84 DD cylinders", patterned(946176), DensityChoice::FromImage, ConversionResult::UnknownAdfSize},
        {"84 DD cylinders asked to be DD", patterned(946176), DensityChoice::DD, ConversionResult::UnknownAdfSize},
        {"one byte over HD 82", patterned(1847297), DensityChoice::FromImage, ConversionResult::UnknownAdfSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path in = dir / "in.adf", out = dir / "out.scp";
        writeBytes(in, c.file);
        EXPECT_EQ(convertAdfToScp(in.wstring(), out.wstring(), c.density).result, c.result);
        EXPECT_FALSE(fs::exists(out));
    }
    EXPECT_EQ(convertAdfToScp((dir / "none.adf").wstring(), (dir / "out.scp").wstring(), DensityChoice::FromImage).result,
              ConversionResult::InputOpenError);
}

// Here the image is judged by the route a real disk takes, through the board and the imager's
// read, and not by convertScpToAdf, which could share a mistake with the conversion it undoes.
TEST_F(AdfToScp, TheVirtualBoardReadsTheImageAsTheDisk) {
    const fs::path scp = dir / "disk.scp", adf = dir / "read.adf";
    ASSERT_EQ(convertAdfToScp((Fixtures / "dd-random.adf").wstring(), scp.wstring(), DensityChoice::FromImage).result,
              ConversionResult::Success);
    sim::VirtualBoard board;
    std::string error;
    ASSERT_TRUE(board.loadScp(scp.string(), &error)) << error;
    ASSERT_TRUE(board.start(&error)) << error;
    DiskImager imager;
    const std::string path = board.devicePath();
    ASSERT_TRUE(imager.openAndPrepareDrive(std::wstring(path.begin(), path.end())));
    EXPECT_EQ(imager.diskToADF(adf.wstring(), false, 80, ReadCallback{}), ReadDiskResult::Success);
    EXPECT_TRUE(bytesOf(adf) == bytesOf(Fixtures / "dd-random.adf"));
}

// The flux made from an ADF is what a disk should hold: written to a blank disk by the SCP
// writer, the disk reads back as the ADF.
TEST_F(AdfToScp, TheImageWrittenToABlankDiskReadsBackAsTheAdf) {
    // The disk starts blank and nothing is erased first, so whatever the read finds was put there
    // by scpToDisk. Write and read use the same imager and connection, and the result is compared
    // with the ADF the flux was made from.
    const fs::path scp = dir / "disk.scp", adf = dir / "read.adf";
    ASSERT_EQ(convertAdfToScp((Fixtures / "dd-random.adf").wstring(), scp.wstring(), DensityChoice::FromImage).result,
              ConversionResult::Success);
    sim::VirtualBoard board;
    board.loadBlank(false);
    std::string error;
    ASSERT_TRUE(board.start(&error)) << error;
    DiskImager imager;
    const std::string path = board.devicePath();
    ASSERT_TRUE(imager.openAndPrepareDrive(std::wstring(path.begin(), path.end())));
    EXPECT_EQ(imager.scpToDisk(scp.wstring(), EraseFirst{false}, WriteCallback{}), WriteDiskResult::Success);
    EXPECT_EQ(imager.diskToADF(adf.wstring(), false, 80, ReadCallback{}), ReadDiskResult::Success);
    EXPECT_TRUE(bytesOf(adf) == bytesOf(Fixtures / "dd-random.adf"));
}

}  // namespace
}  // namespace Tarvelin
