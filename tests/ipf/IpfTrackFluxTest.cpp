// An IPF track as the library decodes it, turned into flux intervals: cells from the splice,
// weak areas, the long-gap pattern and index alignment.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "imagefile/IpfTrackFlux.h"

namespace Tarvelin {
namespace {

// A track given as its cells from the index: '1' a transition, '0' none.
struct TrackFixture {
    // Eight cells to a byte, the earliest in the top bit. A last byte that is not full keeps zeros
    // in its low bits, and `length` tells how many of its cells count.
    std::vector<uint8_t> bytes;
    uint32_t length = 0;
    // The splice's cell, counted from the index. A negative value stands for an unknown splice.
    int32_t overlap = 0;
    // One entry for each byte of the track, in thousandths of the nominal cell time: 1000 makes a
    // cell of 2000 ns, 1100 one of 2200 ns.
    std::vector<uint32_t> timing;

    TrackFixture(std::string_view fromIndex, int32_t overlap = 0, std::vector<uint32_t> timing = {})
        : overlap(overlap), timing(std::move(timing)) {
        // Characters other than '0' and '1' are skipped without counting, so tests can put spaces
        // between bytes. Cell 9, for example, opens no new byte (9 % 8 is 1) and sets 0x80 >> 1 =
        // 0x40 in byte 1.
        for (char c : fromIndex) {
            if (c != '0' && c != '1') continue;
            if (length % 8 == 0) bytes.push_back(0);
            if (c == '1') bytes.back() |= uint8_t(0x80 >> (length % 8));
            ++length;
        }
    }
    // The result refers to the fixture's own vectors, so the fixture has to outlive it; the tests
    // keep it in a named local. Weak areas are handed to ipfTrackCells as an argument of their
    // own.
    IpfTrackBits view() const { return {bytes, length, overlap, timing, 0}; }
};

// Cells written as '0', '1' and 'w' (weak), all of one timing.
std::vector<IpfCell> cells(std::string_view states, uint16_t timing = 1000) {
    // Other characters add no cell, so spaces may group the cells freely. A misspelt state is
    // dropped silently too and shortens the list.
    std::vector<IpfCell> out;
    for (char c : states) {
        if (c == '0') out.push_back({timing, IpfCellState::Empty});
        if (c == '1') out.push_back({timing, IpfCellState::Transition});
        if (c == 'w') out.push_back({timing, IpfCellState::Weak});
    }
    return out;
}

// The left side is taken by value, so a chain of + grows one list from its temporaries, and pieces
// of different timing can be joined into one track.
std::vector<IpfCell> operator+(std::vector<IpfCell> a, const std::vector<IpfCell>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<IpfCell> repeated(char state, size_t n, uint16_t timing) { return cells(std::string(n, state), timing); }

// The way back from cells(), so that a failed comparison prints a readable string. Timing is lost
// here and has to be checked apart.
std::string states(const std::vector<IpfCell>& list) {
    std::string out;
    for (const IpfCell& c : list) out += c.state == IpfCellState::Weak ? 'w' : c.state == IpfCellState::Transition ? '1' : '0';
    return out;
}

// With the splice at bit 3, list entry i is bit (3 + i) % 16. Bit 9 therefore lands at entry 6 and
// bit 0 at entry 13, each with the timing of the byte it came from and not of its place in the
// list.
TEST(IpfTrackCells, StartAtTheSpliceWithTheTimingOfTheirByte) {
    // Bits 0 and 9 are transitions; byte 1 is 10 % slow.
    const TrackFixture track("10000000 01000000", 3, {1000, 1100});
    const std::vector<IpfCell> list = ipfTrackCells(track.view(), {});
    EXPECT_EQ(states(list), "0000001000000100");
    EXPECT_EQ(list[0].timing, 1000);   // bit 3
    EXPECT_EQ(list[5].timing, 1100);   // bit 8
    EXPECT_EQ(list[12].timing, 1100);  // bit 15
    EXPECT_EQ(list[13].timing, 1000);  // bit 0, after the wrap
}

struct TimingCase {
    const char* name;
    std::vector<uint32_t> timing;
    // Bytes without an entry in `timing` are expected at the nominal 1000.
    std::vector<uint16_t> perByte;  // expected timing of the cells of bytes 0, 1, 2
};

class IpfCellTiming : public ::testing::TestWithParam<TimingCase> {};

TEST_P(IpfCellTiming, ComesFromTheLow16BitsOrIsNominal) {
    const TimingCase& c = GetParam();
    const TrackFixture track("00000000 00000000 00000000", 0, c.timing);
    const std::vector<IpfCell> list = ipfTrackCells(track.view(), {});
    // An assertion that ends the test, because a list of more than 24 cells would make the loop
    // read past the three values of perByte.
    ASSERT_EQ(list.size(), 24u);
    // i / 8 is the byte only because this track's splice is at bit 0, which leaves the list in
    // track order.
    for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].timing, c.perByte[i / 8]) << "cell " << i;
}

// GoogleTest accepts only letters, digits and underscores in the names the lambda returns, and
// each must be unique within the suite. That is why the cases are named in one word.
INSTANTIATE_TEST_SUITE_P(
    Cases, IpfCellTiming,
    ::testing::Values(TimingCase{"none", {}, {1000, 1000, 1000}},
                      TimingCase{"fewerThanTheBytes", {950, 1050}, {950, 1050, 1000}},
                      TimingCase{"high16BitsIgnored", {0x00010000u + 900, 0xFFFF0000u + 1100, 1000}, {900, 1100, 1000}}),
    [](const auto& info) { return std::string(info.param.name); });

struct WeakCase {
    const char* name;
    const char* fromIndex;
    int32_t overlap;
    // Each area is its first bit, counted from the index and not from the splice, and its length
    // in bits.
    std::vector<IpfWeakArea> areas;
    const char* expected;  // the cells from the splice
};

class IpfWeakAreas : public ::testing::TestWithParam<WeakCase> {};

TEST_P(IpfWeakAreas, AreMarkedWithoutATransitionNextToThem) {
    const WeakCase& c = GetParam();
    const TrackFixture track(c.fromIndex, c.overlap);
    EXPECT_EQ(states(ipfTrackCells(track.view(), c.areas)), c.expected);
}

// In "betweenTransitions" the area covers bits 5 to 7 with transitions at 4 and 8, so bits 5 and 7
// become empty and only bit 6 stays weak. Transitions inside an area become weak themselves, as
// bits 1 and 14 do in "largerThanTheTrack". With the splice at 8, area {4, 6} covers bits 4 to 9:
// bits 8 and 9 open the list and bits 4 to 7 close it.
INSTANTIATE_TEST_SUITE_P(
    Cases, IpfWeakAreas,
    ::testing::Values(
        WeakCase{"plain", "01000000 00000010", 0, {{5, 4}}, "01000wwww0000010"},
        WeakCase{"afterATransitionStartsEmpty", "00001000 00000000", 0, {{5, 3}}, "000010ww00000000"},
        WeakCase{"beforeATransitionEndsEmpty", "00000000 10000000", 0, {{5, 3}}, "00000ww010000000"},
        WeakCase{"betweenTransitions", "00001000 10000000", 0, {{5, 3}}, "000010w010000000"},
        WeakCase{"startingBeforeTheSpliceWraps", "00000000 00000000", 8, {{4, 6}}, "ww0000000000wwww"},
        WeakCase{"crossingTheIndex", "00000000 00000000", 0, {{14, 4}}, "ww000000000000ww"},
        // The transition before the area is the last cell of the list.
        WeakCase{"atTheSpliceAfterATransition", "00000001 00000000", 8, {{8, 2}}, "0w00000000000001"},
        WeakCase{"largerThanTheTrack", "01000000 00000010", 0, {{3, 1000}}, "wwwwwwwwwwwwwwww"},
        WeakCase{"twoAreas", "00000000 00000000", 0, {{1, 2}, {10, 3}}, "0ww0000000www000"}),
    [](const auto& info) { return std::string(info.param.name); });

struct FluxCase {
    const char* name;
    std::vector<IpfCell> cells;
    // The splice's cell, counted from the index. It must be more than four cells from either end
    // of the track, or the result is index aligned and the test's checks fail.
    uint32_t start;
    std::vector<uint32_t> intervals;
    // In ns: the time of start + 2 cells, less that of the cells after the last transition, and
    // never below 0.
    uint32_t indexOffset;
};

class IpfCellsToFlux : public ::testing::TestWithParam<FluxCase> {};

TEST_P(IpfCellsToFlux, GivesTheIntervalsAndTheOffsetOfTheSplice) {
    const FluxCase& c = GetParam();
    const IpfTrackFlux flux = ipfCellsToFlux(c.cells, c.start);
    EXPECT_EQ(flux.kind, IpfTrackWrite::Write);
    EXPECT_FALSE(flux.indexAligned);
    EXPECT_EQ(flux.intervals, c.intervals);
    EXPECT_EQ(flux.indexOffset, c.indexOffset);
}

// The seven intervals add up to 39,000 ns. The pattern repeats while more than that is left: of
// 100,000 ns two rounds take 78,000, and the remaining 22,000 go out as one interval.
const std::vector<uint32_t> Pattern = {8000, 8000, 6000, 4000, 5000, 4000, 4000};

// Lets an expected list mix single intervals with whole rounds of Pattern.
std::vector<uint32_t> join(std::initializer_list<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The pattern needs both 400 cells, the weak one included, and more than 39,000 ns. At timing 125
// a cell lasts 250 ns, so 398 empty cells and a weak one give 99,750 ns, long enough but one cell
// short. At timing 48 the 399 empty cells take 38,304 ns; a weak cell of timing 348 adds 696 to
// reach 39,000 exactly, and one of 1848 adds 3696 to reach 42,000. A start of 5 spans seven cells,
// one of 2000 ns and six short ones.
INSTANTIATE_TEST_SUITE_P(
    Cases, IpfCellsToFlux,
    ::testing::Values(
        // The two cells after the last transition join the first interval and move the start
        // of the write back by their time: 10 cells to the splice and one, less 2.
        FluxCase{"trailingCellsJoinTheFirstInterval", cells("0100 1000 1001 0000 0010 0010"), 8,
                 {6000, 6000, 8000, 6000, 14000, 8000}, 18000},
        FluxCase{"cellTimeFollowsTheTiming", cells("001 01 0001 0000000001", 1100), 6, {6600, 4400, 8800, 22000},
                 8 * 2200},
        // A weak cell writes what has gathered when it is 3750 ns or more, else drops it.
        FluxCase{"weakCellsWriteOrDropWhatGathered", cells("0001 0w 001 w 0001 0000000001"), 10,
                 {8000, 4000, 6000, 8000, 20000}, 24000},
        // 399 cells without a transition, then a weak cell: 100,000 ns in all.
        FluxCase{"weakCellAfter400CellsWritesThePattern",
                 cells("1") + repeated('0', 399, 125) + cells("w", 125) + cells("0001 0000000001"), 5,
                 join({{2000}, Pattern, Pattern, {22000, 8000, 20000}}), 2000 + 6 * 250},
        FluxCase{"weakCellAfter399CellsWritesOneInterval",
                 cells("1") + repeated('0', 398, 125) + cells("w", 125) + cells("0001 0000000001"), 5,
                 {2000, 99750, 8000, 20000}, 2000 + 6 * 250},
        // Exactly 39,000 ns is not above it: one interval.
        FluxCase{"exactly39000StaysOneInterval",
                 cells("1") + repeated('0', 399, 48) + cells("w", 348) + cells("0001 0000000001"), 5,
                 {2000, 39000, 8000, 20000}, 2000 + 6 * 96},
        // 42,000 ns: the pattern, then 3000 ns that are too short to write.
        FluxCase{"shortRestAfterThePatternIsDropped",
                 cells("1") + repeated('0', 399, 48) + cells("w", 1848) + cells("0001 0000000001"), 5,
                 join({{2000}, Pattern, {8000, 20000}}), 2000 + 6 * 96},
        // Twelve cells after the last transition are longer than the seven up to the splice.
        FluxCase{"startNeverBeforeTheIndex", cells("1001 0010 0100 0000 0000 00"), 5, {26000, 6000, 6000, 6000},
                 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain TEST may share the name of the parameterised suite, since that one is registered as
// Cases/IpfCellsToFlux. It does not use the fixture class, so GetParam is not available here.
TEST(IpfCellsToFlux, TrackWithoutTransitionsIsErased) {
    EXPECT_EQ(ipfCellsToFlux(cells("0000 0000 0000 0000"), 8).kind, IpfTrackWrite::Erase);
    EXPECT_EQ(ipfCellsToFlux(cells("0000 0000 0000 0000"), 0).kind, IpfTrackWrite::Erase);
    // Weak cells whose gathered time is always short write nothing.
    EXPECT_EQ(ipfCellsToFlux(cells("wwww wwww wwww"), 6).kind, IpfTrackWrite::Erase);
    // An empty list is told apart from a track that has cells but no flux: the first is NoData,
    // the second Erase.
    EXPECT_EQ(ipfCellsToFlux({}, 0).kind, IpfTrackWrite::NoData);
}

struct AlignCase {
    uint32_t start;
    bool aligned;
};

class IpfIndexAlignment : public ::testing::TestWithParam<AlignCase> {};

// The list has 25 × 4 = 100 cells, so starts 0 to 4 and 96 to 99 count as near the index, while 5
// and 95 are the first on either side that do not. The pattern ends in a transition, so no cells
// trail and start 5 gives an offset of 7 × 2000 = 14,000 ns.
TEST_P(IpfIndexAlignment, SpliceWithinFourCellsOfTheIndexIsAlignedAndWrittenOnceRound) {
    const AlignCase& c = GetParam();
    std::string pattern;
    for (int i = 0; i < 25; ++i) pattern += "0001";
    const IpfTrackFlux flux = ipfCellsToFlux(cells(pattern), c.start);
    ASSERT_EQ(flux.kind, IpfTrackWrite::Write);
    EXPECT_EQ(flux.indexAligned, c.aligned);
    // Never extended past the revolution: its end would land on its own start.
    EXPECT_EQ(flux.intervals.size(), 25u);
    EXPECT_EQ(flux.indexOffset, c.aligned ? 0u : (c.start + 2) * 2000u);
}

INSTANTIATE_TEST_SUITE_P(Cases, IpfIndexAlignment,
                         ::testing::Values(AlignCase{0, true}, AlignCase{4, true}, AlignCase{5, false},
                                           AlignCase{95, false}, AlignCase{96, true}, AlignCase{99, true}),
                         [](const auto& info) { return "SpliceAtCell" + std::to_string(info.param.start); });

TEST(IpfTrackFlux, TrackWithoutDataIsNoData) {
    const TrackFixture track("0100 0100", 0);
    // Each copy of the view loses one thing only, so either a missing buffer or a zero length has
    // to be enough for NoData.
    IpfTrackBits noBuffer = track.view();
    noBuffer.bits = {};
    IpfTrackBits noLength = track.view();
    noLength.lengthBits = 0;
    EXPECT_EQ(ipfTrackFlux(noBuffer, {}).kind, IpfTrackWrite::NoData);
    EXPECT_EQ(ipfTrackFlux(noLength, {}).kind, IpfTrackWrite::NoData);
}

TEST(IpfTrackFlux, LengthBeyondTheBufferIsClippedToIt) {
    // 32 cells in four bytes. The splice at 9 is away from the index on purpose: the list then
    // wraps, and both the wrap and the offset would differ if the claimed 1000 cells were used.
    const TrackFixture track("0100 0100 0001 0010 0100 1000 0001 0001", 9);
    IpfTrackBits tooLong = track.view();
    tooLong.lengthBits = 1000;
    const IpfTrackFlux clipped = ipfTrackFlux(tooLong, {});
    const IpfTrackFlux exact = ipfTrackFlux(track.view(), {});
    EXPECT_EQ(clipped.intervals, exact.intervals);
    EXPECT_EQ(clipped.indexOffset, exact.indexOffset);
    EXPECT_EQ(states(ipfTrackCells(tooLong, {})).size(), 32u);
}

// An overlap of -1 has to act like 0, not be used as a position or turned into a huge unsigned
// one.
TEST(IpfTrackFlux, UnknownSpliceWritesFromTheIndex) {
    const TrackFixture unknown("0100 0100 0001 0010 0100 1000 0001 0001", -1);
    const TrackFixture atIndex("0100 0100 0001 0010 0100 1000 0001 0001", 0);
    const IpfTrackFlux a = ipfTrackFlux(unknown.view(), {});
    EXPECT_TRUE(a.indexAligned);
    EXPECT_EQ(a.intervals, ipfTrackFlux(atIndex.view(), {}).intervals);
}

// A double-density track of 100,000 cells with a transition in every fourth: 8 us intervals.
std::vector<uint8_t> evenTrack() { return std::vector<uint8_t>(12500, 0x44); }

TEST(IpfTrackFlux, SpliceInsideTheTrackIsWrittenAtItsOffset) {
    const std::vector<uint8_t> bits = evenTrack();
    // Bit 5000 begins a byte, and 0x44 has its transitions at bits 1 and 5. The two cells up to
    // the first transition and the two left over at the end make 8000 ns, so the first interval is
    // like all the others.
    const IpfTrackFlux flux = ipfTrackFlux({bits, 100000, 5000, {}, 0}, {});
    ASSERT_EQ(flux.kind, IpfTrackWrite::Write);
    EXPECT_FALSE(flux.indexAligned);
    // 5002 cells to the splice, less the two cells after the last transition.
    EXPECT_EQ(flux.indexOffset, 10'000'000u);
    EXPECT_EQ(flux.intervals, std::vector<uint32_t>(25000, 8000));
}

TEST(IpfTrackFlux, SpliceNearTheIndexIsAlignedAndOnceRound) {
    const std::vector<uint8_t> bits = evenTrack();
    // One splice just after the index and one exactly four cells before it, the furthest that
    // still counts as near.
    for (int32_t overlap : {3, 99996}) {
        const IpfTrackFlux flux = ipfTrackFlux({bits, 100000, overlap, {}, 0}, {});
        ASSERT_EQ(flux.kind, IpfTrackWrite::Write);
        EXPECT_TRUE(flux.indexAligned) << overlap;
        EXPECT_EQ(flux.indexOffset, 0u);
        EXPECT_EQ(flux.intervals, std::vector<uint32_t>(25000, 8000)) << overlap;
    }
}

// One record is changed step by step, so the order matters: each step first puts back what an
// earlier one spoilt, and a failure then points to a single field.
TEST(IpfTrackBitsOfARecord, ClipWhatTheRecordSaysToWhatFits) {
    std::vector<uint8_t> buffer(13, 0x55);
    std::vector<uint32_t> timing(40, 1000);
    caps::CapsTrackInfoT2 record{};
    record.trackBuffer = buffer.data();
    // 100 bits need 12.5 bytes, rounded up to 13, while lengthBits keeps the exact 100.
    record.trackLength = 100;  // 13 bytes
    record.timingBuffer = timing.data();
    record.timingLength = 40;
    record.overlap = 17;
    record.weakCount = 3;

    IpfTrackBits t = ipfTrackBits(record);
    // Equal pointers show that the bits are not copied: the record's buffer must live as long as
    // the result.
    EXPECT_EQ(t.bits.data(), buffer.data());
    EXPECT_EQ(t.bits.size(), 13u);
    EXPECT_EQ(t.lengthBits, 100u);
    EXPECT_EQ(t.overlap, 17);
    EXPECT_EQ(t.timing.size(), 13u);  // never more entries than bytes
    EXPECT_EQ(t.weakAreaCount, 3u);

    record.weakCount = 0xFFFFFFFFu;
    EXPECT_EQ(ipfTrackBits(record).weakAreaCount, MaxIpfWeakAreas);
    record.timingBuffer = nullptr;
    EXPECT_TRUE(ipfTrackBits(record).timing.empty());
    record.timingBuffer = timing.data();
    record.timingLength = 5;
    EXPECT_EQ(ipfTrackBits(record).timing.size(), 5u);

    // A length above the limit is refused as a whole and not cut down to it, unlike the timing
    // entries and the weak areas.
    record.trackLength = MaxIpfTrackBits + 1;
    EXPECT_TRUE(ipfTrackBits(record).bits.empty());
    record.trackLength = 0;
    EXPECT_TRUE(ipfTrackBits(record).bits.empty());
    // A valid length again, so that the null buffer alone accounts for the empty result.
    record.trackLength = 100;
    record.trackBuffer = nullptr;
    EXPECT_TRUE(ipfTrackBits(record).bits.empty());
    EXPECT_EQ(ipfTrackFlux(ipfTrackBits(record), {}).kind, IpfTrackWrite::NoData);
}

struct RangeCase {
    const char* name;
    uint32_t lowCyl, highCyl, lowHead, highHead;
    // Not compared when `empty` is set; the zeros in those cases are only fillers.
    uint32_t firstCyl, lastCyl, firstHead, lastHead;
    bool empty;
};

class IpfImageRange : public ::testing::TestWithParam<RangeCase> {};

// Only the upper ends are cut, to 81 and 1; the lower ends stay as the image gives them. A lower
// end beyond the limit, such as cylinder 82 or head 2, therefore leaves an empty range.
TEST_P(IpfImageRange, StopsAtCylinder81AndHead1) {
    const RangeCase& c = GetParam();
    caps::CapsImageInfo info{};
    info.lowestCylinder = c.lowCyl;
    info.highestCylinder = c.highCyl;
    info.lowestHead = c.lowHead;
    info.highestHead = c.highHead;
    const IpfTrackRange r = ipfTrackRange(info);
    EXPECT_EQ(r.empty(), c.empty);
    // The bounds of an empty range are left unchecked, so callers should ask empty() before using
    // them.
    if (c.empty) return;
    EXPECT_EQ(r.firstCylinder, c.firstCyl);
    EXPECT_EQ(r.lastCylinder, c.lastCyl);
    EXPECT_EQ(r.firstHead, c.firstHead);
    EXPECT_EQ(r.lastHead, c.lastHead);
}

INSTANTIATE_TEST_SUITE_P(Cases, IpfImageRange,
                         ::testing::Values(RangeCase{"standard", 0, 79, 0, 1, 0, 79, 0, 1, false},
                                           RangeCase{"upTo83", 0, 83, 0, 1, 0, 81, 0, 1, false},
                                           RangeCase{"upTo81", 0, 81, 0, 1, 0, 81, 0, 1, false},
                                           RangeCase{"fromCylinder2", 2, 79, 0, 1, 2, 79, 0, 1, false},
                                           RangeCase{"lowerHeadOnly", 0, 79, 0, 0, 0, 79, 0, 0, false},
                                           RangeCase{"upperHeadOnly", 0, 79, 1, 1, 0, 79, 1, 1, false},
                                           RangeCase{"headsBeyondTheDrive", 0, 79, 0, 0xFFFFFFFFu, 0, 79, 0, 1, false},
                                           RangeCase{"allAbove81", 82, 90, 0, 1, 0, 0, 0, 0, true},
                                           RangeCase{"noHeads", 0, 79, 2, 3, 0, 0, 0, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IpfImageRange, HeadZeroIsTheLowerSide) {
    EXPECT_EQ(ipfSurface(0), DiskSurface::Lower);
    EXPECT_EQ(ipfSurface(1), DiskSurface::Upper);
}

}  // namespace
}  // namespace Tarvelin
