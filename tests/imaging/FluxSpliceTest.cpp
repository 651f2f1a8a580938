// Where a flux write puts its splice: the AmigaDOS gap found in a revolution turned by any
// amount, and the fit to the drive's revolution that takes or gives time in the gap alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "codec/FluxSplice.h"
#include "codec/FluxWriteEncoder.h"
#include "codec/TrackGap.h"
#include "sim/AmigaTrack.h"

namespace Tarvelin {
namespace {

constexpr size_t TrackBytes = 12500;  // the virtual board's track: 177 gap bytes, sectors, 355 gap bytes
constexpr size_t GapBytes = TrackBytes - 11 * 1088;
constexpr size_t SectorsFrom = GapBytes / 3;

// One revolution of the virtual board's AmigaDOS track for track 3, turned by `turn` bytes,
// as flux from the index; 2 us cells.
std::vector<uint32_t> turnedRevolution(size_t turn) {
    std::vector<uint8_t> data(11 * 512);
    std::mt19937 random(3);
    for (uint8_t& b : data) b = uint8_t(random());
    const std::vector<uint8_t> mfm = sim::buildAmigaTrackMfm(3, false, data.data());
    std::vector<uint32_t> flux;
    uint32_t cells = 0;
    for (size_t k = 0; k < mfm.size() * 8; ++k) {
        const size_t bit = (k + (TrackBytes - turn) * 8) % (mfm.size() * 8);
        ++cells;
        if ((mfm[bit / 8] >> (7 - bit % 8)) & 1) {
            flux.push_back(cells * 2000);
            cells = 0;
        }
    }
    flux.front() += cells * 2000;  // the cells after the last transition run on past the index
    return flux;
}

uint64_t cellsBefore(const std::vector<uint32_t>& flux, size_t interval) {
    return std::accumulate(flux.begin(), flux.begin() + long(interval), uint64_t(0)) / 2000;
}

TEST(TrackGap, IsFoundWhereverTheTrackWasTurned) {
    for (size_t turn : {size_t(0), size_t(1000), size_t(6000), size_t(9001), size_t(12400)}) {
        SCOPED_TRACE(turn);
        const std::vector<uint32_t> flux = turnedRevolution(turn);
        const FluxSectors found = decodeFluxSectors(flux, 0, 1, DiskSurface::Upper);
        ASSERT_EQ(found.sectors.size(), 11u);
        const std::optional<TrackGap> gap = findTrackGap(found);
        ASSERT_TRUE(gap);
        // The gap begins right after sector 10 and holds a transition every 4 us.
        const uint64_t expectedStart = ((SectorsFrom + 11 * 1088 + turn) % TrackBytes) * 8;
        const uint64_t start = cellsBefore(flux, gap->first);
        EXPECT_LE((start + TrackBytes * 8 - expectedStart) % (TrackBytes * 8), 4u) << start;
        EXPECT_NEAR(double(gap->count), double(GapBytes * 8 / 2), 2);
    }
}

TEST(TrackGap, SectorsAroundTheGapTellWhereItIsWhenOneIsDamaged) {
    const std::vector<uint32_t> clean = turnedRevolution(6000);
    const std::optional<TrackGap> expected = findTrackGap(decodeFluxSectors(clean, 0, 1, DiskSurface::Upper));
    ASSERT_TRUE(expected);
    for (size_t damagedInterval : {size_t(0), size_t(1)}) {
        // A cell too many inside sector 10 (the last before the gap), then inside sector 0.
        std::vector<uint32_t> flux = clean;
        const size_t at =
            damagedInterval == 0 ? expected->first - 800 : (expected->first + expected->count + 800) % flux.size();
        flux[at] += 2000;
        const FluxSectors found = decodeFluxSectors(flux, 0, 1, DiskSurface::Upper);
        EXPECT_EQ(found.sectors.size(), 10u);
        const std::optional<TrackGap> gap = findTrackGap(found);
        ASSERT_TRUE(gap) << damagedInterval;
        EXPECT_NEAR(double(gap->first), double(expected->first), 2) << damagedInterval;
        EXPECT_NEAR(double(gap->count), double(expected->count), 4) << damagedInterval;
    }
}

TEST(TrackGap, NoneOnFluxWithoutAmigaDosSectors) {
    std::mt19937 random(8);
    std::vector<uint32_t> other(40000);
    for (uint32_t& ns : other) ns = 4000 + 2000 * (random() % 3);
    EXPECT_FALSE(findTrackGap(decodeFluxSectors(other, 0, 0, DiskSurface::Lower)));
    EXPECT_FALSE(findTrackGap(decodeFluxSectors({}, 0, 0, DiskSurface::Lower)));
}

uint64_t writtenUnits(const std::vector<uint32_t>& intervals) {
    uint64_t units = 0;
    for (uint32_t ns : intervals) units += fluxWrittenUnits(ns);
    return units;
}

// head gap of 4 us cells, data of 6 us intervals, tail gap of 4 us cells.
std::vector<uint32_t> spliced(size_t head, size_t data, size_t tail) {
    std::vector<uint32_t> out(head, 4000);
    out.insert(out.end(), data, 6000);
    out.insert(out.end(), tail, 4000);
    return out;
}

TEST(FluxSplice, TheGapAloneGivesOrTakesTheDifferenceToOneRevolution) {
    struct Case {
        std::string name;
        size_t head, data, tail;
        float rpm;
        size_t headDropped;
        bool fits;
    };
    // A 6 us interval is 48 units, a 4 us one 32; one revolution at 300 rpm is 1,600,000 units,
    // less the most the flux write may add after the last transition.
    const Case cases[] = {
        {"ShortTrackGetsGapCells", 100, 32000, 500, 300, 0, true},
        {"SlowerDriveMoreCells", 100, 32000, 500, 290, 0, true},
        {"TailGivesFirst", 100, 32000, 3000, 300, 0, true},
        // At 310 rpm 26,195 units too many: 592 tail cells, then 227 from the head.
        {"ThenTheHead", 600, 32000, 600, 310, 227, true},
        // Longer than a revolution without its gap: eight gap cells stay at each end.
        {"NeverCutsData", 50, 34000, 50, 300, 42, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SplicedTrack fitted = fitAtSplice(spliced(c.head, c.data, c.tail), c.head, c.tail, c.rpm);
        EXPECT_EQ(fitted.startNs, c.headDropped * 4000u);
        const size_t dataFrom = c.head - c.headDropped;
        ASSERT_GE(fitted.intervals.size(), dataFrom + c.data + 8);
        for (size_t i = 0; i < fitted.intervals.size(); ++i)
            ASSERT_EQ(fitted.intervals[i], i >= dataFrom && i < dataFrom + c.data ? 6000u : 4000u) << i;
        const uint64_t target = fluxRevolutionUnits(c.rpm) - FluxEndFillMaxUnits;
        if (c.fits) {
            EXPECT_LE(writtenUnits(fitted.intervals), target);
            EXPECT_GT(writtenUnits(fitted.intervals) + 32, target);
        } else {
            EXPECT_EQ(fitted.intervals.size(), 8 + c.data + 8);
        }
    }
}

// A track without a gap to splice in: squeezed by one share when longer than the revolution,
// given 4 us cells at its end when shorter; every transition is kept.
TEST(FluxSplice, ATrackWithoutAGapIsFittedAsAWhole) {
    std::mt19937 random(42);
    std::vector<uint32_t> track;  // 205 ms of 4, 6 and 8 us intervals
    for (uint64_t at = 0; at < 205'000'000; at += track.back()) track.push_back(4000 + 2000 * (random() % 3));
    const uint64_t trackUnits = writtenUnits(track);
    for (float rpm : {290.0f, 300.0f, 310.0f}) {
        SCOPED_TRACE(rpm);
        const std::vector<uint32_t> fitted = fittedWhole(track, rpm);
        const uint64_t target = fluxRevolutionUnits(rpm) - FluxEndFillMaxUnits;
        EXPECT_LE(writtenUnits(fitted), target);
        EXPECT_GT(writtenUnits(fitted) + 32, target);
        ASSERT_GE(fitted.size(), track.size());
        if (trackUnits > target) {
            EXPECT_LE(fitted.size(), track.size() + 1);
            const double share = double(target) / double(trackUnits);
            for (size_t i = 0; i < track.size(); i += 997)
                EXPECT_NEAR(double(fitted[i]), double(track[i]) * share, 130.0) << i;
        } else {
            EXPECT_TRUE(std::equal(track.begin(), track.end(), fitted.begin()));
            EXPECT_TRUE(std::all_of(fitted.begin() + long(track.size()), fitted.end(), [](uint32_t ns) { return ns == 4000; }));
        }
    }
}

// The splice needs what the track holds beyond the revolution, and some gap on both sides.
TEST(FluxSplice, TheGapNeededGrowsWithWhatTheTrackHoldsBeyondTheRevolution) {
    const std::vector<uint32_t> shorter(45000, 4000), longer(52000, 4000);  // 180 ms, 208 ms
    EXPECT_EQ(gapNeededNs(shorter, 300), gapNeededNs(shorter, 310));
    EXPECT_GT(gapNeededNs(longer, 310), gapNeededNs(longer, 300));
    EXPECT_GT(gapNeededNs(longer, 310), gapNeededNs(shorter, 310) + 14'000'000);
}

}  // namespace
}  // namespace Tarvelin
