// Flux images decoded into ADF files without a board: the independent fixtures must give back
// their source ADF, and the revolutions of a capture must give the best copy of each sector.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "imaging/FluxConversion.h"
#include "tests/conversion/FluxTracks.h"
#include "tests/flux/ScpTestFiles.h"

namespace Tarvelin {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
const fs::path Fixtures = MORVANE_FIXTURES_DIR;

// A file that cannot be opened reads as empty, so the tests check the conversion's result or the
// size along with the bytes.
Bytes bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class ScpToAdf : public ::testing::Test {
protected:
    // The prefix differs from that of the other conversion tests, so two suites with the same
    // process id would still not remove each other's files.
    fs::path dir = fs::temp_directory_path() / ("morvane-scp2adf-" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(ScpToAdf, EveryFixtureGivesBackItsSourceAdf) {
    struct Case {
        const char* scp;
        const char* adf;
        bool hd;
    };
    for (Case c : {Case{"dd-random.scp", "dd-random.adf", false}, Case{"hd-random.scp", "hd-random.adf", true},
                   Case{"dd-formatted.scp", "dd-formatted.adf", false}}) {
        SCOPED_TRACE(c.scp);
        const fs::path out = dir / "out.adf";
        const ScpToAdfOutcome outcome = convertScpToAdf((Fixtures / c.scp).wstring(), out.wstring(), DensityChoice::FromImage);
        EXPECT_EQ(outcome.result, ConversionResult::Success);
        EXPECT_TRUE(outcome.facts.densityFromFlux);
        EXPECT_EQ(outcome.facts.hd, c.hd);
        EXPECT_EQ(outcome.facts.tracksInImage, 160);
        EXPECT_EQ(outcome.facts.revolutions, 1);
        // 160 tracks of 11 sectors are 1760 for DD; of 22 sectors, 3520 for HD. The count shows
        // that the sectors were decoded, where equal bytes alone could hide a missing sector whose
        // data is all zeros.
        EXPECT_EQ(outcome.map.totals().good, 160 * (c.hd ? 22 : 11));
        EXPECT_TRUE(bytesOf(out) == bytesOf(Fixtures / c.adf));
    }
}

TEST_F(ScpToAdf, TheBadSectorFixtureHasExactlyOneBadSector) {
    const fs::path out = dir / "bad.adf";
    const ScpToAdfOutcome outcome =
        convertScpToAdf((Fixtures / "dd-badsector.scp").wstring(), out.wstring(), DensityChoice::FromImage);
    EXPECT_EQ(outcome.result, ConversionResult::PartialSuccess);
    const SectorTotals totals = outcome.map.totals();
    EXPECT_EQ(totals.good, 1759);
    EXPECT_EQ(totals.bad, 1);
    EXPECT_EQ(totals.missing, 0);
    // Cylinder 5, side 0 is track 5 * 2 + 0 = 10, the track used for the byte offset below.
    EXPECT_EQ(outcome.map.state(5, 0, 5), SectorState::BadChecksum);

    // Every other sector is the source's; the bad one holds its data as decoded.
    Bytes got = bytesOf(out), source = bytesOf(Fixtures / "dd-random.adf");
    ASSERT_EQ(got.size(), source.size());
    // Ten full tracks and five sectors come before it: 115 * 512 = 58880.
    const size_t bad = (10 * 11 + 5) * 512;
    EXPECT_FALSE(std::equal(got.begin() + bad, got.begin() + bad + 512, source.begin() + bad));
    // With the bad sector blanked in both copies, one comparison covers the rest of the disk.
    std::fill_n(got.begin() + bad, 512, 0);
    std::fill_n(source.begin() + bad, 512, 0);
    EXPECT_TRUE(got == source);
}

TEST_F(ScpToAdf, AskedDensityWinsOverTheFlux) {
    const ScpToAdfOutcome dd =
        convertScpToAdf((Fixtures / "dd-random.scp").wstring(), (dir / "dd.adf").wstring(), DensityChoice::DD);
    EXPECT_EQ(dd.result, ConversionResult::Success);
    EXPECT_FALSE(dd.facts.densityFromFlux);
    // DD flux read with the HD clock finds nothing: an HD-sized image of missing sectors.
    const ScpToAdfOutcome hd =
        convertScpToAdf((Fixtures / "dd-random.scp").wstring(), (dir / "hd.adf").wstring(), DensityChoice::HD);
    EXPECT_EQ(hd.result, ConversionResult::PartialSuccess);
    EXPECT_EQ(hd.map.totals().good, 0);
    // 160 * 11264 bytes: the size follows the density asked for, even with no sector found.
    EXPECT_EQ(fs::file_size(dir / "hd.adf"), 1802240u);
}

// One track side in an image of its own: the rest of the disk is not in the image.
struct OneTrack {
    // Track 10 is cylinder 5, lower side. It has to agree with the writtenTrack(5,
    // DiskSurface::Lower, ...) calls that fill it, as findSectors is given the cylinder and side
    // it should expect.
    int track = 10;
    std::vector<std::vector<uint16_t>> revolutions;
    uint8_t resolution = 0;
    Bytes image() const {
        return test::rawImage(uint8_t(revolutions.size()), 0, 159, {{track, revolutions}}, 0x03, 0, resolution);
    }
};

// DD is the default so that tests about sectors do not also depend on telling the density from the
// flux. Nothing is written to disk on this way; the ADF is in the outcome.
ScpToAdfOutcome convert(const Bytes& image, DensityChoice density = DensityChoice::DD) {
    ScpMemorySource source(image);
    return scpToAdf(source, density);
}

// For DD outcomes only: track 10 is bytes 56320 up to 61952.
Bytes trackDataOf(const ScpToAdfOutcome& outcome, int track) {
    const size_t bytes = 11 * 512;
    return {outcome.adf.begin() + long(size_t(track) * bytes), outcome.adf.begin() + long(size_t(track + 1) * bytes)};
}

// The data writtenTrack encodes for a seed.
Bytes sourceData(uint32_t seed) {
    // This repeats the generator in writtenTrack and must stay in step with it: the same engine
    // and seed, one draw a byte, the low eight bits kept. A change on one side alone makes the
    // data comparisons fail.
    Bytes data(11 * 512);
    std::mt19937 random(seed);
    for (auto& b : data) b = uint8_t(random());
    return data;
}

TEST_F(ScpToAdf, ASectorAcrossTheIndexIsWholeInALoneRevolutionAndInRevolutionsInARow) {
    // The index falls inside sector 3, and the revolution is no whole number of bytes, so
    // one revolution taken as a ring of bytes has the sector's end out of step with its start.
    // The image keeps no time from the last transition to the index: the join is found by
    // trying the cells that may be missing there.
    Bytes mfm = testing::writtenTrack(5, DiskSurface::Lower, false, 11);
    const size_t bits = mfm.size() * 8 - 3;
    const size_t index = (AdfTrackImage::LeadInBytes + 2 + 3 * 1088 + 500) * 8 + 3;
    for (int revolutions : {1, 3}) {
        SCOPED_TRACE(revolutions);
        const ScpToAdfOutcome outcome = convert(OneTrack{10, testing::turningDisk(mfm, bits, index, revolutions, 80)}.image());
        EXPECT_EQ(outcome.facts.revolutions, revolutions);
        EXPECT_EQ(outcome.map.track(10).totals(11).good, 11);
        EXPECT_TRUE(trackDataOf(outcome, 10) == sourceData(11));
        // The tracks the image lacks are missing, not unreadable.
        EXPECT_EQ(outcome.map.track(11).totals(11).missing, 11);
        EXPECT_EQ(outcome.facts.unreadableTracks, 0);
    }
}

// Swaps two neighbouring intervals inside the data of sector `sector`: its checksum fails.
void damageSector(std::vector<uint16_t>& values, int sector, int where) {
    // Sector data starts 64 bytes into the sector; about 2.5 cells a transition.
    const size_t bit = (AdfTrackImage::LeadInBytes + 2 + size_t(sector) * 1088 + 100 + size_t(where) * 90) * 8;
    size_t cells = 0, i = 0;
    // Two equal neighbours would swap without effect, so the search moves on to a pair that
    // differs.
    for (; i + 1 < values.size() && cells < bit; ++i) cells += values[i] / 80;
    while (i + 1 < values.size() && values[i] == values[i + 1]) ++i;
    // The swap moves one transition and keeps the total length. With 160 and 240 ticks the
    // transition comes after 3 cells instead of 2, and what follows the pair stays in place.
    std::swap(values[i], values[i + 1]);
}

TEST_F(ScpToAdf, TheBestCopyOfEachSectorIsKept) {
    const Bytes mfm = testing::writtenTrack(5, DiskSurface::Lower, false, 11);
    struct Case {
        const char* what;
        std::vector<std::vector<int>> damagedPerRevolution;  // where sector 4 is damaged in each
        SectorState expected;
        bool sourceData;
    };
    // Copies damaged in three different places still agree two to one at each place, so a vote
    // restores the data. Two copies leave a tie, and three copies with the same damage agree on
    // the wrong data.
    const Case cases[] = {
        {"bad in the first, good in the second", {{0}, {}}, SectorState::Good, true},
        {"bad everywhere the same way", {{1}, {1}, {1}}, SectorState::BadChecksum, false},
        {"bad in three places: the vote mends it", {{0}, {2}, {4}}, SectorState::Good, true},
        {"bad in two places: no vote", {{0}, {2}}, SectorState::BadChecksum, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto revolutions = testing::turningDisk(mfm, mfm.size() * 8, 0, int(c.damagedPerRevolution.size()), 80);
        for (size_t r = 0; r < revolutions.size(); ++r)
            for (int where : c.damagedPerRevolution[r]) damageSector(revolutions[r], 4, where);
        const ScpToAdfOutcome outcome = convert(OneTrack{10, revolutions}.image());
        EXPECT_EQ(outcome.map.state(5, 0, 4), c.expected);
        // Only sector 4 is damaged, so the other ten must stay good in each case.
        EXPECT_EQ(outcome.map.track(10).totals(11).good, c.expected == SectorState::Good ? 11 : 10);
        const Bytes data = trackDataOf(outcome, 10), source = sourceData(11);
        EXPECT_EQ(std::equal(data.begin() + 4 * 512, data.begin() + 5 * 512, source.begin() + 4 * 512), c.sourceData);
    }
}

// Too unsteady for the quick decoding (see FluxDecoderTest): the clock reads it.
TEST_F(ScpToAdf, AWobblingDriveIsReadThroughTheClock) {
    const Bytes mfm = testing::writtenTrack(5, DiskSurface::Lower, false, 11);
    std::vector<uint16_t> values;
    // Adding 12 before dividing by 25 rounds to the nearest tick: 4010 ns gives 160 and 4015 ns
    // gives 161. The drive model's seed is fixed, so the jitter is the same in each run.
    for (uint32_t ns : testing::fluxOf(mfm, 2000, {.wobble = 0.15, .wobbleCells = 3000, .jitterNs = 100}))
        values.push_back(uint16_t((ns + 12) / 25));
    // There is a single revolution, so no second copy can make up for a sector the decoding loses.
    const ScpToAdfOutcome outcome = convert(OneTrack{10, {values}}.image());
    EXPECT_EQ(outcome.map.track(10).totals(11).good, 11);
    EXPECT_TRUE(trackDataOf(outcome, 10) == sourceData(11));
}

TEST_F(ScpToAdf, AnyTickLengthIsRead) {
    const Bytes mfm = testing::writtenTrack(5, DiskSurface::Lower, false, 11);
    for (uint8_t resolution : {0, 1, 3}) {
        SCOPED_TRACE(int(resolution));
        // The 2000 ns cell is 80, 40 or 20 ticks long for ticks of 25, 50 and 100 ns. A resolution
        // of 2 would give 80 / 3, which is not a whole number of ticks.
        const uint32_t ticksPerCell = 80 / (resolution + 1u);
        OneTrack track{10, testing::turningDisk(mfm, mfm.size() * 8, 0, 2, ticksPerCell), resolution};
        // With the density left to the image, this also shows that the tick length is taken into
        // account: the 20 ticks of the longest setting are still a DD cell.
        const ScpToAdfOutcome outcome = convert(track.image(), DensityChoice::FromImage);
        EXPECT_EQ(outcome.facts.tickNs, 25u * (resolution + 1u));
        EXPECT_FALSE(outcome.facts.hd);
        EXPECT_TRUE(trackDataOf(outcome, 10) == sourceData(11));
    }
}

TEST_F(ScpToAdf, DamagedImagesEndClearlyAndWriteNothing) {
    // turningDisk indexes the track directly, so the bit count given here must not exceed what
    // writtenTrack returns.
    const Bytes good = OneTrack{10, testing::turningDisk(testing::writtenTrack(5, DiskSurface::Lower, false, 11),
                                                         13630 * 8, 0, 1, 80)}
                           .image();
    struct Case {
        const char* what;
        Bytes image;
        ConversionResult result;
    };
    Bytes notScp = good;
    notScp[0] = 'X';
    Bytes oneSide = good;
    oneSide[10] = 1;
    // The track table starts at byte 16 with four bytes a track. A hundred bytes reach past the
    // entry for track 10, at bytes 56 to 59, yet the image is refused because the table is not
    // whole.
    Bytes cutOff(good.begin(), good.begin() + 100);
    const Case cases[] = {
        {"not an SCP image", notScp, ConversionResult::BadScpFile},
        {"one side only", oneSide, ConversionResult::BadScpFile},
        {"ends inside the table", cutOff, ConversionResult::InputReadError},
        {"empty", {}, ConversionResult::InputReadError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path in = dir / "in.scp", out = dir / "out.adf";
        std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(c.image.data()), long(c.image.size()));
        EXPECT_EQ(convertScpToAdf(in.wstring(), out.wstring(), DensityChoice::FromImage).result, c.result);
        EXPECT_FALSE(fs::exists(out));
    }
    EXPECT_EQ(convertScpToAdf((dir / "none.scp").wstring(), (dir / "out.adf").wstring(), DensityChoice::FromImage).result,
              ConversionResult::InputOpenError);
}

TEST_F(ScpToAdf, ABlockThatIsCutOffOrMisplacedLeavesItsTrackMissing) {
    const auto revolutions =
        testing::turningDisk(testing::writtenTrack(5, DiskSurface::Lower, false, 11), 13630 * 8, 0, 1, 80);
    Bytes wrongTag = OneTrack{10, revolutions}.image();
    // The table entry for track 10 is at 16 + 10 * 4 and gives the offset of its block. The block
    // starts with a three-letter tag, and the byte after it is the track number.
    wrongTag[scpLoad32(wrongTag.data() + 16 + 40) + 3] = 12;  // the block says it is track 12
    Bytes cutOff = OneTrack{10, revolutions}.image();
    // Ten bytes are five 16-bit flux values, so the block promises more than the image holds.
    cutOff.resize(cutOff.size() - 10);
    for (const Bytes& image : {wrongTag, cutOff}) {
        const ScpToAdfOutcome outcome = convert(image);
        EXPECT_EQ(outcome.result, ConversionResult::PartialSuccess);
        // Unlike a track the image leaves out, this one counts as unreadable, while its sectors
        // are still reported as missing and not as bad.
        EXPECT_EQ(outcome.facts.unreadableTracks, 1);
        EXPECT_EQ(outcome.map.track(10).totals(11).missing, 11);
    }
}

}  // namespace
}  // namespace Tarvelin
