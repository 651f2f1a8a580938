// What the board takes after "W" and its "Y":
//
//   header  ticks of 62.5 ns from the index, 24 bits little-endian (3 bytes), index-aligned byte
//   data    first byte (a value below 30, or 30 with the value's rest in the groups)
//           5 bytes per group of eight 5-bit values g0..g7, the last group eight fillers (FF x 5)
//
// One group, five bytes:
//        7    6    5    4  3  2  1  0
//   0  [g3.4 g2.4 g1.4][     g0 bits 4-0    ]
//   1  [  g2 bits 3-0  ][  g1 bits 3-0  ]
//   2  [  g4 bits 3-0  ][  g3 bits 3-0  ]
//   3  [g4.4 g7.4 g6.4][     g5 bits 4-0    ]
//   4  [  g7 bits 3-0  ][  g6 bits 3-0  ]
//
// A value v below 30 stands for v + 21 units of 125 ns; 30 stands for 26 units and says the
// interval goes on in the next value; 31 is the filler. A group must stand for at least 208
// units (26 us), the time the board needs to take in the next five bytes. The last, partial
// group is filled with 30s: time without a transition after the track's last one, so that no
// interval of the track is stretched to make the group long enough.
#include "codec/FluxWriteEncoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

namespace Tarvelin {

namespace {

constexpr uint32_t ShortestInterval = 1000;  // shorter ones are glitches
constexpr uint32_t LongInterval = 4500;
constexpr uint32_t ShortInterval = 3500;
constexpr unsigned ValueBias = 21;
constexpr unsigned ChainUnits = 26;
constexpr unsigned SmallValue = 5;
constexpr unsigned LargestTimingValue = 29;
constexpr uint32_t LongReductionFloor = 59;
constexpr int HistogramBuckets = 7;
constexpr float SlowestRpm = 10;  // the speed measurement refuses anything slower

unsigned valueUnits(unsigned v) { return v < FluxChainValue ? v + ValueBias : ChainUnits; }

struct Conversion {
    std::vector<uint32_t> values;
    uint64_t total = 0;  // units
    bool longIntervals = false;
    bool veryShort = false;
};

// Data whose intervals are mostly short is high density, or noise; noise halves its
// histogram from bucket to bucket, which is what the expected shares describe.
bool histogramLooksLikeNoise(const std::array<uint64_t, HistogramBuckets>& histogram, uint64_t bucketCount) {
    for (int bucket = 1; bucket <= 5; ++bucket) {
        const int64_t expected = 100 >> bucket;
        const int64_t tolerance = expected - bucket + 7;
        const int64_t share = int64_t(histogram[size_t(bucket)] * 100 / bucketCount);
        if (std::llabs(share - expected) > tolerance) return false;
    }
    return true;
}

void lengthenTrack(Conversion& c, uint64_t target) {
    bool raisedValueStillSmall = false;
    bool raised = true;
    do {
        raised = false;
        for (uint32_t& v : c.values) {
            if (c.total >= target) break;
            if (v < SmallValue) {
                ++v;
                ++c.total;
                raised = true;
                raisedValueStillSmall = raisedValueStillSmall || v < SmallValue;
            }
        }
    } while (c.total < target && raised && (c.veryShort || raisedValueStillSmall));
    for (uint32_t& v : c.values) {
        if (c.total >= target) break;
        ++v;
        ++c.total;
    }
}

// Passes taking 1 from every value above 59 until total <= target, or until none is above
// 59. The whole passes are counted at once, since a crafted track can hold values in the
// millions; the last, partial pass goes value by value.
void shortenLongValues(Conversion& c, uint64_t target) {
    auto excess = [](uint32_t v) -> uint64_t { return v > LongReductionFloor ? v - LongReductionFloor : 0; };
    auto takenBy = [&](uint64_t passes) {
        uint64_t taken = 0;
        for (uint32_t v : c.values) taken += std::min(excess(v), passes);
        return taken;
    };
    uint64_t low = 0, high = 0;
    for (uint32_t v : c.values) high = std::max(high, excess(v));
    const uint64_t need = c.total - target;
    while (low < high) {  // the most whole passes that take no more than need
        const uint64_t mid = low + (high - low + 1) / 2;
        if (takenBy(mid) <= need)
            low = mid;
        else
            high = mid - 1;
    }
    c.total -= takenBy(low);
    for (uint32_t& v : c.values) v -= uint32_t(std::min(excess(v), low));
    for (uint32_t& v : c.values) {
        if (c.total <= target) break;
        if (v > LongReductionFloor) {
            --v;
            --c.total;
        }
    }
}

void shortenEveryValue(Conversion& c, uint64_t target) {
    for (uint32_t& v : c.values) {
        if (c.total <= target) break;
        if (v > SmallValue) {
            --v;
            --c.total;
        }
    }
}

void fitToRevolution(Conversion& c, uint64_t revolution) {
    if (c.total + 102 < revolution) {
        lengthenTrack(c, revolution - 3);
    } else if (c.total + 3 > revolution) {
        // Too long: the long intervals give first, then every value once.
        const uint64_t target = revolution > 3 ? revolution - 3 : 0;
        if (c.longIntervals) shortenLongValues(c, target);
        if (c.total > target) shortenEveryValue(c, target);
    }
}

}  // namespace

uint32_t fluxWriteValue(uint32_t intervalNs) { return (std::max<uint32_t>(intervalNs, 2625) - 2563) / 125; }

uint64_t fluxRevolutionUnits(float rpm) {
    const double speed = rpm >= SlowestRpm ? rpm : SlowestRpm;
    return uint64_t(60'000'000'000.0 / speed) / 125;
}

std::array<uint8_t, 4> fluxWriteHeader(uint32_t indexOffsetNs, float rpm, uint8_t indexAligned) {
    const double speed = rpm >= SlowestRpm ? rpm : SlowestRpm;
    const auto ticks = uint32_t(std::ceil(double(indexOffsetNs) / (speed / 300.0) / 62.5));
    return {uint8_t(ticks), uint8_t(ticks >> 8), uint8_t(ticks >> 16), indexAligned};
}

unsigned fluxGroupUnits(const FluxWriteGroup& group) {
    unsigned units = 0;
    for (unsigned j = 0; j < group.count; ++j) units += valueUnits(group.values[j]);
    return units;
}

unsigned topUpFluxGroup(FluxWriteGroup& group) {
    unsigned sum = fluxGroupUnits(group);
    if (sum >= FluxGroupMinUnits) return 0;
    unsigned small = 0;
    for (unsigned j = 0; j < group.count; ++j) small += group.values[j] < SmallValue;
    // Without a small value there is no step, and nothing is raised.
    if (small == 0) return 0;
    const unsigned step = (FluxGroupMinUnits - sum + small - 1) / small;
    unsigned changed = 0;  // bit j: value j was raised
    auto raise = [&](unsigned limit) {
        for (unsigned j = 0; j < group.count && sum < FluxGroupMinUnits; ++j) {
            uint8_t& v = group.values[j];
            if (v >= limit) continue;
            // A raised value stays a timing value: 30 and 31 would read as chain and filler.
            const auto raisedTo = uint8_t(std::min(v + step, LargestTimingValue));
            sum += raisedTo - v;
            changed |= raisedTo != v ? 1u << j : 0u;
            v = raisedTo;
        }
    };
    raise(SmallValue);
    raise(LargestTimingValue);
    return unsigned(std::popcount(changed));
}

unsigned fluxWrittenUnits(uint32_t intervalNs) {
    return intervalNs < ShortestInterval ? 0 : fluxWriteValue(intervalNs) + ValueBias;
}

void packFluxGroup(const FluxWriteGroup& group, std::span<uint8_t, 5> out) {
    const auto& g = group.values;
    auto bit4 = [&](int j) { return unsigned(g[size_t(j)] >> 4) & 1u; };
    auto low4 = [&](int j) { return unsigned(g[size_t(j)]) & 0x0Fu; };
    out[0] = uint8_t(bit4(3) << 7 | bit4(2) << 6 | bit4(1) << 5 | (g[0] & 0x1Fu));
    out[1] = uint8_t(low4(2) << 4 | low4(1));
    out[2] = uint8_t(low4(4) << 4 | low4(3));
    out[3] = uint8_t(bit4(4) << 7 | bit4(7) << 6 | bit4(6) << 5 | (g[5] & 0x1Fu));
    out[4] = uint8_t(low4(7) << 4 | low4(6));
}

FluxWritePlan encodeFluxWrite(const FluxWriteRequest& request, FluxWriteBytes& out) {
    out.data.clear();
    out.header = fluxWriteHeader(request.indexOffset, request.rpm, request.indexAligned);
    if (request.intervals.empty()) return FluxWritePlan::Erase;

    Conversion c;
    c.values.reserve(request.intervals.size());
    uint64_t longCount = 0, shortCount = 0, bucketCount = 0;
    std::array<uint64_t, HistogramBuckets> histogram{};
    for (uint32_t interval : request.intervals) {
        if (interval < ShortestInterval) continue;
        longCount += interval > LongInterval;
        shortCount += interval < ShortInterval;
        const uint32_t above = std::max<uint32_t>(interval, 2625) - 2563;
        const uint32_t value = above / 125;
        c.values.push_back(value);
        c.total += value + ValueBias;
        c.longIntervals = c.longIntervals || above >= 7500;
        c.veryShort = c.veryShort || above < 625;
        const uint64_t bucket = (uint64_t(interval) + 1000) / 2000;
        if (bucket < HistogramBuckets) {
            ++histogram[bucket];
            ++bucketCount;
        }
    }
    if (shortCount > longCount)
        return histogramLooksLikeNoise(histogram, bucketCount) ? FluxWritePlan::Erase : FluxWritePlan::NotDoubleDensity;
    if (c.values.empty()) return FluxWritePlan::Erase;  // nothing but glitches

    const uint64_t revolution = fluxRevolutionUnits(request.rpm);
    // The filling of the last group comes on top of the track: it is kept inside the revolution.
    if (request.fitToRevolution)
        fitToRevolution(c, revolution > FluxEndFillMaxUnits ? revolution - FluxEndFillMaxUnits : 0);
    // Bounds what the chains of 30s below may grow to on a crafted track.
    if (c.total > 2 * revolution) return FluxWritePlan::TooLong;

    uint8_t firstByte = FluxChainValue;
    size_t next = 0;
    if (c.values[0] < FluxChainValue)
        firstByte = uint8_t(c.values[next++]);
    else
        c.values[0] -= ChainUnits;

    std::vector<FluxWriteGroup> groups;
    groups.reserve(size_t(c.total / (8 * ValueBias)) + 2);
    FluxWriteGroup group;
    unsigned filled = 0;
    auto append = [&](uint8_t v) {
        group.values[filled++] = v;
        if (filled == 8) {
            group.count = 8;
            topUpFluxGroup(group);
            groups.push_back(group);
            filled = 0;
        }
    };
    for (; next < c.values.size(); ++next) {
        uint32_t v = c.values[next];
        for (; v >= FluxChainValue; v -= ChainUnits) append(FluxChainValue);
        append(uint8_t(v));
    }
    if (filled > 0) {
        std::fill(group.values.begin() + filled, group.values.end(), uint8_t(FluxChainValue));
        group.count = 8;
        topUpFluxGroup(group);
        groups.push_back(group);
    }
    FluxWriteGroup filler;
    filler.values.fill(FluxFillerValue);
    filler.count = 0;
    groups.push_back(filler);

    out.data.resize(1 + 5 * groups.size());
    out.data[0] = firstByte;
    for (size_t i = 0; i < groups.size(); ++i)
        packFluxGroup(groups[i], std::span<uint8_t, 5>(out.data.data() + 1 + 5 * i, 5));
    return FluxWritePlan::Write;
}

}  // namespace Tarvelin
