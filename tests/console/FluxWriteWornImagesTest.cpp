// Morvane writing SCP images shaped like real captures to the virtual board at 290, 300 and
// 310 rpm: every track from a random place (a sector across the index, the gap anywhere), two
// revolutions, headers that all say 11 sectors to the gap (a real variant), and a worn capture
// with Gaussian jitter on every transition. What the disk reads back is checked sector by
// sector against what the converter finds in the image.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "base/WideText.h"
#include "codec/SectorCodec.h"
#include "imaging/FluxConversion.h"
#include "tests/console/ProgramOnBoard.h"
#include "tests/conversion/DegradedDisks.h"

namespace Tarvelin {
namespace {

using namespace testing;

const Bytes SourceAdf = bytesOf(Fixtures / "dd-random.adf");

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
    return n;
}

// Sets the sectors-to-gap byte of one encoded sector (1088 bytes from its preamble) and makes
// its header checksum and clock bits right again.
void sayToGap(std::span<uint8_t> sector, uint8_t toGap) {
    uint8_t header[4];
    for (int k = 0; k < 4; ++k)
        header[k] = uint8_t(((sector[8 + k] << 1) & 0xAA) | (sector[12 + k] & 0x55));
    header[3] = toGap;
    std::array<uint8_t, 48> area{};  // header and label, encoded; the label stays zero
    const uint32_t sum = encodeOddEven(std::span<const uint8_t>(header, 4), std::span<uint8_t>(area).subspan(0, 8));
    for (size_t k = 0; k < 8; ++k) sector[8 + k] = area[k];
    const uint8_t sumBytes[4] = {uint8_t(sum >> 24), uint8_t(sum >> 16), uint8_t(sum >> 8), uint8_t(sum)};
    encodeOddEven(std::span<const uint8_t>(sumBytes, 4), sector.subspan(48, 8));
    // Clock bits from byte 8 on: 1 where the data bits on both sides are 0.
    unsigned previous = sector[7] & 1;
    for (size_t i = 8; i < 64; ++i) {
        uint8_t byte = sector[i] & 0x55;
        for (int clock = 7; clock >= 1; clock -= 2) {
            const unsigned next = (byte >> (clock - 1)) & 1;
            if (!previous && !next) byte = uint8_t(byte | (1u << clock));
            previous = next;
        }
        sector[i] = byte;
    }
}

// An SCP image of the fixture as a drive captures it: each track at 297-303 rpm from a random
// point of its gap, the index anywhere, jitter given in cells.
Bytes capturedImage(int revolutions, double jitter, bool headersSayEleven, uint32_t seed, int trackCount = 160) {
    Degradation d;
    d.revolutions = revolutions;
    d.randomCut = true;
    d.jitter = jitter;
    d.seed = seed;
    std::mt19937 random(seed);
    std::vector<CapturedTrack> tracks;
    for (int t = 0; t < trackCount; ++t) {
        const double writeSpeed = 0.99 + 0.02 * double(random() % 1001) / 1000.0;
        WrittenRing ring = writtenRing(std::span<const uint8_t>(SourceAdf).subspan(size_t(t) * DdTrackData, DdTrackData),
                                       t / 2, t % 2 ? DiskSurface::Upper : DiskSurface::Lower, false, writeSpeed);
        if (headersSayEleven)
            for (size_t s = 0; s < 11; ++s)
                sayToGap(std::span<uint8_t>(ring.bytes).subspan(s * MfmSectorBytes, MfmSectorBytes), 11);
        ring.spliceShift = double(random() % 1000) / 1000.0;
        tracks.push_back({t, captureRing(ring, random() % ring.cells, 2000.0, d, random)});
    }
    return scpImageOf(tracks, false);
}

// The sectors the converter finds good in the image, by block number, with their data.
struct GoodSectors {
    std::vector<bool> good;
    Bytes adf;
    int count = 0;
};
GoodSectors converterSees(const std::string& image, int trackCount) {
    const ScpToAdfOutcome out = decodeScpFile(fromUtf8(image), DensityChoice::DD);
    GoodSectors g;
    g.adf = out.adf;
    for (int t = 0; t < trackCount; ++t)
        for (int n = 0; n < 11; ++n) {
            const bool good = out.map.track(t).sectors[size_t(n)] == SectorState::Good;
            g.good.push_back(good);
            g.count += good;
        }
    return g;
}

sim::BoardConfig& atSpeed(sim::BoardConfig& config, double rpm) {
    config.drive.rpm = rpm;
    config.drive.rpmJitter = 0.2;
    return config;
}

// Headers that all say 11, written as their flux; and a capture with light jitter written
// --clean, every track freshly encoded. Both read back as the source ADF, whatever the speed.
TEST(FluxWriteWornImages, CapturesFromAnywhereReadBackAsTheirAdfHeadersSayingElevenOrWrittenClean) {
    TempDir dir;
    writeBytes(dir / "eleven.scp", capturedImage(2, 0.0, true, 606));
    writeBytes(dir / "light.scp", capturedImage(2, 0.05, false, 77));
    struct Case {
        const char* image;
        bool clean;
    };
    for (const Case& c : {Case{"eleven.scp", false}, Case{"light.scp", true}}) {
        for (double rpm : {290.0, 300.0, 310.0}) {
            SCOPED_TRACE(std::string(c.image) + " at " + std::to_string(int(rpm)));
            sim::VirtualBoard board;
            ASSERT_TRUE(startBoard(board, [&](sim::BoardConfig& config) { atSpeed(config, rpm); }, "dd-formatted.adf"));
            std::vector<std::string> words = {(dir / c.image).string(), "WRITE"};
            if (c.clean) words.push_back("--clean");
            const ProgramRun written = runOnBoard(board, words);
            EXPECT_EQ(written.exitCode, 0) << tailOf(written.output);
            if (c.clean) {
                EXPECT_NE(written.output.find("Written freshly encoded: 160 tracks"), std::string::npos)
                    << tailOf(written.output);
            }
            EXPECT_GE(board.shortestFluxGroupUnits(), 208u);
            const ProgramRun read = runOnBoard(board, {(dir / "back.adf").string()});
            EXPECT_EQ(read.exitCode, 0) << tailOf(read.output);
            EXPECT_TRUE(bytesOf(dir / "back.adf") == SourceAdf) << "the disk does not read back as the source ADF";
        }
    }
}

// A worn capture: the verify compares the sectors the converter finds in it, on every track.
// Written as its flux, the disk copies the wear, which the board's own decoder cannot follow:
// the tracks that do not verify are asked about, none is called unverifiable. The first 30
// cylinders: every track that will not verify costs fifty reads.
class WornCapture : public ::testing::Test {
protected:
    static constexpr int Tracks = 60;
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        image_ = (*dir_ / "worn.scp").string();
        writeBytes(image_, capturedImage(1, 0.12, false, 31, Tracks));
        sees_ = new GoodSectors(converterSees(image_, Tracks));
    }
    static void TearDownTestSuite() {
        delete sees_;
        delete dir_;
    }
    static bool wholeTrack(int t) {
        return std::all_of(sees_->good.begin() + t * 11, sees_->good.begin() + t * 11 + 11, [](bool g) { return g; });
    }
    static ProgramRun write(sim::VirtualBoard& board, double rpm, bool clean) {
        EXPECT_TRUE(startBoard(board, [&](sim::BoardConfig& config) { atSpeed(config, rpm); }, "dd-formatted.adf"));
        ProgramOptions options;
        options.input = std::string(400, 's');  // skip every track that will not verify
        std::vector<std::string> words = {image_, "WRITE", "VERIFY"};
        if (clean) words.push_back("--clean");
        const ProgramRun run = runOnBoard(board, words, options);
        EXPECT_EQ(run.output.find("Not verified"), std::string::npos) << tailOf(run.output);
        EXPECT_NE(run.output.find("of the " + std::to_string(sees_->count) + " good sectors the image holds"),
                  std::string::npos)
            << tailOf(run.output);
        return run;
    }
    static inline TempDir* dir_ = nullptr;
    static inline std::string image_;
    static inline GoodSectors* sees_ = nullptr;
};

TEST_F(WornCapture, WrittenAsItsFluxEveryTrackIsComparedWithTheConvertersSectors) {
    ASSERT_GT(sees_->count, Tracks * 11 * 9 / 10);
    for (double rpm : {290.0, 300.0, 310.0}) {
        SCOPED_TRACE(rpm);
        sim::VirtualBoard board;
        const ProgramRun run = write(board, rpm, false);
        EXPECT_EQ(run.exitCode, 3) << tailOf(run.output);
        EXPECT_GT(count(run.output, "Disk write verify error"), 0u);
    }
}

// --clean writes the tracks whose sectors all decode afresh: the disk then holds every one of
// their sectors with the image's data, and they verify at once.
TEST_F(WornCapture, CleanTracksHoldEverySectorTheImageHoldsThere) {
    int wholeTracks = 0;
    for (int t = 0; t < Tracks; ++t) wholeTracks += wholeTrack(t);
    ASSERT_GT(wholeTracks, Tracks / 2);
    for (double rpm : {290.0, 310.0}) {
        SCOPED_TRACE(rpm);
        sim::VirtualBoard board;
        const ProgramRun run = write(board, rpm, true);
        // A track is written afresh when every sector is also placed on it (nearly every one).
        const size_t at = run.output.find("Written freshly encoded: ");
        ASSERT_NE(at, std::string::npos) << tailOf(run.output);
        const int fresh = std::stoi(run.output.substr(at + 25));
        EXPECT_GE(fresh, wholeTracks - 4);
        EXPECT_LE(fresh, wholeTracks);
        // Only the others, written as their flux, can be asked about.
        EXPECT_LE(count(run.output, "Disk write verify error"), size_t(Tracks - fresh)) << tailOf(run.output);

        ProgramOptions readOptions;
        readOptions.input = std::string(400, 'i');
        const ProgramRun read = runOnBoard(board, {(*dir_ / "back.adf").string()}, readOptions);
        ASSERT_NE(read.exitCode, 1) << tailOf(read.output);
        const Bytes disk = bytesOf(*dir_ / "back.adf");
        ASSERT_EQ(disk.size(), SourceAdf.size());
        int lost = 0;
        for (int t = 0; t < Tracks; ++t)
            if (wholeTrack(t))
                for (size_t at = size_t(t) * DdTrackData; at < size_t(t + 1) * DdTrackData; at += 512)
                    lost += !std::equal(disk.begin() + long(at), disk.begin() + long(at + 512),
                                        sees_->adf.begin() + long(at));
        EXPECT_LE(lost, 11 * (wholeTracks - fresh));
    }
}

}  // namespace
}  // namespace Tarvelin
