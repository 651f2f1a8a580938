// The ADF writer against a scripted board (no read-back): what reaches the board, in what
// order, and how refusals and board answers become results.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "codec/AdfTrackImage.h"
#include "codec/SectorCodec.h"
#include "imaging/DiskImager.h"
#include "tests/support/LazyData.h"
#include "tests/transfer/WriteScriptedBoard.h"
#include "transfer/TrackEncoders.h"
#include "transfer/TrackWrite.h"

namespace Tarvelin {
namespace {

using testing::WriteScriptedBoard;
using testing::WriteScript;
using testing::WrittenTrack;
using Bytes = std::vector<uint8_t>;

// A track is 11 sectors of 512 bytes in DD (5632) and 22 in HD (11264). File sizes in the tests
// are multiples of these: 901120 is 160 DD tracks, 1802240 is 160 HD tracks.
constexpr size_t DdTrackData = 11 * 512;
constexpr size_t HdTrackData = 22 * 512;

// The generator starts from a fixed seed and wraps in unsigned arithmetic, so a given size yields
// the same bytes on each run, and a shorter file is a prefix of a longer one. Each byte is taken
// from bits 16 to 23 of the state.
Bytes adfBytes(size_t size) {
    Bytes data(size);
    uint32_t x = 12345;
    for (auto& b : data) b = uint8_t((x = x * 1103515245u + 12345u) >> 16);
    return data;
}

// Puts the bytes in a uniquely named file for as long as the object lives. mkstemp only reserves
// the name. The temporary ofstream that fills the file is destroyed at the end of its statement,
// so the data is flushed before the constructor returns.
class TempFile {
public:
    explicit TempFile(const Bytes& bytes) {
        char name[] = "/tmp/morvane-adf-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        path_ = name;
        std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    ~TempFile() { std::remove(path_.c_str()); }
    // Widening char by char is enough because the path is plain ASCII.
    std::wstring wide() const { return std::wstring(path_.begin(), path_.end()); }

private:
    std::string path_;
};

// One progress report from the writer. The defaulted equality lets a test compare a whole recorded
// sequence with an expected one.
struct Call {
    int cylinder;
    DiskSurface side;
    bool verifyError;
    CallbackOperation operation;
    bool operator==(const Call&) const = default;
};

// The board is declared before the imager because members are built in that order and destroyed in
// reverse: the port path exists before the link opens it, and the imager goes while its board is
// still there. The result of opening is kept so a test can assert it.
struct Rig {
    explicit Rig(WriteScript script = {}) : board(script) { opened = imager.link().openPort(board.path(), false); }

    // Runs one write from a temporary file, which outlives the call because the return value is
    // computed before temp is destroyed. With abortAt left at Continue, abortOperation has no
    // effect.
    WriteDiskResult write(const Bytes& file, bool hd, bool usePrecomp = true, bool eraseFirst = false,
                          bool indexAlign = true, WriteResponse abortAt = WriteResponse::Continue,
                          CallbackOperation abortOperation = CallbackOperation::PreparingInterface) {
        TempFile temp(file);
        return imager.adfToDisk(temp.wide(), hd, Verify{false}, Precomp{usePrecomp}, EraseFirst{eraseFirst},
                                IndexAlign{indexAlign},
                                [&](int c, DiskSurface s, bool v, CallbackOperation op) {
                                    // Recorded before the answer is chosen, so the call that
                                    // aborts is in the list too.
                                    calls.push_back({c, s, v, op});
                                    return abortAt == WriteResponse::Abort && op == abortOperation
                                               ? WriteResponse::Abort
                                               : WriteResponse::Continue;
                                });
    }

    WriteScriptedBoard board;
    DiskImager imager;
    LinkResult opened;
    std::vector<Call> calls;
};

// Builds the image expected for one track, numbered cylinder * 2 + side. For DD track 81 that is
// cylinder 40, upper side, from byte 81 * 5632 = 456192. The file must hold the whole track, since
// subspan does not check its range.
AdfTrackImage imageOf(const Bytes& file, bool hd, int track) {
    AdfTrackImage image(hd);
    const size_t bytes = hd ? HdTrackData : DdTrackData;
    image.build(track / 2, track % 2 ? DiskSurface::Upper : DiskSurface::Lower,
                std::span(file).subspan(size_t(track) * bytes, bytes));
    return image;
}

TEST(AdfToDisk, WholeDdDiskGoesOutAsNibblesWithPrecompFromCylinderForty) {
    Rig rig;
    ASSERT_EQ(rig.opened, LinkResult::Ok);
    const Bytes file = adfBytes(901120);
    EXPECT_EQ(rig.write(file, false), WriteDiskResult::Success);
    const std::vector<WrittenTrack> tracks = rig.board.tracks();
    ASSERT_EQ(tracks.size(), 160u);
    for (int t = 0; t < 160; ++t) {
        const WrittenTrack& w = tracks[size_t(t)];
        ASSERT_EQ(w.cylinder, t / 2);
        ASSERT_EQ(w.head, t % 2);
        ASSERT_EQ(w.command, '}');
        ASSERT_EQ(w.indexAlign, 1);
    }
    // The samples crowd around the precompensation boundary: track 79 is the upper side of
    // cylinder 39 and still plain, track 80 is the lower side of cylinder 40 and the first one
    // marked.
    for (int t : {0, 77, 78, 79, 80, 81, 159}) {
        const AdfTrackImage image = imageOf(file, false, t);
        ASSERT_EQ(image.sendLength(true), 11978u);
        Bytes plain, marked;
        ASSERT_TRUE(encodeDdNibbles(std::span(image.sendData(true), image.sendLength(true)), false, plain));
        ASSERT_TRUE(encodeDdNibbles(std::span(image.sendData(true), image.sendLength(true)), true, marked));
        // If both encodings came out equal, the comparison below would pass whichever one was
        // sent.
        ASSERT_NE(plain, marked);
        EXPECT_EQ(tracks[size_t(t)].data, t / 2 >= 40 ? marked : plain) << "track " << t;
    }
}

// Preparation is reported once, then a read and a write for each side. The file ends exactly on a
// track boundary, so the run succeeds and no third ReadingFile is reported.
TEST(AdfToDisk, CallbackSequenceWithoutVerify) {
    Rig rig;
    const Bytes file = adfBytes(2 * DdTrackData);
    EXPECT_EQ(rig.write(file, false), WriteDiskResult::Success);
    const std::vector<Call> expected{
        {0, DiskSurface::Lower, false, CallbackOperation::PreparingInterface},
        {0, DiskSurface::Lower, false, CallbackOperation::ReadingFile},
        {0, DiskSurface::Lower, false, CallbackOperation::WritingCylinder},
        {0, DiskSurface::Upper, false, CallbackOperation::ReadingFile},
        {0, DiskSurface::Upper, false, CallbackOperation::WritingCylinder},
    };
    EXPECT_EQ(rig.calls, expected);
}

// 923648 bytes are 164 DD tracks, the largest DD size accepted. The last one, track 163, is the
// upper side of cylinder 81.
TEST(AdfToDisk, EightyTwoCylindersWriteAHundredAndSixtyFourSides) {
    Rig rig;
    EXPECT_EQ(rig.write(adfBytes(923648), false, false), WriteDiskResult::Success);
    const std::vector<WrittenTrack> tracks = rig.board.tracks();
    ASSERT_EQ(tracks.size(), 164u);
    EXPECT_EQ(tracks.back().cylinder, 81);
    EXPECT_EQ(tracks.back().head, 1);
}

// Needs both an HD disk in the board and the hd argument; the refusal table below covers the two
// disagreeing.
TEST(AdfToDisk, HdDiskGoesOutAsCodes) {
    Rig rig({.hdDisk = true});
    const Bytes file = adfBytes(1802240);
    EXPECT_EQ(rig.write(file, true), WriteDiskResult::Success);
    const std::vector<WrittenTrack> tracks = rig.board.tracks();
    ASSERT_EQ(tracks.size(), 160u);
    for (int t : {0, 1, 100, 159}) {
        const AdfTrackImage image = imageOf(file, true, t);
        ASSERT_EQ(image.sendLength(true), 23946u);
        Bytes codes;
        ASSERT_TRUE(encodeHdCodes(std::span(image.sendData(true), image.sendLength(true)), codes));
        EXPECT_EQ(tracks[size_t(t)].command, '>');
        EXPECT_EQ(tracks[size_t(t)].data, codes) << "track " << t;
    }
}

// Two tracks are written so that the upper side is checked as well. The data must equal the
// image's own bytes, with no nibble or code encoding applied.
TEST(AdfToDisk, OldFirmwareWritesPlainMfm) {
    Rig rig({.version = "V1.7"});
    const Bytes file = adfBytes(2 * DdTrackData);
    EXPECT_EQ(rig.write(file, false), WriteDiskResult::Success);
    const std::vector<WrittenTrack> tracks = rig.board.tracks();
    ASSERT_EQ(tracks.size(), 2u);
    const AdfTrackImage image = imageOf(file, false, 1);
    EXPECT_EQ(tracks[1].command, '>');
    // Index alignment is asked for, but this firmware cannot align: the whole image goes out.
    EXPECT_EQ(tracks[1].indexAlign, 0);
    EXPECT_EQ(tracks[1].data, image.bytes());
    EXPECT_EQ(rig.board.commands().find('w'), std::string::npos);
}

// The full image is 13630 bytes, against the 11978 that the aligned DD write encodes.
TEST(AdfToDisk, WithoutIndexAlignTheLeadInIsSent) {
    Rig rig({.version = "V1.7"});
    const Bytes file = adfBytes(DdTrackData);
    EXPECT_EQ(rig.write(file, false, true, false, false), WriteDiskResult::Success);
    const std::vector<WrittenTrack> tracks = rig.board.tracks();
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].indexAlign, 0);
    EXPECT_EQ(tracks[0].data, imageOf(file, false, 0).bytes());
    EXPECT_EQ(tracks[0].data.size(), 13630u);
}

// One row of the erase table: what the firmware build and the two options make of the commands
// sent ahead of a track write.
struct EraseCase {
    std::string name;
    uint8_t build;
    bool eraseFirst;
    bool indexAlign;
    std::string perTrack;  // erase commands before the write
};

class AdfToDiskErase : public ::testing::TestWithParam<EraseCase> {};

// The file holds a single track, so the command string after the first seek contains just one
// write and can be compared whole. For the first row it is "=]wX}".
TEST_P(AdfToDiskErase, PassesBeforeEachWrite) {
    const EraseCase& c = GetParam();
    Rig rig({.build = c.build});
    EXPECT_EQ(rig.write(adfBytes(DdTrackData), false, true, c.eraseFirst, c.indexAlign), WriteDiskResult::Success);
    std::string commands = rig.board.commands();
    // Everything from the seek of the first track: "=", side, the erases, the write.
    commands = commands.substr(commands.find('='));
    EXPECT_EQ(commands, "=]" + c.perTrack + "}");
}

// "w" appears only with build 18 and index alignment together. With eraseFirst there are four
// passes at either build, and "w" takes the second place: "XwXX" against "XXXX" on build 17.
INSTANTIATE_TEST_SUITE_P(Firmware, AdfToDiskErase,
                         ::testing::Values(EraseCase{"fluxAligned", 18, false, true, "wX"},
                                           EraseCase{"fluxUnaligned", 18, false, false, "X"},
                                           EraseCase{"noFluxAligned", 17, false, true, "X"},
                                           EraseCase{"fourPasses", 18, true, true, "XwXX"},
                                           EraseCase{"fourPassesNoFlux", 17, true, true, "XXXX"}),
                         [](const auto& info) { return info.param.name; });

// The rows give the file as a lambda, and the test gets at the bytes through *c.file.
struct RefusalCase {
    std::string name;
    WriteScript script;
    testing::Lazy<Bytes> file;
    bool hd;
    WriteDiskResult result;
};

class AdfToDiskRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(AdfToDiskRefusals, WriteNothing) {
    const RefusalCase& c = GetParam();
    Rig rig(c.script);
    // A link that failed to open would also give CommunicationError, which some rows expect, so
    // the open is checked first.
    ASSERT_EQ(rig.opened, LinkResult::Ok);
    EXPECT_EQ(rig.write(*c.file, c.hd), c.result);
    EXPECT_EQ(rig.board.writes(), 0);
}

// Overwrites the first 8 bytes with the extended-ADF signature, so size must be at least 8.
Bytes extendedAdf(size_t size) {
    Bytes file = adfBytes(size);
    const std::string magic = "UAE--ADF";
    std::copy(magic.begin(), magic.end(), file.begin());
    return file;
}

// Some rows fix the order of the checks. An extended file is named as such even on firmware 1.8 at
// HD size, or at 100 bytes on an HD disk, so the signature wins over firmware and size. Sizes are
// tested one byte past the limits: 923648 + 1 and 1847296 + 1. The file one track short is 159
// whole HD tracks and is still refused, so dividing evenly is not enough.
INSTANTIATE_TEST_SUITE_P(
    Files, AdfToDiskRefusals,
    ::testing::Values(
        RefusalCase{"hdFileOnFirmware18", {.version = "V1.8"}, [] { return adfBytes(1802240); }, false,
                    WriteDiskResult::FirmwareTooOld},
        RefusalCase{"hdFileOnDdDisk", {}, [] { return adfBytes(1802240); }, false, WriteDiskResult::DensityMismatch},
        // Above the largest DD size only the two HD sizes tell the density; an 84-cylinder DD
        // image would otherwise go onto an HD disk as 84 HD tracks.
        RefusalCase{"justOverDdSize", {}, [] { return adfBytes(923649); }, false, WriteDiskResult::UnknownAdfSize},
        RefusalCase{"ddOf84CylindersOnHdDisk", {.hdDisk = true}, [] { return adfBytes(946176); }, true,
                    WriteDiskResult::UnknownAdfSize},
        RefusalCase{"hdShortOfATrack", {.hdDisk = true}, [] { return adfBytes(1802240 - 11264); }, true,
                    WriteDiskResult::UnknownAdfSize},
        RefusalCase{"justOverHd82", {.hdDisk = true}, [] { return adfBytes(1847297); }, true, WriteDiskResult::UnknownAdfSize},
        RefusalCase{"ddFileOnHdDisk", {.hdDisk = true}, [] { return adfBytes(901120); }, true, WriteDiskResult::DensityMismatch},
        RefusalCase{"largestDdOnHdDisk", {.hdDisk = true}, [] { return adfBytes(923648); }, true,
                    WriteDiskResult::DensityMismatch},
        RefusalCase{"extendedSmall", {}, [] { return extendedAdf(DdTrackData * 2); }, false, WriteDiskResult::ExtendedADF},
        RefusalCase{"extendedHdSized", {.version = "V1.8"}, [] { return extendedAdf(1802240); }, false,
                    WriteDiskResult::ExtendedADF},
        RefusalCase{"extendedOnHd", {.hdDisk = true}, [] { return extendedAdf(100); }, true, WriteDiskResult::ExtendedADF},
        RefusalCase{"protectedAtEnable", {.protectedDisk = true}, [] { return adfBytes(DdTrackData); }, false,
                    WriteDiskResult::CommunicationError},
        RefusalCase{"noDisk", {.noDisk = true}, [] { return adfBytes(DdTrackData); }, false, WriteDiskResult::CommunicationError},
        RefusalCase{"emptyFile", {}, [] { return Bytes{}; }, false, WriteDiskResult::IncompleteFile}),
    [](const auto& info) { return info.param.name; });

// The returned result is the same as for a missing disk; only the link's last result tells that
// protection was the cause.
TEST(AdfToDisk, WriteProtectionAtEnableIsInTheLastResult) {
    Rig rig({.protectedDisk = true});
    EXPECT_EQ(rig.write(adfBytes(DdTrackData), false), WriteDiskResult::CommunicationError);
    EXPECT_EQ(rig.imager.link().lastResult(), LinkResult::DiskWriteProtected);
}

// Here the refusal comes at the track write itself, and unlike protection found at enable it has a
// disk result of its own.
TEST(AdfToDisk, BoardRefusingTheTrackWriteIsWriteProtected) {
    Rig rig({.ready = 'N'});
    EXPECT_EQ(rig.write(adfBytes(DdTrackData), false), WriteDiskResult::WriteProtected);
}

// The overrun is folded into the general result, and the link keeps the precise reason.
TEST(AdfToDisk, OtherTrackWriteFailuresAreCommunicationErrors) {
    Rig rig({.status = 'Z'});
    EXPECT_EQ(rig.write(adfBytes(DdTrackData), false), WriteDiskResult::CommunicationError);
    EXPECT_EQ(rig.imager.link().lastResult(), LinkResult::SerialOverrun);
}

// 3 * 5632 + 100 bytes: both sides of cylinder 0 and the lower side of cylinder 1 are written, and
// the 100 bytes left over are not.
TEST(AdfToDisk, FileEndingInsideATrackWritesTheWholeTracksAndSaysSo) {
    Rig rig;
    EXPECT_EQ(rig.write(adfBytes(3 * DdTrackData + 100), false), WriteDiskResult::IncompleteFile);
    EXPECT_EQ(rig.board.tracks().size(), 3u);
}

// The empty command list shows that the first report comes before anything is sent for the job.
TEST(AdfToDisk, AbortAtTheFirstCallOpensNothing) {
    Rig rig;
    EXPECT_EQ(rig.write(adfBytes(DdTrackData), false, true, false, true, WriteResponse::Abort,
                        CallbackOperation::PreparingInterface),
              WriteDiskResult::Aborted);
    EXPECT_TRUE(rig.board.commands().empty());
}

// The earlier reports are answered with Continue, so the abort falls after the track's data was
// read from the file and before it goes to the board.
TEST(AdfToDisk, AbortBeforeTheWriteSendsNoTrack) {
    Rig rig;
    EXPECT_EQ(rig.write(adfBytes(DdTrackData), false, true, false, true, WriteResponse::Abort,
                        CallbackOperation::WritingCylinder),
              WriteDiskResult::Aborted);
    EXPECT_EQ(rig.board.writes(), 0);
}

// The first call has neither an open link nor a file and reports the link, so the link is checked
// first. With the link open, the same path gives the file error. Both calls pass an empty
// callback.
TEST(AdfToDisk, ClosedLinkOrMissingFile) {
    DiskImager closed;
    EXPECT_EQ(closed.adfToDisk(L"/nonexistent/x.adf", false, Verify{false}, Precomp{true}, EraseFirst{false},
                                     IndexAlign{true}, {}),
              WriteDiskResult::CommunicationError);
    Rig rig;
    EXPECT_EQ(rig.imager.adfToDisk(L"/nonexistent/x.adf", false, Verify{false}, Precomp{true}, EraseFirst{false},
                                     IndexAlign{true}, {}),
              WriteDiskResult::FileOpenError);
}

}  // namespace
}  // namespace Tarvelin
