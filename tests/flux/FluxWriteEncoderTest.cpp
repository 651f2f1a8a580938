// The flux write's timing values, groups and fitting, read back through an unpacker written
// from the byte layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "codec/FluxWriteEncoder.h"

namespace Tarvelin {
namespace {

using Values = std::vector<unsigned>;

// Five bytes back into eight 5-bit values: bits 7-5 of bytes 0 and 3 carry the fifth bits.
Values unpackGroup(const uint8_t* b) {
    return {b[0] & 0x1Fu,
            (b[1] & 0x0Fu) | ((b[0] >> 5) & 1u) << 4,
            unsigned(b[1] >> 4) | ((b[0] >> 6) & 1u) << 4,
            (b[2] & 0x0Fu) | ((b[0] >> 7) & 1u) << 4,
            unsigned(b[2] >> 4) | ((b[3] >> 7) & 1u) << 4,
            b[3] & 0x1Fu,
            (b[4] & 0x0Fu) | ((b[3] >> 5) & 1u) << 4,
            unsigned(b[4] >> 4) | ((b[3] >> 6) & 1u) << 4};
}

struct Unpacked {
    unsigned first = 0;
    std::vector<Values> groups;
};

Unpacked unpack(const std::vector<uint8_t>& data) {
    Unpacked u;
    EXPECT_EQ((data.size() - 1) % 5, 0u);
    u.first = data.at(0);
    for (size_t at = 1; at + 5 <= data.size(); at += 5) u.groups.push_back(unpackGroup(data.data() + at));
    return u;
}

const Values Fillers(8, FluxFillerValue);

std::vector<uint32_t> repeat(std::initializer_list<uint32_t> pattern, size_t times) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < times; ++i) out.insert(out.end(), pattern);
    return out;
}

// A speed whose revolution is the given length in units (give or take the rounding).
float rpmFor(uint64_t units) { return float(60e9 / double(units * 125)); }
// The revolution the fit aims at: the flux write keeps room for the filling of the last group.
uint64_t fittedRevolution(float rpm) { return fluxRevolutionUnits(rpm) - FluxEndFillMaxUnits; }

TEST(FluxWriteValues, FollowTheIntervalFormula) {
    struct Case {
        uint32_t ns;
        uint32_t value;
    };
    for (Case c :
         {Case{4000, 11}, {6000, 27}, {8000, 43}, {2624, 0}, {2625, 0}, {2688, 1}, {2687, 0}, {1000, 0}, {12000, 75}})
        EXPECT_EQ(fluxWriteValue(c.ns), c.value) << c.ns;
    EXPECT_EQ(fluxRevolutionUnits(300), 1'600'000u);
    EXPECT_EQ(fluxRevolutionUnits(150), 3'200'000u);
}

TEST(FluxWriteGroups, PackAsDrawn) {
    FluxWriteGroup group{{0x11, 0x12, 0x03, 0x14, 0x15, 0x16, 0x07, 0x18}, 8};
    std::array<uint8_t, 5> bytes{};
    packFluxGroup(group, bytes);
    EXPECT_EQ(bytes, (std::array<uint8_t, 5>{0xB1, 0x32, 0x54, 0xD6, 0x87}));
    EXPECT_EQ(unpackGroup(bytes.data()), (Values{0x11, 0x12, 0x03, 0x14, 0x15, 0x16, 0x07, 0x18}));

    group.values.fill(FluxFillerValue);
    packFluxGroup(group, bytes);
    EXPECT_EQ(bytes, (std::array<uint8_t, 5>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

struct TopUpCase {
    std::string name;
    FluxWriteGroup before;
    std::array<uint8_t, 8> after;
    unsigned changed;
};

class GroupTopUp : public ::testing::TestWithParam<TopUpCase> {};

TEST_P(GroupTopUp, ReachesTheGroupMinimum) {
    FluxWriteGroup group = GetParam().before;
    EXPECT_EQ(topUpFluxGroup(group), GetParam().changed);
    EXPECT_EQ(group.values, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GroupTopUp,
    ::testing::Values(
        // 168 units: step 5 on each, 208.
        TopUpCase{"EightZeros", {{0, 0, 0, 0, 0, 0, 0, 0}, 8}, {5, 5, 5, 5, 5, 5, 5, 5}, 8},
        TopUpCase{"LongEnough", {{4, 11, 11, 11, 11, 11, 11, 4}, 8}, {4, 11, 11, 11, 11, 11, 11, 4}, 0},
        // 198 units, two small values, step 5: the second reaches 208.
        TopUpCase{"TwoSmall", {{0, 0, 5, 5, 5, 5, 5, 5}, 8}, {5, 5, 5, 5, 5, 5, 5, 5}, 2},
        // 193 units, five small values, step 3, in order until 208.
        TopUpCase{"StopsAtTheMinimum", {{0, 1, 2, 3, 4, 5, 5, 5}, 8}, {3, 4, 5, 6, 7, 5, 5, 5}, 5},
        // The last group of a track, filled up with 30s (26 units each, no transition).
        TopUpCase{"FilledLastGroup", {{11, 11, 11, 30, 30, 30, 30, 30}, 8}, {11, 11, 11, 30, 30, 30, 30, 30}, 0},
        TopUpCase{"FilledLastGroupOfATinyValue", {{0, 30, 30, 30, 30, 30, 30, 30}, 8},
                  {5, 30, 30, 30, 30, 30, 30, 30}, 1},
        // Without a value below 5 there is no step: nothing else is ever raised.
        TopUpCase{"NoSmallValueNoStep", {{11, 11, 11, 31, 31, 31, 31, 31}, 3}, {11, 11, 11, 31, 31, 31, 31, 31}, 0},
        // A chain value counts 26 units and is not raised.
        TopUpCase{"ChainValue", {{30, 0, 0, 0, 0, 0, 0, 0}, 8}, {30, 5, 5, 5, 5, 5, 5, 5}, 7}),
    [](const auto& info) { return info.param.name; });

TEST(FluxWriteHeader, TicksOf62AndAHalfNsAtTheMeasuredSpeed) {
    struct Case {
        uint32_t offset;
        float rpm;
        uint8_t aligned;
        std::array<uint8_t, 4> bytes;
    };
    for (const Case& c : {Case{0, 300, 0, {0, 0, 0, 0}}, Case{0, 300, 1, {0, 0, 0, 1}},
                          Case{1000, 300, 0, {16, 0, 0, 0}}, Case{1001, 300, 0, {17, 0, 0, 0}},
                          Case{1000, 150, 0, {32, 0, 0, 0}}, Case{74565375, 300, 0, {0x56, 0x34, 0x12, 0}}})
        EXPECT_EQ(fluxWriteHeader(c.offset, c.rpm, c.aligned), c.bytes) << c.offset << " at " << c.rpm;
}

FluxWritePlan plan(const std::vector<uint32_t>& intervals, FluxWriteBytes& out, bool fit = false, float rpm = 300) {
    FluxWriteRequest request;
    request.intervals = intervals;
    request.fitToRevolution = fit;
    request.rpm = rpm;
    return encodeFluxWrite(request, out);
}

TEST(FluxWritePlan, TellsWriteFromEraseAndRefusal) {
    struct Case {
        std::string name;
        std::vector<uint32_t> intervals;
        FluxWritePlan expected;
    };
    // Noise halves from bucket to bucket: 16 of 31 in bucket 1 (1000-2999 ns), 8 in bucket
    // 2, 4, 2, 1 in buckets 3 to 5.
    std::vector<uint32_t> noise;
    for (auto [ns, n] : {std::pair{1500u, 16}, {3000u, 8}, {5500u, 4}, {7500u, 2}, {9500u, 1}})
        noise.insert(noise.end(), size_t(n) * 100, ns);
    const Case cases[] = {
        {"Empty", {}, FluxWritePlan::Erase},
        {"OnlyGlitches", {999, 500, 10}, FluxWritePlan::Erase},
        // High-density cells: bucket 2 (3000 ns) holds 60 %, far above its 25 +- 30.
        {"HighDensity", repeat({2000, 2000, 3000, 3000, 3000}, 1000), FluxWritePlan::NotDoubleDensity},
        {"Noise", noise, FluxWritePlan::Erase},
        {"DoubleDensity", repeat({4000, 6000, 4000, 8000}, 1000), FluxWritePlan::Write},
        {"TwiceTooLong", std::vector<uint32_t>(60000, 8000), FluxWritePlan::TooLong},
    };
    for (const Case& c : cases) {
        FluxWriteBytes out;
        EXPECT_EQ(plan(c.intervals, out), c.expected) << c.name;
        EXPECT_EQ(out.data.empty(), c.expected != FluxWritePlan::Write) << c.name;
    }
}

TEST(FluxWriteData, FirstByteGroupsAndTheFillerGroup) {
    FluxWriteBytes out;
    // 6000 -> 27 alone as the first byte; 8000 -> 43 = 30 then 17; 4000 -> 11.
    ASSERT_EQ(plan({6000, 8000, 4000, 4000, 4000, 4000, 4000, 4000, 4000}, out), FluxWritePlan::Write);
    Unpacked u = unpack(out.data);
    EXPECT_EQ(u.first, 27u);
    ASSERT_EQ(u.groups.size(), 3u);
    EXPECT_EQ(u.groups[0], (Values{30, 17, 11, 11, 11, 11, 11, 11}));
    EXPECT_EQ(u.groups[1], (Values{11, 30, 30, 30, 30, 30, 30, 30}));  // one 11, then time without flux
    EXPECT_EQ(u.groups[2], Fillers);

    // A first value of 30 or more sends 30 first and the rest with the groups.
    ASSERT_EQ(plan({8000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000}, out), FluxWritePlan::Write);
    u = unpack(out.data);
    EXPECT_EQ(u.first, 30u);
    EXPECT_EQ(u.groups[0], (Values{17, 11, 11, 11, 11, 11, 11, 11}));
}

TEST(FluxWriteFit, ShortTrackRaisesSmallValuesThenEveryValue) {
    // 2700 ns gives 1; its passes take it to 5, then the last pass adds 1 to everything.
    const auto intervals = repeat({2700, 8000, 8000}, 1000);
    FluxWriteBytes out;
    ASSERT_EQ(plan(intervals, out, true), FluxWritePlan::Write);
    Unpacked u = unpack(out.data);
    EXPECT_EQ(u.first, 6u);
    EXPECT_EQ(u.groups[0], (Values{30, 18, 30, 18, 6, 30, 18, 30}));
    EXPECT_EQ(u.groups[1], (Values{18, 6, 30, 18, 30, 18, 6, 30}));
}

TEST(FluxWriteFit, LongTrackShortensItsLongIntervalsFirst) {
    // 20000 x 8000 ns (43, 64 units) and 1000 x 12000 ns (75, 96 units), every 21st interval.
    std::vector<uint32_t> intervals;
    for (int i = 0; i < 21000; ++i) intervals.push_back(i % 21 == 20 ? 12000 : 8000);
    const uint64_t total = 20000 * 64 + 1000 * 96;
    const float rpm = rpmFor(total - 5000 + 3 + FluxEndFillMaxUnits);
    const uint64_t need = total - (fittedRevolution(rpm) - 3);
    ASSERT_NEAR(double(need), 5000, 2);
    FluxWriteBytes out;
    ASSERT_EQ(plan(intervals, out, true, rpm), FluxWritePlan::Write);
    // Back to values: every 43 is 30, 17; a long value v is 30, 30, v - 52.
    Unpacked u = unpack(out.data);
    Values flat;
    for (const Values& g : u.groups) flat.insert(flat.end(), g.begin(), g.end());
    size_t at = 0, longSeen = 0;
    ASSERT_EQ(u.first, 30u);
    ASSERT_EQ(flat[at++], 17u);
    for (size_t i = 1; i < intervals.size(); ++i) {
        if (intervals[i] == 8000) {
            ASSERT_EQ(flat[at], 30u);
            ASSERT_EQ(flat[at + 1], 17u) << "8000 ns values are not touched";
            at += 2;
            continue;
        }
        const unsigned expected = unsigned(75 - need / 1000 - (longSeen < need % 1000 ? 1 : 0));
        ASSERT_EQ(flat[at], 30u);
        ASSERT_EQ(flat[at + 1], 30u);
        ASSERT_EQ(flat[at + 2], expected - 52) << "long interval " << longSeen;
        at += 3;
        ++longSeen;
    }
}

TEST(FluxWriteFit, LongTrackWithoutLongIntervalsTakesOneFromEachValueInTurn) {
    const std::vector<uint32_t> intervals(24000, 8000);  // 43 each, 64 units
    const float rpm = rpmFor(24000 * 64 - 300 + 3 + FluxEndFillMaxUnits);
    const uint64_t need = 24000 * 64 - (fittedRevolution(rpm) - 3);
    ASSERT_NEAR(double(need), 300, 2);
    FluxWriteBytes out;
    ASSERT_EQ(plan(intervals, out, true, rpm), FluxWritePlan::Write);
    Unpacked u = unpack(out.data);
    EXPECT_EQ(u.first, 30u);
    // Value k of the track, after the first's 30: 30 and 16 for the first `need`, else 30 and 17.
    Values flat;
    for (const Values& g : u.groups) flat.insert(flat.end(), g.begin(), g.end());
    EXPECT_EQ(flat[0], 16u);
    for (size_t k = 1; k < 1000; ++k) {
        ASSERT_EQ(flat[2 * k - 1], 30u);
        ASSERT_EQ(flat[2 * k], k < need ? 16u : 17u) << k;
    }
}

Values flatten(const Unpacked& u) {
    Values flat{u.first};
    for (const Values& g : u.groups) flat.insert(flat.end(), g.begin(), g.end());
    return flat;
}

unsigned units(const Values& group) {
    unsigned sum = 0;
    for (unsigned v : group) sum += v == FluxFillerValue ? 0 : v == FluxChainValue ? 26 : v + 21;
    return sum;
}

// Whatever the track's length, its intervals go out as they are and the last group is made
// up to 208 units with 30s after the last transition: no data interval is stretched, and
// nothing earlier is shortened to pay for it.
TEST(FluxWriteData, LastGroupIsFilledWithTimeWithoutFlux) {
    for (bool fit : {false, true}) {
        for (size_t tail = 0; tail < 8; ++tail) {
            SCOPED_TRACE(std::to_string(tail) + (fit ? " fitted" : ""));
            // First byte 27, 100 groups of eight 27s, then `tail` intervals of 4 us.
            std::vector<uint32_t> intervals(1 + 8 * 100, 6000);
            intervals.insert(intervals.end(), tail, 4000);
            const uint64_t trackUnits = (1 + 8 * 100) * 48 + tail * 32;
            FluxWriteBytes out;
            // A revolution inside the band the fit leaves alone.
            ASSERT_EQ(plan(intervals, out, fit, rpmFor(trackUnits + 50 + FluxEndFillMaxUnits)), FluxWritePlan::Write);
            const Unpacked u = unpack(out.data);
            ASSERT_EQ(u.groups.size(), 100 + (tail > 0 ? 2u : 1u));
            for (size_t g = 0; g < 100; ++g) ASSERT_EQ(u.groups[g], Values(8, 27)) << g;
            if (tail > 0) {
                Values last(8, FluxChainValue);
                std::fill_n(last.begin(), tail, 11u);
                EXPECT_EQ(u.groups[100], last);
                EXPECT_GE(units(u.groups[100]), FluxGroupMinUnits);
            }
            EXPECT_EQ(u.groups.back(), Fillers);
        }
    }
}

// Tracks of every length of last group, with DD intervals, glitches, long gaps and values
// below 5: no group on the wire stands for less than 208 units.
TEST(FluxWriteData, EveryGroupOnTheWireStandsForAtLeast208Units) {
    std::mt19937 random(23);
    const uint32_t choices[] = {4000, 6000, 8000, 4000, 2700, 500, 21000, 4000, 6000};
    for (int track = 0; track < 64; ++track) {
        std::vector<uint32_t> intervals(1000 + size_t(track));
        for (uint32_t& ns : intervals) ns = choices[random() % std::size(choices)];
        for (bool fit : {false, true}) {
            FluxWriteBytes out;
            ASSERT_EQ(plan(intervals, out, fit), FluxWritePlan::Write) << track;
            const Unpacked u = unpack(out.data);
            for (size_t g = 0; g + 1 < u.groups.size(); ++g)
                ASSERT_GE(units(u.groups[g]), FluxGroupMinUnits) << "track " << track << " group " << g;
            // The intervals themselves: only values below 5 may have been raised.
            const Values flat = flatten(u);
            size_t at = 0;
            for (uint32_t ns : intervals) {
                if (ns < 1000) continue;
                unsigned v = fluxWriteValue(ns);
                if (fit) break;  // the fit may change values; the groups are what is checked then
                for (; v >= FluxChainValue; v -= 26) ASSERT_EQ(flat[at++], FluxChainValue);
                if (v >= 5) {
                    ASSERT_EQ(flat[at], v) << "track " << track << " value " << at;
                } else {
                    ASSERT_GE(flat[at], v);
                }
                ++at;
            }
        }
    }
}

TEST(FluxWriteFit, CraftedHugeIntervalsAreCutDownWithoutEndlessPasses) {
    std::vector<uint32_t> intervals(20000, 8000);
    for (size_t i = 0; i < 50; ++i) intervals[i * 400] = 4'000'000'000u;
    FluxWriteBytes out;
    ASSERT_EQ(plan(intervals, out, true), FluxWritePlan::Write);
    EXPECT_LT(out.data.size(), 1 + 5 * size_t(fluxRevolutionUnits(300) / 168 + 2));
    EXPECT_EQ(plan(intervals, out, false), FluxWritePlan::TooLong);
}

}  // namespace
}  // namespace Tarvelin
