// The flux decoder on tracks as drives give them back: off speed, wobbling, jittery, and with
// a stretch of damage. Every sector must come out good.
#include <gtest/gtest.h>

#include "codec/FluxDecoder.h"
#include "codec/SectorCodec.h"
#include "tests/conversion/FluxTracks.h"

namespace Tarvelin {
namespace {

using testing::DriveModel;
using testing::fluxOf;
using testing::writtenTrack;

int goodSectorsAfterDecoding(const std::vector<uint32_t>& flux, bool hd, int cylinder, DiskSurface side) {
    std::vector<uint8_t> mfm;
    fluxToMfm(flux, hd ? HdCellNs : DdCellNs, mfm);
    SectorStore store;
    findSectors(mfm, hd, cylinder, side, store, false);
    return int(store.good.size());
}

TEST(FluxDecoder, ExactCellsGiveBackTheBitsThemselves) {
    for (bool hd : {false, true}) {
        const std::vector<uint8_t> track = writtenTrack(3, DiskSurface::Upper, hd);
        std::vector<uint8_t> mfm;
        const size_t bits = fluxToMfm(fluxOf(track, hd ? 1000 : 2000, {}), hd ? HdCellNs : DdCellNs, mfm);
        // The flux ends with the last 1 bit: the rest of the last byte comes back as zeros.
        ASSERT_GE(track.size() * 8, bits);
        ASSERT_GT(bits + 8, track.size() * 8);
        for (size_t i = 0; i + 1 < mfm.size(); ++i) ASSERT_EQ(mfm[i], track[i]) << "byte " << i;
    }
}

TEST(FluxDecoder, DrivesThatAreOffSpeedOrUnsteadyReadEverySector) {
    struct Case {
        const char* what;
        DriveModel drive;
    };
    const Case cases[] = {
        {"exact", {}},
        {"10% slow", {.speed = 1.10}},
        {"10% fast", {.speed = 0.90}},
        {"wobble +-10% over a revolution", {.wobble = 0.10, .wobbleCells = 100000}},
        {"10% fast, wobble +-5% over 2000 cells", {.speed = 0.90, .wobble = 0.05, .wobbleCells = 2000}},
        {"10% slow, wobble +-5% over 2000 cells", {.speed = 1.10, .wobble = 0.05, .wobbleCells = 2000}},
        {"jitter of 12% of a cell", {.jitterNs = 0.12}},
        {"8% slow with jitter of 10% of a cell", {.speed = 1.08, .jitterNs = 0.10}},
        {"8% fast, wobble and jitter", {.speed = 0.92, .wobble = 0.03, .wobbleCells = 5000, .jitterNs = 0.08}},
    };
    for (bool hd : {false, true}) {
        const double cell = hd ? 1000 : 2000;
        const std::vector<uint8_t> track = writtenTrack(40, DiskSurface::Lower, hd);
        for (Case c : cases) {
            SCOPED_TRACE(std::string(c.what) + (hd ? " HD" : " DD"));
            c.drive.jitterNs *= cell;  // the table gives jitter as a share of the cell
            EXPECT_EQ(goodSectorsAfterDecoding(fluxOf(track, cell, c.drive), hd, 40, DiskSurface::Lower),
                      hd ? HdSectorsPerTrack : DdSectorsPerTrack);
        }
    }
}

TEST(FluxDecoder, TheSteadyWayHoldsAnEvenSpeedButNeedsTheClockForAWobble) {
    const std::vector<uint8_t> track = writtenTrack(40, DiskSurface::Lower, false);
    auto goodSteadily = [&](const std::vector<uint32_t>& flux) {
        std::vector<uint8_t> mfm;
        steadyFluxToMfm(flux, DdCellNs, mfm);
        SectorStore store;
        findSectors(mfm, false, 40, DiskSurface::Lower, store, false);
        return int(store.good.size());
    };
    for (double speed : {0.88, 1.0, 1.12})
        EXPECT_EQ(goodSteadily(fluxOf(track, 2000, {.speed = speed, .jitterNs = 100})), DdSectorsPerTrack) << speed;
    const std::vector<uint32_t> wobbly = fluxOf(track, 2000, {.wobble = 0.15, .wobbleCells = 3000});
    EXPECT_LT(goodSteadily(wobbly), DdSectorsPerTrack);
    EXPECT_EQ(goodSectorsAfterDecoding(wobbly, false, 40, DiskSurface::Lower), DdSectorsPerTrack);
}

TEST(FluxDecoder, TheClockRecoversAfterDamage) {
    // A sector's worth of flux in the middle replaced by noise and a long silence: that
    // sector is lost, the ones after it are read again.
    const std::vector<uint8_t> track = writtenTrack(0, DiskSurface::Lower, false);
    std::vector<uint32_t> flux = fluxOf(track, 2000, {.speed = 1.07});
    const size_t from = flux.size() / 2, to = from + 3000;
    std::mt19937 random(5);
    for (size_t i = from; i < to; ++i) flux[i] = 300 + random() % 9000;
    flux[to] = 2'000'000'000;  // two seconds without a transition
    std::vector<uint8_t> mfm;
    fluxToMfm(flux, DdCellNs, mfm);
    SectorStore store;
    findSectors(mfm, false, 0, DiskSurface::Lower, store, false);
    EXPECT_GE(store.good.size(), size_t(DdSectorsPerTrack - 2));
    // The silence is cut short instead of filling the buffer with zeros.
    EXPECT_LT(mfm.size(), track.size() * 5 / 4);
}

TEST(FluxDecoder, DensityIsToldByTheShortestIntervals) {
    struct Case {
        bool hd;
        double speed;
        bool formatted;  // 0xAA filler and empty sectors only: 2-cell intervals throughout
    };
    for (Case c : {Case{false, 1.0, false}, Case{false, 0.9, false}, Case{false, 0.9, true}, Case{false, 1.1, true},
                   Case{true, 1.0, false}, Case{true, 1.1, false}, Case{true, 1.1, true}, Case{true, 0.9, true}}) {
        SCOPED_TRACE(::testing::Message() << (c.hd ? "HD" : "DD") << " speed " << c.speed << (c.formatted ? " formatted" : ""));
        std::vector<uint8_t> track;
        if (c.formatted) {
            AdfTrackImage image(c.hd);
            image.build(0, DiskSurface::Lower, std::vector<uint8_t>(geometryFor(c.hd).adfTrackBytes, 0));
            track = image.bytes();
        } else {
            track = writtenTrack(0, DiskSurface::Lower, c.hd);
        }
        EXPECT_EQ(looksHighDensity(fluxOf(track, c.hd ? 1000 : 2000, {.speed = c.speed, .jitterNs = 60})), c.hd);
    }
    EXPECT_FALSE(looksHighDensity({}));
}

TEST(FluxDecoder, TheSmoothedGridReadsJitterThatThrowsTheClocksOff) {
    // Each transition moved by up to a third of a cell on its own: a clock pulled by every one
    // of them slips, the grid the neighbours agree on does not.
    const std::vector<uint8_t> track = writtenTrack(40, DiskSurface::Lower, false);
    auto good = [&](const std::vector<uint8_t>& runs) {
        std::vector<uint8_t> mfm;
        runsToMfm(runs, mfm);
        SectorStore store;
        findSectors(mfm, false, 40, DiskSurface::Lower, store, false);
        return int(store.good.size());
    };
    struct Case {
        const char* what;
        DriveModel drive;
    };
    const Case cases[] = {
        {"jitter of a third of a cell", {.jitterNs = 0.34 * 2000}},
        {"8% slow, jitter of 0.3 cell", {.speed = 1.08, .jitterNs = 0.3 * 2000}},
        {"wobble 4% once a revolution, jitter of 0.3 cell", {.wobble = 0.04, .wobbleCells = 100000, .jitterNs = 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint32_t> flux = fluxOf(track, 2000, c.drive);
        double total = 0;
        for (uint32_t t : flux) total += t;
        const double centre = total / double(track.size() * 8);
        std::vector<uint8_t> runs;
        pllFluxToRuns(flux, centre, BriskPll, runs);
        EXPECT_LT(good(runs), DdSectorsPerTrack);
        SmoothScratch scratch;
        smoothFluxToRuns(flux, centre, scratch, runs);
        EXPECT_EQ(good(runs), DdSectorsPerTrack);
    }
}

// The quick pass's own way into MFM words must give exactly the bits of the steady runs packed,
// whatever the lengths: ones near the rounding point of the cell, gaps past the table, and a
// buffer that holds more than the bits from an earlier track.
TEST(FluxDecoder, TheQuickPassGivesTheBitsOfTheSteadyRuns) {
    std::mt19937 random(5);
    struct Case {
        const char* what;
        double centre;
        std::vector<uint32_t> flux;
    };
    std::vector<uint32_t> jittery = fluxOf(writtenTrack(7, DiskSurface::Upper, false), 2000,
                                           {.speed = 1.03, .jitterNs = 300, .seed = 3});
    std::vector<uint32_t> edges;  // lengths around every point where the cell count changes
    for (int i = 0; i < 20000; ++i) edges.push_back(uint32_t(1000 + random() % 15000));
    std::vector<uint32_t> gaps = jittery;
    for (size_t i = 0; i < gaps.size(); i += 997) gaps[i] = uint32_t(16000 + random() % 200000);
    const Case cases[] = {
        {"a jittery DD track", 2000, jittery},
        {"lengths of every kind", 1990, edges},
        {"gaps past the table", 2000, gaps},
        {"an HD centre", 1010, edges},
    };
    std::vector<uint8_t> stale(200000, 0xA5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> runs, packed;
        steadyFluxToRuns(c.flux, c.centre, runs);
        const size_t bits = runsToMfm(runs, packed);
        // The list in three pieces, as a revolution and its join are given.
        const std::span<const uint32_t> all(c.flux);
        const size_t cut1 = all.size() / 3, cut2 = cut1 + 1;
        const std::span<const uint32_t> pieces[] = {all.first(cut1), all.subspan(cut1, 1), all.subspan(cut2)};
        size_t bitsAfter[3] = {};
        std::vector<uint8_t> mfm = stale;
        EXPECT_EQ(steadyPiecesIntoMfm(pieces, c.centre, mfm, bitsAfter), bits);
        ASSERT_GE(mfm.size(), packed.size());
        EXPECT_TRUE(std::equal(packed.begin(), packed.end(), mfm.begin()));
        size_t cells = 0;
        for (size_t i = 0; i < cut1; ++i) cells += runs[i];
        EXPECT_EQ(bitsAfter[0], cells);
        EXPECT_EQ(bitsAfter[1], cells + runs[cut1]);
        EXPECT_EQ(bitsAfter[2], bits);
        std::vector<uint8_t> again = stale;
        EXPECT_EQ(runsIntoMfm(runs, again), bits);
        EXPECT_TRUE(std::equal(packed.begin(), packed.end(), again.begin()));
    }
}

TEST(FluxDecoder, NoFluxOrNoCellGivesNoBits) {
    std::vector<uint8_t> mfm{1, 2, 3};
    EXPECT_EQ(fluxToMfm({}, DdCellNs, mfm), 0u);
    EXPECT_TRUE(mfm.empty());
    const std::vector<uint32_t> some{4000, 6000};
    EXPECT_EQ(fluxToMfm(some, 0, mfm), 0u);
    SmoothScratch scratch;
    std::vector<uint8_t> runs{1};
    smoothFluxToRuns({}, 2000, scratch, runs);
    EXPECT_TRUE(runs.empty());
}

}  // namespace
}  // namespace Tarvelin
