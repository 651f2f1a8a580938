// Flux images of worn drives and of disks written without index alignment, made from the
// fixtures' ADFs (tests/conversion/DegradedDisks.h): what must decode exactly, what must never
// be taken as good, and images that claim more than a floppy holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "imaging/FluxConversion.h"
#include "tests/conversion/DegradedDisks.h"

namespace Tarvelin {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using testing::CapturedRevolution;
using testing::Degradation;
const fs::path Fixtures = MORVANE_FIXTURES_DIR;

const Bytes& fixture(const char* name) {
    static std::map<std::string, Bytes> cache;
    Bytes& bytes = cache[name];
    if (bytes.empty()) {
        std::ifstream in(Fixtures / name, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    return bytes;
}

ScpToAdfOutcome convert(const Bytes& image, DensityChoice density) {
    ScpMemorySource source(image);
    return scpToAdf(source, density);
}

Bytes sectorOf(const Bytes& adf, int track, int sector, int sectorsPerTrack = 11) {
    const size_t at = (size_t(track) * size_t(sectorsPerTrack) + size_t(sector)) * SectorDataBytes;
    return {adf.begin() + long(at), adf.begin() + long(at + SectorDataBytes)};
}

TEST(DegradedFlux, WornDrivesAndCutsAtRandomPointsDecodeExactly) {
    struct Case {
        const char* what;
        const char* adf;
        bool hd;
        Degradation drive;
    };
    const Case cases[] = {
        {"one revolution, each track cut at a random point", "dd-random.adf", false, {.randomCut = true}},
        {"random cut, jitter 0.06 cell", "dd-random.adf", false, {.randomCut = true, .jitter = 0.06}},
        {"jitter 0.08 cell", "dd-random.adf", false, {.jitter = 0.08}},
        {"10% slow, jitter 0.06", "dd-random.adf", false, {.jitter = 0.06, .speed = 1.10}},
        {"9% fast, wobble 4% once a turn, jitter 0.06", "dd-random.adf", false,
         {.jitter = 0.06, .speed = 0.91, .wobble = 0.04}},
        {"three revolutions, random cut, jitter 0.08", "dd-random.adf", false,
         {.revolutions = 3, .randomCut = true, .jitter = 0.08}},
        {"a formatted disk, random cut, jitter 0.08", "dd-formatted.adf", false, {.randomCut = true, .jitter = 0.08}},
        {"HD, random cut, jitter 0.06", "hd-random.adf", true, {.randomCut = true, .jitter = 0.06}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes& source = fixture(c.adf);
        ASSERT_FALSE(source.empty());
        const ScpToAdfOutcome out = convert(testing::degradedScp(source, c.hd, c.drive), DensityChoice::FromImage);
        EXPECT_EQ(out.result, ConversionResult::Success);
        EXPECT_EQ(out.facts.hd, c.hd);
        EXPECT_TRUE(out.adf == source);
        for (int t = 0; t < out.map.trackCount(); ++t)
            for (int n = 0; n < out.map.sectorsPerTrack(); ++n)
                ASSERT_NE(out.map.track(t).origins[size_t(n)], SectorOrigin::None) << t << " " << n;
    }
}

TEST(DegradedFlux, NoSectorIsTakenGoodWithDataThatIsNotOnTheDisk) {
    // Past the jitter that decodes exactly: sectors are lost, but none may be taken as good with
    // wrong data. Sectors of zeros are the weak point of the XOR checksum.
    struct Case {
        const char* adf;
        Degradation drive;
    };
    for (const Case& c : {Case{"dd-formatted.adf", {.jitter = 0.10}},
                          Case{"dd-formatted.adf", {.revolutions = 3, .randomCut = true, .jitter = 0.12}},
                          Case{"dd-random.adf", {.jitter = 0.12, .speed = 1.05}}}) {
        SCOPED_TRACE(::testing::Message() << c.adf << " revolutions " << c.drive.revolutions << " jitter "
                                          << c.drive.jitter);
        const Bytes& source = fixture(c.adf);
        const ScpToAdfOutcome out = convert(testing::degradedScp(source, false, c.drive), DensityChoice::DD);
        int good = 0;
        for (int t = 0; t < 160; ++t) {
            for (int n = 0; n < 11; ++n) {
                if (out.map.track(t).sectors[size_t(n)] != SectorState::Good) continue;
                ++good;
                EXPECT_TRUE(sectorOf(out.adf, t, n) == sectorOf(source, t, n)) << "track " << t << " sector " << n;
            }
        }
        EXPECT_GT(good, 1000);
    }
}

// One track side of zeros, written from cell 0: its ring with one cell more inserted at a bit.
testing::WrittenRing ringWithCellInserted(size_t at) {
    const Bytes zeros(11 * SectorDataBytes, 0);
    const testing::WrittenRing ring = testing::writtenRing(zeros, 5, DiskSurface::Lower, false, 1.0);
    testing::WrittenRing out{Bytes((ring.cells + 8) / 8, 0), ring.cells + 1};
    auto bit = [&](size_t i) { return (ring.bytes[i / 8] >> (7 - i % 8)) & 1; };
    for (size_t i = 0, o = 0; i < ring.cells; ++i, ++o) {
        if (i == at) ++o;  // the extra cell holds no transition
        if (bit(i)) out.bytes[o / 8] = uint8_t(out.bytes[o / 8] | (0x80 >> (o % 8)));
    }
    return out;
}

TEST(DegradedFlux, ACellSlippedInsideZerosIsNotTakenGoodThoughItsChecksumPasses) {
    // One cell too many at the start of longword 64 of a sector's even data: the 64 longwords
    // after it read as 0x55555555 each, whose XOR is 0, so the data checksum still passes. Only
    // the bits after the sector show it: the next sync one cell late, or, after the last
    // sector, the gap a cell out of step where the reading one cell shorter passes too.
    for (int sector : {4, 10}) {
        SCOPED_TRACE(sector);
        const size_t at = (size_t(sector) * MfmSectorBytes + 576 + 4 * 64) * 8;
        std::mt19937 random(1);
        const testing::WrittenRing ring = ringWithCellInserted(at);
        const auto revolutions = testing::captureRing(ring, ring.cells - 2000, 2000, {}, random);
        const ScpToAdfOutcome out = convert(testing::scpImageOf({{10, revolutions}}, false), DensityChoice::DD);
        const TrackRecord& track = out.map.track(10);
        EXPECT_NE(track.sectors[size_t(sector)], SectorState::Good);
        EXPECT_EQ(track.totals(11).good, 10);
        EXPECT_EQ(out.result, ConversionResult::PartialSuccess);
    }
}

TEST(DegradedFlux, GoodCopiesThatDisagreeAreReportedAndSettledOnlyByAMajority) {
    Bytes a(11 * SectorDataBytes, 0x11), b = a;
    std::fill_n(b.begin() + 4 * SectorDataBytes, SectorDataBytes, 0x22);
    auto turn = [](const Bytes& data, uint32_t seed) {
        std::mt19937 random(seed);
        const testing::WrittenRing ring = testing::writtenRing(data, 5, DiskSurface::Lower, false, 1.0);
        return testing::captureRing(ring, ring.cells - 2000, 2000, {}, random).front();
    };
    struct Case {
        const char* what;
        std::vector<const Bytes*> revolutions;
        SectorState state;
        uint8_t data;
    };
    const Case cases[] = {
        {"one each way: neither is taken", {&a, &b}, SectorState::BadChecksum, 0x11},
        {"two against one", {&b, &a, &b}, SectorState::Good, 0x22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<CapturedRevolution> revolutions;
        for (const Bytes* data : c.revolutions) revolutions.push_back(turn(*data, uint32_t(revolutions.size())));
        const ScpToAdfOutcome out = convert(testing::scpImageOf({{10, revolutions}}, false), DensityChoice::DD);
        const TrackRecord& track = out.map.track(10);
        EXPECT_EQ(track.sectors[4], c.state);
        EXPECT_EQ(track.origins[4], SectorOrigin::Disagreeing);
        EXPECT_EQ(sectorOf(out.adf, 10, 4), Bytes(SectorDataBytes, c.data));
        EXPECT_EQ(track.totals(11).good, c.state == SectorState::Good ? 11 : 10);
    }
}

TEST(DegradedFlux, CylindersPastTheDiskAreLeftOutUnlessTheyHoldSectors) {
    const Bytes& source = fixture("dd-random.adf");
    // Another tool's capture of 84 cylinders: 80 and 81 to 83 unformatted.
    const ScpToAdfOutcome eighty = convert(testing::degradedScp(source, false, {}, 8), DensityChoice::FromImage);
    EXPECT_EQ(eighty.result, ConversionResult::Success);
    EXPECT_EQ(eighty.map.cylinders(), 80);
    EXPECT_EQ(eighty.adf.size(), 901120u);
    EXPECT_EQ(eighty.facts.tracksInImage, 168);
    EXPECT_EQ(eighty.facts.leftOutFrom, 80);
    EXPECT_EQ(eighty.facts.leftOutTo, 83);

    // A disk formatted to 82 cylinders, captured to 83.
    Bytes longer = source;
    longer.insert(longer.end(), source.begin(), source.begin() + 4 * 11 * 512);
    const ScpToAdfOutcome eightyTwo = convert(testing::degradedScp(longer, false, {}, 2), DensityChoice::FromImage);
    EXPECT_EQ(eightyTwo.result, ConversionResult::Success);
    EXPECT_EQ(eightyTwo.map.cylinders(), 82);
    EXPECT_TRUE(eightyTwo.adf == longer);
    EXPECT_EQ(eightyTwo.facts.leftOutFrom, 82);
    EXPECT_EQ(eightyTwo.facts.leftOutTo, 82);
}

TEST(DegradedFlux, RevolutionsThatShareOneAreaAreHeldOnlyUpToAFloppysWorth) {
    // Track 10's block claims 255 revolutions, all at one area of the file.
    auto sharing = [](const CapturedRevolution& revolution) {
        Bytes image = testing::scpImageOf({{10, {revolution}}}, false);
        image[ScpOffsetRevolutions] = 255;
        const size_t block = scpLoad32(image.data() + ScpHeaderBytes + 4 * 10);
        const Bytes entry(image.begin() + long(block + 4), image.begin() + long(block + 16));
        image.insert(image.begin() + long(block + 16), 254 * entry.size(), 0);
        for (size_t r = 0; r < 255; ++r) {
            std::copy(entry.begin(), entry.end(), image.begin() + long(block + 4 + 12 * r));
            scpStore32(image.data() + block + 4 + 12 * r + 8, 4 + 12 * 255);
        }
        return image;
    };
    // A real revolution 255 times over: decoded from the first few.
    std::mt19937 random(2);
    const Bytes data(11 * SectorDataBytes, 0x5A);
    const testing::WrittenRing ring = testing::writtenRing(data, 5, DiskSurface::Lower, false, 1.0);
    const ScpToAdfOutcome real =
        convert(sharing(testing::captureRing(ring, 500, 2000, {.jitter = 0.05}, random).front()), DensityChoice::DD);
    EXPECT_EQ(real.map.track(10).totals(11).good, 11);
    EXPECT_EQ(real.facts.unreadableTracks, 0);

    // An area longer than any revolution of a floppy: the track is damaged in the image.
    const ScpToAdfOutcome huge = convert(sharing({0, std::vector<uint16_t>(300000, 160)}), DensityChoice::DD);
    EXPECT_EQ(huge.result, ConversionResult::PartialSuccess);
    EXPECT_EQ(huge.facts.unreadableTracks, 1);
    EXPECT_EQ(huge.map.track(10).totals(11).missing, 11);
}

}  // namespace
}  // namespace Tarvelin
