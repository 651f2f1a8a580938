// Morvane writing flux images shaped like real Amiga disks (tracks written from anywhere, IPF
// tracks longer than a revolution and spliced inside) to the virtual board at 290 and 310 rpm,
// then reading the disk back: it gives the source ADF exactly. WRITE VERIFY on a board that
// damages one track, and on an image with a track that holds no AmigaDOS sectors. Damaged
// images end with their text and exit 1, the disk as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "FakeCapsSession.h"
#include "imagefile/CapsLibrary.h"
#include "imagefile/ScpLayout.h"
#include "tests/console/ProgramOnBoard.h"
#include "tests/support/TurnedImages.h"

namespace Tarvelin {
namespace {

using namespace testing;

const std::string SourceAdf = (Fixtures / "dd-random.adf").string();

std::string padded(const std::string& text, int spaces) { return text + std::string(size_t(spaces), ' '); }

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
    return n;
}

sim::BoardConfig& atSpeed(sim::BoardConfig& config, double rpm) {
    config.drive.rpm = rpm;
    config.drive.rpmJitter = 0.2;
    return config;
}

// The disk in the drive, as the virtual board saves it.
Bytes savedDisk(const sim::VirtualBoard& board, const TempDir& dir) {
    const std::string path = (dir / "disk-now.scp").string();
    EXPECT_TRUE(board.saveScp(path));
    return bytesOf(path);
}

TEST(FluxWriteProgram, TurnedScpAndSplicedIpfReadBackAsTheirAdfAtTheEdgesOfTheSpeedRange) {
    TempDir dir;
    std::mt19937 random(9001);
    std::vector<uint64_t> shifts(sim::TrackCount);
    for (uint64_t& s : shifts) s = random() % 12500;
    ASSERT_TRUE(saveTurnedScp(SourceAdf, 159, [&](int t) { return shifts[size_t(t)]; }, (dir / "rot.scp").string()));
    fakecaps::FakeCapsSession fake;
    const Bytes adf = bytesOf(SourceAdf);
    ASSERT_TRUE(ipfImage(adf, 159, 102542, 40001, 0.5).writeTo((dir / "long.ipf").string()));
    ASSERT_TRUE(ipfImage(adf, 159, 100150, 0, 2.0 / 3).writeTo((dir / "index.ipf").string()));
    ProgramOptions options;
    options.environment = {{CapsLibrary::LibraryOverrideVariable, MORVANE_FAKE_CAPS}};
    options.workingDirectory = dir.path().string();

    struct Case {
        const char* image;
        double rpm;
    };
    for (const Case& c : {Case{"rot.scp", 290}, Case{"rot.scp", 310}, Case{"long.ipf", 310}, Case{"index.ipf", 290}}) {
        SCOPED_TRACE(std::string(c.image) + " at " + std::to_string(int(c.rpm)));
        sim::VirtualBoard board;
        ASSERT_TRUE(startBoard(board, [&](sim::BoardConfig& config) { atSpeed(config, c.rpm); }, "dd-formatted.adf"));
        const ProgramRun written = runOnBoard(board, {c.image, "WRITE"}, options);
        EXPECT_EQ(written.exitCode, 0) << tailOf(written.output);
        EXPECT_GE(board.shortestFluxGroupUnits(), 208u);
        const ProgramRun read = runOnBoard(board, {"back.adf"}, options);
        EXPECT_EQ(read.exitCode, 0) << tailOf(read.output);
        EXPECT_TRUE(bytesOf(dir / "back.adf") == adf) << "the disk does not read back as the source ADF";
    }
}

TEST(FluxWriteProgram, VerifyRetriesATrackTheBoardDamagesAndEndsWithTheVerifyErrorText) {
    TempDir dir;
    ASSERT_TRUE(saveTurnedScp(SourceAdf, 3, [](int t) { return 3000 * uint64_t(t); }, (dir / "x.scp").string()));
    sim::VirtualBoard board;
    // Every read of cylinder 1's lower side comes back with a bit of sector 3 flipped.
    ASSERT_TRUE(startBoard(
        board, [](sim::BoardConfig& config) { config.drive.sectors.push_back(unreadableSectorOn(1, 0)); },
        "dd-formatted.adf"));
    ProgramOptions options;
    options.input = "s";
    const ProgramRun run = runOnBoard(board, {(dir / "x.scp").string(), "WRITE", "VERIFY"}, options);
    EXPECT_EQ(run.exitCode, 3) << tailOf(run.output);
    EXPECT_EQ(count(run.output, "Disk write verify error on track 1, Lower side."), 1u) << tailOf(run.output);
    EXPECT_EQ(count(run.output, "verify error"), 1u);
    // The first write and four rewrites, each reported, before the question.
    EXPECT_GE(count(run.output, "Writing Track 1, Lower side"), 5u);
    EXPECT_NE(run.output.find(padded("\nFile written to disk but there were errors during verification", 22)),
              std::string::npos)
        << tailOf(run.output);
    EXPECT_EQ(run.output.find("Not verified"), std::string::npos);
}

TEST(FluxWriteProgram, VerifyNamesTheTracksWithoutAmigaDosSectorsAsNotVerified) {
    TempDir dir;
    const std::string image = (dir / "mixed.scp").string();
    ASSERT_TRUE(saveTurnedScp(SourceAdf, 3, [](int) { return 700; }, image));
    // Track 2 of the image holds double-density flux without a sync: another format.
    sim::VirtualBoard source;
    ASSERT_TRUE(source.loadScp(image));
    std::mt19937 random(5);
    std::vector<uint32_t> other;
    for (uint64_t at = 0; at < 195'000'000; at += other.back()) other.push_back(4000 + 2000 * (random() % 3));
    source.setTrack(1, 0, other);
    ASSERT_TRUE(source.saveScp(image));

    sim::VirtualBoard board;
    ASSERT_TRUE(startBoard(board, {}, nullptr));
    board.loadBlank(false);
    const ProgramRun run = runOnBoard(board, {image, "WRITE", "VERIFY"});
    EXPECT_EQ(run.exitCode, 0) << tailOf(run.output);
    EXPECT_NE(run.output.find(padded("\nFile written to disk", 63) +
                              "\nNot verified, the image holds no AmigaDOS sectors there: 1 tracks (2)"),
              std::string::npos)
        << tailOf(run.output);
    EXPECT_EQ(run.output.find("verify error"), std::string::npos);
}

// An image of track 0 only, 255 revolutions of 790 ms sharing one area of 4 us intervals.
Bytes longRevolutions() {
    constexpr uint32_t Values = 197500, TicksPerValue = 160;  // 4 us of 25 ns
    Bytes b(ScpHeaderBytes + 4 * 168, 0);
    b[0] = 'S', b[1] = 'C', b[2] = 'P', b[4] = 0x19, b[5] = 255, b[6] = 0, b[7] = 0, b[8] = 0x03;
    scpStore32(b.data() + ScpHeaderBytes, uint32_t(b.size()));
    const size_t block = b.size();
    b.insert(b.end(), {'T', 'R', 'K', 0});
    const uint32_t data = 4 + 12 * 255;
    for (int r = 0; r < 255; ++r) {
        b.resize(b.size() + 12);
        scpStore32(b.data() + b.size() - 12, Values * TicksPerValue);
        scpStore32(b.data() + b.size() - 8, Values);
        scpStore32(b.data() + b.size() - 4, data);
    }
    EXPECT_EQ(b.size() - block, data);
    for (uint32_t v = 0; v < Values; ++v) b.insert(b.end(), {0, uint8_t(TicksPerValue)});
    return b;
}

// The image with one track's flux replaced.
Bytes withTrack(const std::string& path, int track, const std::vector<uint32_t>& flux) {
    sim::VirtualBoard source;
    EXPECT_TRUE(source.loadScp(path));
    source.setTrack(track / 2, track % 2, flux);
    TempDir dir;
    EXPECT_TRUE(source.saveScp((dir / "hd.scp").string()));
    return bytesOf(dir / "hd.scp");
}

// High-density flux: 1 us cells.
Bytes withHighDensityTrack(const std::string& path, int track) {
    std::mt19937 random(11);
    std::vector<uint32_t> hd;
    for (uint64_t at = 0; at < 199'000'000; at += hd.back()) hd.push_back(2000 + 1000 * (random() % 3));
    return withTrack(path, track, hd);
}

// The cells of a ring as an IPF track of the fake library, its overlap at bit `splice`.
fakecaps::Track ipfTrackOf(int track, const std::vector<uint8_t>& cells, uint32_t splice) {
    fakecaps::Track t;
    t.cylinder = uint32_t(track / 2);
    t.head = uint32_t(track % 2);
    t.lengthBits = uint32_t(cells.size());
    t.overlap = int32_t(splice);
    t.bits.assign((cells.size() + 7) / 8, 0);
    for (size_t b = 0; b < cells.size(); ++b)
        if (cells[b]) t.bits[b / 8] |= uint8_t(0x80 >> (b % 8));
    return t;
}

// Flux of another format: runs of 2 to 4 cells.
void appendOtherFormat(std::vector<uint8_t>& cells, size_t count, std::mt19937& random) {
    while (count > 0) {
        const size_t run = std::min<size_t>(count, 2 + random() % 3);
        cells.insert(cells.end(), run - 1, 0);
        cells.push_back(1);
        count -= run;
    }
}

std::map<uint32_t, size_t> cellHistogram(const std::vector<uint32_t>& flux) {
    std::map<uint32_t, size_t> h;
    for (uint32_t ns : flux) ++h[(ns + 1000) / 2000];
    return h;
}

// An IPF track without an AmigaDOS gap is fitted to the revolution as a whole, every
// transition kept; so is an AmigaDOS track whose gap is shorter than the fit needs, which then
// reads back whole instead of losing its start under the splice.
TEST(FluxWriteProgram, IpfTracksWithoutAGapTheSpliceCanUseFitOneRevolutionWhole) {
    TempDir dir;
    fakecaps::FakeCapsSession fake;
    const Bytes adf = bytesOf(SourceAdf);
    std::mt19937 random(1919);
    fakecaps::Image image = ipfImage(adf, 3, 100150, 0, 2.0 / 3);
    // Track 2: another format, 100150 cells (200.3 ms).
    std::vector<uint8_t> other;
    appendOtherFormat(other, 100150, random);
    image.tracks[2] = ipfTrackOf(2, other, 40000);
    // Track 3: the sectors, 6000 cells of another format after them, then a gap of 1000 cells
    // (2 ms, where 205 ms at 310 rpm needs 13): the splice in the middle of that gap.
    const std::vector<uint8_t> built = sim::buildAmigaTrackMfm(3, false, adf.data() + 3 * DdTrackData);
    const size_t sectorsFrom = (built.size() - 11 * 1088) / 3 * 8;
    std::vector<uint8_t> ring;
    for (size_t i = sectorsFrom; i < sectorsFrom + 11 * 1088 * 8; ++i) ring.push_back((built[i / 8] >> (7 - i % 8)) & 1);
    ring.push_back(0);
    appendOtherFormat(ring, 6000, random);
    for (size_t j = 0; j < 1000; ++j) ring.push_back(j % 2);
    image.tracks[3] = ipfTrackOf(3, ring, uint32_t(ring.size() - 500));
    ASSERT_TRUE(image.writeTo((dir / "other.ipf").string()));
    ProgramOptions options;
    options.environment = {{CapsLibrary::LibraryOverrideVariable, MORVANE_FAKE_CAPS}};

    sim::VirtualBoard board;
    ASSERT_TRUE(startBoard(board, [&](sim::BoardConfig& config) { atSpeed(config, 310); }, "dd-formatted.adf"));
    const ProgramRun written = runOnBoard(board, {(dir / "other.ipf").string(), "WRITE"}, options);
    EXPECT_EQ(written.exitCode, 0) << tailOf(written.output);
    // Every transition of track 2 is on the disk, the old flux after the written stretch aside.
    std::vector<uint32_t> imageFlux;
    uint32_t cells = 0;
    for (uint8_t c : other) {
        ++cells;
        if (c) imageFlux.push_back(cells * 2000), cells = 0;
    }
    const std::map<uint32_t, size_t> want = cellHistogram(imageFlux), got = cellHistogram(board.track(1, 0).flux);
    for (uint32_t run : {2u, 3u, 4u}) {
        EXPECT_GE(got.count(run) ? got.at(run) + 2 : 2, want.at(run)) << run << " cells";  // the splice's own
        EXPECT_LE(got.count(run) ? got.at(run) : 0, want.at(run) + 12) << run << " cells";
    }
    // Track 3's sectors read back as the ADF's (track 2 holds none: its questions are answered).
    ProgramOptions readOptions;
    readOptions.input = "iiii";
    const ProgramRun read = runOnBoard(board, {(dir / "back.adf").string()}, readOptions);
    const Bytes back = bytesOf(dir / "back.adf");
    ASSERT_GE(back.size(), 4 * DdTrackData) << tailOf(read.output);
    EXPECT_TRUE(std::equal(back.begin() + 3 * DdTrackData, back.begin() + 4 * DdTrackData, adf.begin() + 3 * DdTrackData))
        << "track 3 does not read back as the ADF's";
}

// Each image is refused before the first erase: the disk stays as it was, byte for byte.
TEST(FluxWriteProgram, DamagedImagesLeaveTheDiskAsItWasAndExit1) {
    TempDir dir;
    const std::string goodPath = (dir / "good.scp").string();
    ASSERT_TRUE(saveTurnedScp(SourceAdf, 5, [](int t) { return 1000 * uint64_t(t); }, goodPath));
    const Bytes good = bytesOf(goodPath);
    auto tableEntry = [&](int t) { return scpLoad32(good.data() + ScpHeaderBytes + 4 * size_t(t)); };
    auto edited = [&](auto edit) {
        Bytes b = good;
        edit(b);
        return b;
    };
    // An error line, on standard error.
    const std::string badScp = "Bad, invalid or unsupported SCP file\n";
    struct Case {
        std::string name;
        Bytes image;
        std::string text;
    };
    const Case cases[] = {
        {"CutInTheLastBlock", Bytes(good.begin(), good.end() - 1000), badScp},
        {"LaterTrackMissing", edited([](Bytes& b) { scpStore32(b.data() + ScpHeaderBytes + 4 * 4, 0); }), badScp},
        {"BlockInTheTable", edited([](Bytes& b) { scpStore32(b.data() + ScpHeaderBytes + 4 * 5, 40); }), badScp},
        {"BlockPastTheEnd",
         edited([](Bytes& b) { scpStore32(b.data() + ScpHeaderBytes + 4 * 3, uint32_t(b.size() + 8)); }), badScp},
        {"LaterTrackNamesAnother",
         edited([&](Bytes& b) { scpStore32(b.data() + ScpHeaderBytes + 4 * 5, tableEntry(4)); }), badScp},
        {"FluxPastTheEnd", edited([&](Bytes& b) { scpStore32(b.data() + tableEntry(5) + 8, 0x00FFFFFF); }), badScp},
        // 255 revolutions of 790 ms, all at one data area: no drive turns so slowly.
        {"RevolutionsOf790ms", longRevolutions(),
         badScp + "Track 0 of the image is a revolution of 790.0 ms; a drive turns once in 250 ms at most.\n"},
        {"MoreValuesThanARevolutionHolds", withTrack(goodPath, 2, std::vector<uint32_t>(300000, 600)),
         badScp + "Track 2 of the image holds 300000 flux values; a revolution holds 262144 at most.\n"},
        {"HighDensityFluxOnTrack4", withHighDensityTrack(goodPath, 4),
         "SCP writing is only supported for DD disks and images\nTrack 4 of the image holds high-density flux.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::VirtualBoard board;
        ASSERT_TRUE(startBoard(board, {}, "dd-formatted.adf"));
        const Bytes before = savedDisk(board, dir);
        writeBytes(dir / "bad.scp", c.image);
        const ProgramRun run = runOnBoard(board, {(dir / "bad.scp").string(), "WRITE"});
        EXPECT_EQ(run.exitCode, 1) << tailOf(run.output);
        EXPECT_EQ(run.errors, c.text);
        EXPECT_TRUE(savedDisk(board, dir) == before) << "the disk was changed";
        EXPECT_TRUE(bytesOf(dir / "bad.scp") == c.image);
    }

    // An IPF whose later track the library cannot give, and one on firmware that erases flux
    // but cannot write it.
    fakecaps::FakeCapsSession fake;
    const Bytes adf = bytesOf(SourceAdf);
    fakecaps::Image lockFails = ipfImage(adf, 5, 100150, 0, 2.0 / 3);
    lockFails.failures.push_back({"CAPSLockTrack", 10, 2, 1, {}});
    ASSERT_TRUE(lockFails.writeTo((dir / "lock.ipf").string()));
    ASSERT_TRUE(ipfImage(adf, 5, 100150, 0, 2.0 / 3).writeTo((dir / "good.ipf").string()));
    ProgramOptions options;
    options.environment = {{CapsLibrary::LibraryOverrideVariable, MORVANE_FAKE_CAPS}};
    struct IpfCase {
        std::string name;
        const char* image;
        int build;
        std::string text;
    };
    for (const IpfCase& c : {IpfCase{"LockTrackFails", "lock.ipf", 21, "Error opening file.\n"},
                             IpfCase{"Firmware1920", "good.ipf", 20, "Error communicating with the Morvane interface.\n"}}) {
        SCOPED_TRACE(c.name);
        sim::VirtualBoard board;
        ASSERT_TRUE(startBoard(board, [&](sim::BoardConfig& config) { config.firmware.build = c.build; },
                               "dd-formatted.adf"));
        const Bytes before = savedDisk(board, dir);
        const ProgramRun run = runOnBoard(board, {(dir / c.image).string(), "WRITE"}, options);
        EXPECT_EQ(run.exitCode, 1) << tailOf(run.output);
        EXPECT_EQ(run.errors.rfind(c.text, 0), 0u) << run.errors;
        EXPECT_TRUE(savedDisk(board, dir) == before) << "the disk was changed";
    }
}

}  // namespace
}  // namespace Tarvelin
