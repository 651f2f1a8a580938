// The SCP reader: independent fixtures, the writer's own files read back, and images that are
// cut short, corrupted or crafted.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ScpTestFiles.h"

namespace Tarvelin {
namespace {

using namespace test;
using R = ScpReadResult;

// Runs the reader as the job does, over every track of the header's range.
struct ReadOutcome {
    // The first result other than Success, or Success when every step and every track in the range
    // went through.
    R result = R::Success;
    // Stays -1 when the header or table steps fail, as no single track is to blame then.
    int failedTrack = -1;
    // Starts at the header's first track, not at track 0: with a range of 10 to 11, tracks[0] is
    // track 10. After a failure it still holds the tracks read before it.
    std::vector<std::vector<uint32_t>> tracks;
};

// Stops at the first step that fails and hands back its result, so a test sees the earliest cause.
// The header has to be read before anything else, because the range check and the loop bounds come
// from it.
ReadOutcome readAll(ScpSource& source) {
    ReadOutcome o;
    ScpReader reader(source);
    if ((o.result = reader.readHeader()) != R::Success) return o;
    if ((o.result = reader.checkHeader()) != R::Success) return o;
    if ((o.result = reader.readOffsetTable()) != R::Success) return o;
    // Both ends are included. A range whose first track lies above its last runs no turn and
    // leaves Success with no tracks.
    for (int t = reader.header().firstTrack; t <= reader.header().lastTrack; ++t) {
        std::vector<uint32_t> intervals;
        if ((o.result = reader.readTrackIntervals(t, intervals)) != R::Success) {
            o.failedTrack = t;
            return o;
        }
        o.tracks.push_back(std::move(intervals));
    }
    return o;
}

ReadOutcome readAll(const Bytes& bytes) {
    // The source lives only for this call. The outcome owns its vectors, so nothing in it points
    // back at the bytes.
    ScpMemorySource source(bytes);
    return readAll(source);
}

struct FixtureCase {
    std::string file;
    uint32_t cellNs;  // 2000 on double density, 1000 on high density
};

class Fixtures : public ::testing::TestWithParam<FixtureCase> {};

// Images from an independent tool: one revolution, an extension block after the table and a
// footer after the data. Each track must come back as one 200 ms revolution of 2-, 3- and
// 4-cell intervals.
TEST_P(Fixtures, ParseIntoPlausibleTracks) {
    FileSource source(fixturePath(GetParam().file));
    ASSERT_TRUE(source.isOpen());
    ScpReader reader(source);
    ASSERT_EQ(reader.readHeader(), R::Success);
    EXPECT_EQ(reader.checkHeader(), R::Success);
    EXPECT_EQ(reader.header().revolutions, 1);
    EXPECT_EQ(reader.header().firstTrack, 0);
    EXPECT_EQ(reader.header().lastTrack, 159);
    EXPECT_EQ(reader.header().tickNs(), 25u);
    ASSERT_EQ(reader.readOffsetTable(), R::Success);
    EXPECT_GT(reader.tableEntry(0), ScpFirstBlockOffset) << "the extension block sits in between";

    const uint32_t cell = GetParam().cellNs;
    std::vector<uint32_t> intervals;
    for (int t = 0; t <= 159; ++t) {
        // One vector serves all tracks. Each call has to replace its contents, or the total below
        // would grow by another 200 ms per track.
        ASSERT_EQ(reader.readTrackIntervals(t, intervals), R::Success) << t;
        uint64_t total = 0, offCell = 0;
        for (uint32_t ns : intervals) {
            total += ns;
            // Rounds to the nearest whole number of cells: 3950 ns at 2000 ns per cell gives (3950
            // + 1000) / 2000 = 2.
            const uint32_t cells = (ns + cell / 2) / cell;
            // An interval may lie 15 percent off its nominal length, so 2 cells of 2000 ns accept
            // 3400 to 4600 ns. The cell count is tested first, which keeps ns small enough that ns
            // * 100 fits in 32 bits.
            if (cells < 2 || cells > 4 || ns * 100 < cells * cell * 85 || ns * 100 > cells * cell * 115) ++offCell;
        }
        // Two percent either way, 196 to 204 ms.
        EXPECT_NEAR(double(total), 200e6, 4e6) << "track " << t;
        // At most one interval in a thousand may be off: a track of 50000 may have 50 of them.
        EXPECT_LE(offCell * 1000, intervals.size()) << "track " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(Images, Fixtures,
                         ::testing::Values(FixtureCase{"dd-random.scp", 2000}, FixtureCase{"dd-formatted.scp", 2000},
                                           FixtureCase{"dd-badsector.scp", 2000}, FixtureCase{"hd-random.scp", 1000}),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in a
                             // parameter name, so the extension and the dashes go: dd-random.scp
                             // becomes ddrandom.
                             std::string name = info.param.file.substr(0, info.param.file.find('.'));
                             std::erase(name, '-');
                             return name;
                         });

TEST(FixtureTicks, GatherAround158And237And316OnDoubleDensity) {
    FileSource source(fixturePath("dd-random.scp"));
    ScpReader reader(source);
    ASSERT_EQ(reader.readHeader(), R::Success);
    ASSERT_EQ(reader.readOffsetTable(), R::Success);
    std::vector<uint32_t> intervals;
    ASSERT_EQ(reader.readTrackIntervals(40, intervals), R::Success);
    std::array<uint64_t, 3> sum{}, count{};
    for (uint32_t ns : intervals) {
        const uint32_t ticks = ns / 25;
        // The borders lie midway between neighbouring centres: (158 + 237) / 2 is 197.5 and (237 +
        // 316) / 2 is 276.5.
        const size_t group = ticks < 198 ? 0 : ticks < 277 ? 1 : 2;
        sum[group] += ticks;
        ++count[group];
    }
    const double centres[] = {158, 237, 316};
    for (size_t g = 0; g < 3; ++g) {
        // Also keeps the division below from meeting a zero count when a group is missing.
        ASSERT_GT(count[g], 1000u);
        EXPECT_NEAR(double(sum[g]) / double(count[g]), centres[g], 3) << g + 2 << " cells";
    }
}

// The bad-sector image is the random one with two neighbouring intervals of track 10 swapped.
TEST(FixtureTicks, BadSectorImageDiffersByOneSwapOnTrack10) {
    FileSource good(fixturePath("dd-random.scp")), bad(fixturePath("dd-badsector.scp"));
    const ReadOutcome a = readAll(good), b = readAll(bad);
    ASSERT_EQ(a.result, R::Success);
    ASSERT_EQ(b.result, R::Success);
    ASSERT_EQ(a.tracks.size(), 160u);
    for (size_t t = 0; t < 160; ++t) {
        if (t != 10) {
            EXPECT_EQ(a.tracks[t], b.tracks[t]) << t;
            continue;
        }
        // The sizes must agree before the loop below indexes both vectors with one counter.
        ASSERT_EQ(a.tracks[t].size(), b.tracks[t].size());
        std::vector<size_t> differ;
        for (size_t i = 0; i < a.tracks[t].size(); ++i)
            if (a.tracks[t][i] != b.tracks[t][i]) differ.push_back(i);
        ASSERT_EQ(differ.size(), 2u);
        // Two differing places side by side, with the good image's first value turning up in the
        // second place of the bad one, are what a swap of neighbours leaves behind.
        EXPECT_EQ(differ[1], differ[0] + 1);
        EXPECT_EQ(a.tracks[t][differ[0]], b.tracks[t][differ[1]]);
    }
}

TEST(ScpRoundTrip, TheWritersFileReadsBackAsItsSecondRevolutions) {
    MemorySink sink;
    ScpImageWriter writer(sink, 82, false);
    ASSERT_TRUE(writer.begin());
    std::vector<std::vector<uint32_t>> expected;
    std::mt19937 random(5);
    for (int t = 0; t < 164; ++t) {
        std::vector<ScpRevolution> revolutions(3);
        std::vector<uint32_t> second;
        for (size_t r = 0; r < 3; ++r)
            for (int k = 0; k < 300; ++k) {
                // Interval 7 is too long for 16 bits and forces a carry; the rest are 160 to 324
                // ticks. The expected values come from this same variable, so the order in which
                // the two random calls run does not matter.
                const uint32_t ticks = k == 7 ? 70000 : 160 + 80 * (random() % 3) + random() % 5;
                // A zero stands for 65536 ticks added to the next value: 70000 is stored as 0
                // followed by 4464.
                if (ticks >= 65536) revolutions[r].values.push_back(0);
                revolutions[r].values.push_back(uint16_t(ticks % 65536));
                revolutions[r].duration += ticks;
                // Only the middle revolution is expected back. All three differ, so a reader that
                // took the first or the third would fail.
                if (r == 1) second.push_back(ticks * 25);
            }
        expected.push_back(second);
        ASSERT_TRUE(writer.writeTrack(t, revolutions));
    }
    ASSERT_TRUE(writer.finish());
    const ReadOutcome o = readAll(sink.bytes);
    ASSERT_EQ(o.result, R::Success);
    ASSERT_EQ(o.tracks.size(), 164u);
    for (size_t t = 0; t < 164; ++t) EXPECT_EQ(o.tracks[t], expected[t]) << t;
    // Checks the carry against a written-out number, apart from the loop that built the expected
    // values.
    EXPECT_EQ(o.tracks[0][7], 70000u * 25);
}

TEST(ScpIntervals, CarryResolutionAndWhichRevolution) {
    struct Case {
        std::string name;
        Bytes image;
        std::vector<uint32_t> intervals;
    };
    // The resolution byte counts steps of 25 ns above the first 25: value 1 makes a tick 50 ns, so
    // 100 ticks give 5000 ns, and value 255 makes it 6400 ns, so they give 640000.
    const std::vector<uint16_t> first = {100, 200}, second = {0, 0, 10, 0, 5}, third = {7};
    const Case cases[] = {
        {"OneRevolutionIsTheOne", rawImage(1, 0, 0, {{0, {first}}}), {2500, 5000}},
        // Two zeros carry 131072 ticks into the next value; a trailing zero gives nothing.
        {"SecondOfTwo", rawImage(2, 0, 0, {{0, {first, second}}}), {(131072 + 10) * 25, 65541 * 25}},
        {"SecondOfThree", rawImage(3, 0, 0, {{0, {first, {300}, third}}}), {300 * 25}},
        {"Resolution1", rawImage(1, 0, 0, {{0, {first}}}, 0x03, 0, 1), {5000, 10000}},
        {"Resolution255", rawImage(1, 0, 0, {{0, {first}}}, 0x03, 0, 255), {640000, 1280000}},
        {"HugeCarrySaturates", rawImage(1, 0, 0, {{0, {std::vector<uint16_t>(3000, 0)}}}), {}},
        {"EmptyRevolution", rawImage(1, 0, 0, {{0, {{}}}}), {}},
    };
    for (const Case& c : cases) {
        const ReadOutcome o = readAll(c.image);
        ASSERT_EQ(o.result, R::Success) << c.name;
        ASSERT_EQ(o.tracks.size(), 1u) << c.name;
        EXPECT_EQ(o.tracks[0], c.intervals) << c.name;
    }
    // The 3000 zeros alone give no interval, as no value follows to take the carry. One more value
    // of 1 ends them: 3000 * 65536 + 1 ticks of 25 ns is about 4.9e9 ns, more than 32 bits hold,
    // so the result must stop at UINT32_MAX.
    Bytes saturating = rawImage(1, 0, 0, {{0, {std::vector<uint16_t>(3000, 0)}}});
    // Flux values are stored high byte first, so this is a 1. It can simply be appended because
    // the track's data ends the image.
    saturating.insert(saturating.end(), {0, 1});
    // The only block starts at 688, and its flux count follows the 4-byte tag and the 4-byte
    // duration.
    put32(saturating, 688 + 8, 3001);
    const ReadOutcome o = readAll(saturating);
    ASSERT_EQ(o.result, R::Success);
    EXPECT_EQ(o.tracks[0], (std::vector<uint32_t>{UINT32_MAX}));
}

TEST(ScpIntervals, RangeAboveZeroWithBlocksAfterAnExtensionAndAFooter) {
    // Track 11 is listed ahead of track 10, yet the results must come in track order, which the
    // checks below rely on.
    Bytes image = rawImage(1, 10, 11, {{11, {{300}}}, {10, {{200, 0, 1}}}}, 0x23, 0, 0, 96);
    std::copy_n("EXTS", 4, image.begin() + 688);
    image.insert(image.end(), 48, 0xEE);  // a footer after the data
    const ReadOutcome o = readAll(image);
    ASSERT_EQ(o.result, R::Success);
    ASSERT_EQ(o.tracks.size(), 2u);
    EXPECT_EQ(o.tracks[0], (std::vector<uint32_t>{5000, 65537 * 25}));
    EXPECT_EQ(o.tracks[1], (std::vector<uint32_t>{7500}));
}

// A small valid image with three revolutions on tracks 0 and 1.
Bytes goodImage() { return rawImage(3, 0, 1, {{0, {{100, 200}, {150, 250, 0, 9}, {175}}}, {1, {{1}, {2}, {3}}}}); }

struct BadCase {
    std::string name;
    Bytes image;
    R result;
};

// Each edit gets a fresh copy of the good image, so no case carries damage over from another.
Bytes edited(std::function<void(Bytes&)> edit) {
    Bytes b = goodImage();
    edit(b);
    return b;
}

// The length must not exceed the image's size, or resize would pad it with zeros instead of
// cutting.
Bytes cut(size_t length) {
    Bytes b = goodImage();
    b.resize(length);
    return b;
}

TEST(ScpBadImages, GiveBadFileOrReadError) {
    ASSERT_EQ(readAll(goodImage()).result, R::Success);
    // The table starts at byte 16 with 4 bytes per track, so entries 0 and 1 sit at 16 and 20. In
    // a block, 12-byte revolution entries follow the 4-byte tag: duration, flux count, data
    // offset. Hence block0 + 4 + 12 + 4 is the second revolution's count.
    const uint32_t block0 = scpLoad32(goodImage().data() + 16);
    const uint32_t block1 = scpLoad32(goodImage().data() + 20);
    const BadCase cases[] = {
        {"Empty", {}, R::ReadError},
        {"HeaderCut", cut(15), R::ReadError},
        {"TableCut", cut(687), R::ReadError},
        {"TableOnly", cut(688), R::ReadError},
        {"TagCut", cut(block0 + 3), R::ReadError},
        {"EntriesCut", cut(block0 + 4 + 35), R::ReadError},
        {"DataCut", cut(block1 - 1), R::ReadError},
        {"Magic", edited([](Bytes& b) { b[2] = 'Q'; }), R::BadFile},
        {"HeadsSide0", edited([](Bytes& b) { b[10] = 1; }), R::BadFile},
        {"HeadsSide1", edited([](Bytes& b) { b[10] = 2; }), R::BadFile},
        {"NotAFloppy", edited([](Bytes& b) { b[8] |= 0x40; }), R::BadFile},
        {"NoRevolutions", edited([](Bytes& b) { b[5] = 0; }), R::BadFile},
        // A missing block: entry 0 leads to the header, which is not "TRK".
        {"TableEntryZero", edited([](Bytes& b) { put32(b, 20, 0); }), R::BadFile},
        {"TableEntryPastTheEnd", edited([](Bytes& b) { put32(b, 20, uint32_t(b.size())); }), R::ReadError},
        {"TableEntryFarOut", edited([](Bytes& b) { put32(b, 16, 0xFFFFFFFF); }), R::ReadError},
        {"WrongTrackNumber", edited([&](Bytes& b) { b[block1 + 3] = 0; }), R::BadFile},
        {"WrongTag", edited([&](Bytes& b) { b[block0 + 2] = 'X'; }), R::BadFile},
        {"BlockOfAnotherTrack", edited([&](Bytes& b) { put32(b, 20, block0); }), R::BadFile},
        // More revolution entries than the block holds run past the end of the file.
        {"ManyRevolutions", edited([](Bytes& b) { b[5] = 255; }), R::ReadError},
        {"HugeFluxCount", edited([&](Bytes& b) { put32(b, block0 + 4 + 12 + 4, 0xFFFFFFFF); }), R::ReadError},
        {"HugeDataOffset", edited([&](Bytes& b) { put32(b, block0 + 4 + 12 + 8, 0xFFFFFFFF); }), R::ReadError},
        // The third revolution is not the one written, but it is still read.
        {"UnusedRevolutionPastTheEnd", edited([&](Bytes& b) { put32(b, block1 + 4 + 24 + 4, 1000); }),
         R::ReadError},
        // Offset and count that wrap around in 32 bits.
        {"WrappingOffset", edited([&](Bytes& b) {
             // At 2 bytes per value this count means 2^32 bytes, which is 0 in 32 bits, and offset
             // plus count is 0 as well. Bounds worked out in 32 bits could take the range for an
             // empty one.
             put32(b, block0 + 4 + 12 + 4, 0x80000000);
             put32(b, block0 + 4 + 12 + 8, 0x80000000);
         }),
         R::ReadError},
        // A range past the blocks reaches a table entry of 0.
        {"RangePastTheBlocks", edited([](Bytes& b) { b[7] = 200; }), R::BadFile},
    };
    // EXPECT rather than ASSERT, so one wrong case does not hide those after it.
    for (const BadCase& c : cases) EXPECT_EQ(readAll(c.image).result, c.result) << c.name;

    const Bytes image = goodImage();
    ScpMemorySource source(image);
    ScpReader reader(source);
    ASSERT_EQ(reader.readHeader(), R::Success);
    ASSERT_EQ(reader.readOffsetTable(), R::Success);
    std::vector<uint32_t> intervals;
    EXPECT_EQ(reader.readTrackIntervals(-1, intervals), R::BadFile);
    // The table fills bytes 16 to 687, which makes 168 entries, so 167 is the last valid track.
    EXPECT_EQ(reader.readTrackIntervals(168, intervals), R::BadFile);

    // Read without the header check, an image of no revolutions still has no track to give.
    const Bytes none = edited([](Bytes& b) { b[5] = 0; });
    ScpMemorySource noneSource(none);
    ScpReader unchecked(noneSource);
    ASSERT_EQ(unchecked.readHeader(), R::Success);
    ASSERT_EQ(unchecked.readOffsetTable(), R::Success);
    // Filled beforehand so that the check for emptiness proves the failing call clears old
    // intervals.
    intervals.assign(3, 1);
    EXPECT_EQ(unchecked.readTrackIntervals(0, intervals), R::BadFile);
    EXPECT_TRUE(intervals.empty());
}

// Random damage to a small image: every outcome is one of the three results, and never a
// crash, a hang or a read outside the bytes (ASan watches the last).
TEST(ScpBadImages, SurviveRandomDamage) {
    const Bytes good = goodImage();
    // The fixed seed repeats the same damage from run to run, so a failing round can be found
    // again.
    std::mt19937 random(99);
    int outcomes[3] = {};
    for (int round = 0; round < 20000; ++round) {
        Bytes b = good;
        const int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits; ++e) {
            switch (random() % 4) {
                case 0:
                    b[random() % b.size()] = uint8_t(random());
                    break;
                case 1:
                    b.resize(random() % (b.size() + 1));
                    break;
                case 2: {  // aim at the header, table entries and block fields
                    // The write covers four bytes, so one at 5 also changes 6 to 8: the track
                    // range and the flags along with the revolution count. From 688 on, the spots
                    // are the first block's tag, duration, flux count and data offset.
                    const size_t spots[] = {5, 7, 8, 10, 11, 16, 20, 688, 692, 696, 700};
                    const size_t at = spots[random() % std::size(spots)];
                    // An earlier cut may have left the image shorter than the chosen spot.
                    if (at + 4 <= b.size()) put32(b, at, uint32_t(random()));
                    break;
                }
                default:
                    // Shifts everything behind the insertion by one byte while the stored offsets
                    // keep their values, so they may lead into the wrong place.
                    b.insert(b.begin() + long(random() % (b.size() + 1)), uint8_t(random()));
                    break;
            }
            // A cut can leave nothing, and the next edit would then take a remainder by a size of
            // zero.
            if (b.empty()) break;
        }
        // A vector that was cut keeps its larger capacity, where a read past the end could go
        // unnoticed. This array ends exactly at the last byte.
        auto bytesCopy = std::make_unique<uint8_t[]>(b.size());  // exactly the image, for ASan
        std::copy(b.begin(), b.end(), bytesCopy.get());
        ScpMemorySource source(std::span<const uint8_t>(bytesCopy.get(), b.size()));
        const ReadOutcome o = readAll(source);
        size_t values = 0;
        for (const auto& t : o.tracks) values += t.size();
        // A flux value takes two bytes. The bound catches a reader that believes a damaged count
        // and returns values the image has no room for.
        ASSERT_LE(values, b.size() / 2);
        switch (o.result) {
            case R::Success:
                ++outcomes[0];
                break;
            case R::BadFile:
                ++outcomes[1];
                break;
            case R::ReadError:
                ++outcomes[2];
                break;
            default:
                FAIL() << "result " << int(o.result);
        }
    }
    // Each result must turn up at least once; otherwise the damage would be too mild or too harsh
    // to exercise all the paths.
    EXPECT_GT(outcomes[0], 0);
    EXPECT_GT(outcomes[1], 0);
    EXPECT_GT(outcomes[2], 0);
}

}  // namespace
}  // namespace Tarvelin
