// Image files plain and compressed: which names are compressed, what reading one gives for each
// kind of file, that an .adz written here is one gzip itself reads, and that it takes its name
// only once complete.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "base/Sha256.h"
#include "imagefile/ImageFile.h"
#include "tests/console/ProgramRun.h"

namespace Tarvelin {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void put(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

Bytes adfLike(size_t size) {
    Bytes data(size);
    std::mt19937 random(11);
    for (size_t i = 0; i < size; ++i) data[i] = (i / 5632) % 3 == 0 ? 0 : uint8_t(random());
    return data;
}

// gzip itself, an implementation of its own, as a user unpacks the file.
std::string gunzipWithGzip(const fs::path& file, int* exitCode = nullptr) {
    const testing::ProgramRun run = testing::runProgram("/bin/sh", {"-c", "exec gzip -dc < '" + file.string() + "'"});
    if (exitCode) *exitCode = run.exitCode;
    return run.output;
}

class ImageFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/morvane-image-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
};

TEST(ImageFileNames, OnlyTheEndingAdzInAnyCaseIsCompressed) {
    const struct {
        const wchar_t* name;
        bool compressed;
    } cases[] = {
        {L"disk.adz", true},       {L"DISK.ADZ", true},       {L"/a/b.Adz", true}, {L".adz", true},
        {L"disk.adf", false},      {L"disk.adz.adf", false},  {L"disk.adzz", false}, {L"disk.az", false},
        {L"adz", false},           {L"disk", false},          {L"", false},        {L"disk.adf.gz", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isCompressedImageName(c.name), c.compressed) << fs::path(c.name).string();
}

TEST_F(ImageFileTest, ReadingGivesTheImageOfEachKindOfFile) {
    const Bytes image = adfLike(4 * 5632);
    put(dir / "plain.adf", image);
    put(dir / "packed.adz", gzipped(image));
    put(dir / "PACKED.ADZ", gzipped(image));
    // An .adz name on a plain ADF is refused, not taken as what it is not.
    put(dir / "renamed.adz", image);
    const Bytes packed = gzipped(image);
    put(dir / "cut.adz", Bytes(packed.begin(), packed.end() - 5));
    put(dir / "empty.adz", {});
    put(dir / "bomb.adz", gzipped(Bytes(LargestImageFileBytes + 1, 0)));
    // A plain file larger than any image is read one byte past the largest, for the size rules.
    put(dir / "huge.adf", Bytes(LargestImageFileBytes + 4096, 1));
    fs::create_directory(dir / "folder.adz");
    const struct {
        const char* name;
        ImageFileProblem problem;
        size_t size;
    } cases[] = {
        {"plain.adf", ImageFileProblem::None, image.size()},
        {"packed.adz", ImageFileProblem::None, image.size()},
        {"PACKED.ADZ", ImageFileProblem::None, image.size()},
        {"renamed.adz", ImageFileProblem::NotGzip, 0},
        {"cut.adz", ImageFileProblem::CutOff, 0},
        {"empty.adz", ImageFileProblem::Empty, 0},
        {"bomb.adz", ImageFileProblem::TooLarge, 0},
        {"huge.adf", ImageFileProblem::None, LargestImageFileBytes + 1},
        {"missing.adz", ImageFileProblem::CannotOpen, 0},
        {"folder.adz", ImageFileProblem::CannotOpen, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes got{9};
        EXPECT_EQ(readImageFile((dir / c.name).wstring(), got), c.problem);
        EXPECT_EQ(got.size(), c.size);
        if (c.size == image.size()) {
            EXPECT_TRUE(got == image);
        }
        EXPECT_EQ(isCompressionProblem(c.problem),
                  c.problem != ImageFileProblem::None && c.problem != ImageFileProblem::CannotOpen);
        EXPECT_FALSE(imageFileProblemText(c.problem).empty());
    }
}

// The digest is of the image, so one report serves the image plain and compressed alike.
TEST_F(ImageFileTest, TheDigestIsOfTheImageInside) {
    const Bytes image = adfLike(2 * 5632);
    put(dir / "disk.adf", image);
    put(dir / "disk.adz", gzipped(image));
    const std::string digest = sha256Hex(image.data(), image.size());
    EXPECT_EQ(imageSha256Hex((dir / "disk.adf").wstring()), digest);
    EXPECT_EQ(imageSha256Hex((dir / "disk.adz").wstring()), digest);
    put(dir / "bad.adz", image);
    EXPECT_EQ(imageSha256Hex((dir / "bad.adz").wstring()), "");
}

TEST_F(ImageFileTest, AnAdzIsWrittenForGzipAndTakesItsNameOnlyWhenKept) {
    const fs::path target = dir / "disk.adz";
    const Bytes old{'o', 'l', 'd'};
    put(target, old);
    const Bytes image = adfLike(5 * 5632);
    ImageFileWriter file;
    ASSERT_TRUE(file.create(target.wstring()));
    for (size_t at = 0; at < image.size(); at += 5632) ASSERT_TRUE(file.write({image.data() + at, 5632}));
    // Until kept, the old file stays and what there is so far is beside it, unpacking as far
    // as it goes: what a killed read leaves is no .adz under the name, and still not lost.
    EXPECT_TRUE(contentOf(target) == old);
    const fs::path partial = dir / "disk.adz.partial";
    ASSERT_TRUE(fs::exists(partial));
    std::fflush(nullptr);
    int code = 0;
    const std::string soFar = gunzipWithGzip(partial, &code);
    EXPECT_NE(code, 0) << "gzip took an unfinished file as whole";
    EXPECT_GE(soFar.size(), 4 * 5632u);
    EXPECT_EQ(soFar, std::string(image.begin(), image.begin() + long(soFar.size())));

    ASSERT_TRUE(file.keep());
    EXPECT_EQ(gunzipWithGzip(target, &code), std::string(image.begin(), image.end()));
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(fs::exists(partial));
    Bytes back;
    ASSERT_EQ(readImageFile(target.wstring(), back), ImageFileProblem::None);
    EXPECT_TRUE(back == image);

    // Discarded, the old file stays as it was and nothing is left beside it.
    ImageFileWriter dropped;
    ASSERT_TRUE(dropped.create(target.wstring()));
    ASSERT_TRUE(dropped.write(old));
    dropped.discard();
    EXPECT_EQ(gunzipWithGzip(target), std::string(image.begin(), image.end()));
    EXPECT_FALSE(fs::exists(partial));

    // Any other name gets the plain bytes.
    ImageFileWriter plain;
    ASSERT_TRUE(plain.create((dir / "disk.adf").wstring()));
    ASSERT_TRUE(plain.write(image));
    ASSERT_TRUE(plain.keep());
    EXPECT_TRUE(contentOf(dir / "disk.adf") == image);
}

TEST_F(ImageFileTest, AnAdzMadeByGzipIsRead) {
    const Bytes image = adfLike(3 * 5632);
    // gzip keeps the file's name in the header, a field the writer here leaves out.
    put(dir / "disk.adf", image);
    const testing::ProgramRun run = testing::runProgram("/bin/sh", {"-c", "cd '" + dir.string() + "' && gzip -9 -c disk.adf > disk.adz"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    Bytes got;
    ASSERT_EQ(readImageFile((dir / "disk.adz").wstring(), got), ImageFileProblem::None);
    EXPECT_TRUE(got == image);
}

}  // namespace
}  // namespace Tarvelin
