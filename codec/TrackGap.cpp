/*
 * Decodes one revolution of double-density flux into its good sectors, finds where they lie in
 * time, and works out the track gap from those places. decodeFluxSectors joins the time before the
 * index onto the first interval, lets TrackFluxDecoder settle which sectors are good, then has
 * SectorPlacer look for them in the flux clock by clock. findTrackGap measures the holes between
 * neighbours in that result, so it relies on the sectors being sorted by start and on revolutionNs
 * being the sum of the intervals. Times are in ns from the start of the revolution, and a stretch
 * may wrap round its end.
 */
#include "codec/TrackGap.h"

#include <algorithm>
#include <cmath>

#include "codec/FluxDecoder.h"
#include "codec/SectorBits.h"
#include "codec/SectorCodec.h"
#include "codec/TrackFluxDecoder.h"

namespace Tarvelin {
namespace {

constexpr uint32_t SyncPair = 0x44894489;
constexpr double NominalRevolutionNs = 200'000'000.0;
// A revolution within a fifth of 200 ms scales the centre of the clocks, so 190 ms gives 0.95 of
// the nominal cell. One of 100 ms falls outside and leaves the nominal cell.
constexpr double CentreFrom = 0.8, CentreTo = 1.2;
// The revolution's start repeated after its end, so that the sector across the index is whole.
constexpr double JoinCells = SectorBits * 2.2;
// Less than this between the sectors is no room for a splice.
constexpr double ShortestGapCells = 256;
// Places found through different clocks may differ by a few cells.
constexpr double SlackCells = 64;
// Gap is MFM zeros: a transition every two cells.
constexpr double GapIntervalCells = 2, GapIntervalTolerance = 0.3;

// TrackFluxDecoder keeps its enum of the same names private, so the placer has its own.
enum class Clock { Steady, Smooth, Still, Follow, Calm, Brisk };
constexpr Clock ClockOrder[] = {Clock::Steady, Clock::Smooth, Clock::Still, Clock::Follow, Clock::Calm, Clock::Brisk};

void runsThrough(Clock clock, std::span<const uint32_t> intervals, double centreNs, SmoothScratch& smooth,
                 std::vector<uint8_t>& runs) {
    switch (clock) {
        case Clock::Steady: steadyFluxToRuns(intervals, centreNs, runs); break;
        case Clock::Smooth: smoothFluxToRuns(intervals, centreNs, smooth, runs); break;
        case Clock::Still: pllFluxToRuns(intervals, centreNs, StillPll, runs); break;
        case Clock::Follow: followFluxToRuns(intervals, centreNs, runs); break;
        case Clock::Calm: pllFluxToRuns(intervals, centreNs, CalmPll, runs); break;
        case Clock::Brisk: pllFluxToRuns(intervals, centreNs, BriskPll, runs); break;
    }
}

// Bits count from the top of each byte: bit 10 is in byte 1, shifted right by 5.
unsigned bitAt(const std::vector<uint8_t>& mfm, size_t i) { return (mfm[i / 8] >> (7 - i % 8)) & 1u; }

// Places the sectors the decoder found good, through one clock; true when all are placed.
class SectorPlacer {
public:
    // Both structures are kept by reference and must outlive the placer. The intervals and
    // revolutionNs must be final by now, because the ring and the start times are computed from
    // them once, here.
    SectorPlacer(const FluxSectors& found, const TrackFluxOutcome& outcome, int cylinder, DiskSurface side)
        : found_(found), outcome_(outcome), cylinder_(cylinder), side_(side) {
        for (int n = 0; n < DdSectorsPerTrack; ++n) decodedGood_[size_t(n)] = outcome.states[size_t(n)] == SectorState::Good;
        const double ratio = double(found.revolutionNs) / NominalRevolutionNs;
        centreNs_ = DdCellNs * (ratio >= CentreFrom && ratio <= CentreTo ? ratio : 1.0);
        ring_ = found.intervals;
        double time = 0;
        for (size_t i = 0; i < found.intervals.size() && time < JoinCells * centreNs_; ++i) {
            ring_.push_back(found.intervals[i]);
            time += found.intervals[i];
        }
        startsNs_.reserve(found.intervals.size() + 1);
        uint64_t at = 0;
        for (uint32_t ns : found.intervals) {
            startsNs_.push_back(at);
            at += ns;
        }
    }

    bool allPlaced() const {
        return std::all_of(placed_.begin(), placed_.end(), [](bool placed) { return placed; });
    }

    // Runs one clock over the ring and appends the sectors it is the first to place; those an
    // earlier clock placed are passed over.
    void place(Clock clock, std::vector<FluxSector>& out, double& cellNs) {
        runsThrough(clock, ring_, centreNs_, smooth_, runs_);
        const size_t bits = runsToMfm(runs_, mfm_);
        const size_t n = found_.intervals.size();
        transitionBit_.clear();
        size_t at = 0, ringBits = 0;
        for (size_t i = 0; i < runs_.size(); ++i) {
            // Runs of 2, 3 and 4 cells end in transitions at bits 1, 4 and 8. These positions lead
            // from a bit back to its interval.
            at += runs_[i];
            transitionBit_.push_back(at - 1);
            if (i + 1 == n) ringBits = at;
        }
        if (ringBits == 0) return;
        uint32_t window = 0;
        for (size_t end = 0; end < bits; ++end) {
            window = window << 1 | bitAt(mfm_, end);
            // The window ends at the last sync bit. With fewer bits than preamble and sync behind
            // it, the subtraction below would wrap round.
            if (window != SyncPair || end + 1 < PreambleAndSyncBits) continue;
            const size_t start = end + 1 - PreambleAndSyncBits;
            // A start at or past ringBits lies in the repeated beginning, which the first lap
            // covers; a sector running past the last bit is incomplete.
            if (start >= ringBits || start + SectorBits > bits) continue;
            copyMfmBits(mfm_, start, raw_);
            // Cleared for every sync, so that good.front() below is this copy and not an earlier
            // one.
            store_.clear();
            int number = -1;
            if (!decodeSector(raw_, cylinder_, side_, false, store_, false, number) || store_.good.empty()) continue;
            if (number < 0 || number >= DdSectorsPerTrack || placed_[size_t(number)]) continue;
            // A sector the decoder settled is placed by a copy of its data; one it did not
            // (unframed, say) by any copy whose checksums pass: only its place matters here.
            const DecodedSector& sector = store_.good.front();
            if (decodedGood_[size_t(number)] &&
                !std::equal(sector.data.begin(), sector.data.end(),
                            outcome_.data.begin() + long(size_t(number) * SectorDataBytes)))
                continue;
            const size_t first = size_t(std::lower_bound(transitionBit_.begin(), transitionBit_.end(), start) -
                                        transitionBit_.begin()) % n;
            FluxSector placed;
            placed.number = number;
            placed.firstInterval = first;
            placed.startNs = startsNs_[first] + found_.intervals[first];
            placed.data = sector.data;
            out.push_back(placed);
            placed_[size_t(number)] = true;
            // The first clock to place a sector sets the cell length: 200,000,000 ns over 100,000
            // bits would be 2000 ns.
            if (cellNs <= 0) cellNs = double(found_.revolutionNs) / double(ringBits);
        }
    }

private:
    const FluxSectors& found_;
    const TrackFluxOutcome& outcome_;
    const int cylinder_;
    const DiskSurface side_;
    double centreNs_ = DdCellNs;
    std::array<bool, DdSectorsPerTrack> decodedGood_{}, placed_{};
    std::vector<uint32_t> ring_;
    std::vector<uint64_t> startsNs_;
    std::vector<uint8_t> runs_, mfm_;
    std::vector<size_t> transitionBit_;
    SmoothScratch smooth_;
    std::array<uint8_t, MfmSectorBytes> raw_{};
    SectorStore store_;
};

// The intervals of a stretch of the revolution, wrapping round its end: those that start at or
// after fromNs and end by toNs.
struct Stretch {
    size_t first = 0, count = 0;
};
// fromNs may lie past the end of the revolution, which must not be 0. With four intervals of 250
// ns, 1600 to 2300 becomes an offset of 600: the search stops at interval 3, starting at 1750, and
// intervals 3 and 0 end at 2000 and 2250, so the result is first 3, count 2.
Stretch intervalsWithin(const FluxSectors& found, uint64_t fromNs, uint64_t toNs, double slackNs) {
    const std::vector<uint32_t>& intervals = found.intervals;
    const size_t n = intervals.size();
    const uint64_t rev = found.revolutionNs;
    uint64_t at = 0;
    size_t first = 0;
    const uint64_t from = fromNs % rev;
    while (first < n && at < from) at += intervals[first++];
    if (first == n) first = 0;
    // at: the start of interval `first`, in the same count as fromNs.
    const uint64_t base = fromNs - from;
    uint64_t start = (first == 0 && at < from) ? base + rev : base + at;
    Stretch s{first, 0};
    // The count stops at one lap, however far toNs lies.
    for (size_t i = first; s.count < n; i = (i + 1) % n) {
        start += intervals[i];
        if (double(start) > double(toNs) + slackNs) break;
        ++s.count;
    }
    return s;
}

// How much of a stretch looks like gap: the share of its intervals of two cells.
double gapShare(const FluxSectors& found, uint64_t fromNs, uint64_t lengthNs) {
    const Stretch s = intervalsWithin(found, fromNs, fromNs + lengthNs, 0);
    if (s.count == 0) return 0;
    size_t gapLike = 0;
    for (size_t k = 0; k < s.count; ++k) {
        const double cells = double(found.intervals[(s.first + k) % found.intervals.size()]) / found.cellNs;
        // Counts intervals between 1.7 and 2.3 cells, which is 3400 to 4600 ns at a cell of 2000
        // ns.
        gapLike += std::abs(cells - GapIntervalCells) < GapIntervalTolerance;
    }
    return double(gapLike) / double(s.count);
}

}  // namespace

FluxSectors decodeFluxSectors(std::span<const uint32_t> intervals, uint64_t durationNs, int cylinder,
                              DiskSurface side) {
    FluxSectors found;
    if (intervals.empty()) return found;
    found.intervals.assign(intervals.begin(), intervals.end());
    uint64_t sum = 0;
    for (uint32_t ns : intervals) sum += ns;
    if (durationNs > sum) {
        // The cap keeps the 32-bit interval from wrapping. The same capped value goes into sum, so
        // revolutionNs stays the sum of the stored intervals.
        const uint64_t beforeIndex = std::min<uint64_t>(durationNs - sum, UINT32_MAX - found.intervals.front());
        found.intervals.front() += uint32_t(beforeIndex);
        found.joinedNs = beforeIndex;
        sum += beforeIndex;
    }
    found.revolutionNs = sum;

    TrackFluxDecoder decoder(false);
    // The decoder gets the intervals as they came, with the duration, since it makes its own join
    // across the index.
    const FluxRevolution revolution{intervals, durationNs};
    TrackFluxOutcome outcome;
    decoder.decode(std::span<const FluxRevolution>(&revolution, 1), cylinder, side, outcome);
    found.anySector = outcome.anySector;
    for (int n = 0; n < DdSectorsPerTrack; ++n) {
        if (outcome.states[size_t(n)] != SectorState::Good) continue;
        FluxSector& sector = found.good.emplace_back();
        sector.number = n;
        std::copy_n(outcome.data.begin() + long(size_t(n) * SectorDataBytes), SectorDataBytes, sector.data.begin());
    }
    if (!outcome.anySector) return found;  // no AmigaDOS sector to place: the quick way out

    SectorPlacer placer(found, outcome, cylinder, side);
    double cellNs = 0;
    for (Clock clock : ClockOrder) {
        if (placer.allPlaced()) break;
        // The placer also holds a reference to found, but place() reads only its intervals and
        // revolutionNs, so appending to found.sectors does not disturb it.
        placer.place(clock, found.sectors, cellNs);
    }
    if (cellNs > 0) found.cellNs = cellNs;
    // Sectors were appended in the order the clocks found them; findTrackGap takes each one's
    // successor in the list as its neighbour on the track.
    std::sort(found.sectors.begin(), found.sectors.end(),
              [](const FluxSector& a, const FluxSector& b) { return a.startNs < b.startNs; });
    return found;
}

std::optional<TrackGap> findTrackGap(const FluxSectors& found, uint64_t leastNs) {
    const size_t placed = found.sectors.size();
    if (placed == 0 || found.intervals.empty() || found.revolutionNs == 0) return std::nullopt;
    const double rev = double(found.revolutionNs);
    const double sectorNs = double(SectorBits) * found.cellNs;
    const double slackNs = SlackCells * found.cellNs;

    // Between each sector and the next one placed: whole sectors not placed, and what is left.
    struct Hole {
        size_t after = 0;
        int missing = 0;
        double rest = -1;
    };
    Hole best;
    for (size_t i = 0; i < placed; ++i) {
        const FluxSector& a = found.sectors[i];
        const FluxSector& b = found.sectors[(i + 1) % placed];
        // A lone sector is its own neighbour a full revolution on, where the remainder would give
        // 0.
        double distance = placed == 1 ? rev : std::fmod(double(b.startNs) + rev - double(a.startNs), rev);
        const double hole = std::max(0.0, distance - sectorNs);
        // At 2000 ns a sector of 8704 cells lasts 17.408 ms. A hole of 43.328 ms holds two missing
        // sectors and leaves 8.512 ms. The slack makes a hole of 17.3 ms count as one missing
        // sector with nothing left, not as a large gap.
        const int missing = int(std::floor((hole + slackNs) / sectorNs));
        const double rest = std::max(0.0, hole - double(missing) * sectorNs);
        if (rest > best.rest) best = {i, missing, rest};
    }
    // At 2000 ns the 256 cells are 512,000 ns; a larger leastNs raises that floor.
    if (best.rest < std::max(double(leastNs), ShortestGapCells * found.cellNs)) return std::nullopt;

    // Where sectors the flux does not give share the stretch, the gap is where its flux is gap.
    const double end = double(found.sectors[best.after].startNs) + sectorNs;
    int before = 0;
    double bestShare = -1;
    // Tries the gap after 0, 1 and so on up to all the missing sectors; on equal shares the
    // earliest place stays.
    for (int j = 0; j <= best.missing; ++j) {
        const double share = gapShare(found, uint64_t(end + j * sectorNs), uint64_t(best.rest));
        if (share > bestShare) {
            bestShare = share;
            before = j;
        }
    }
    const double gapStart = end + before * sectorNs;
    // Half a cell of leeway keeps the last interval when it ends slightly past the computed end.
    const Stretch s = intervalsWithin(found, uint64_t(gapStart), uint64_t(gapStart + best.rest), found.cellNs / 2);
    if (s.count == 0) return std::nullopt;
    return TrackGap{s.first, s.count};
}

}  // namespace Tarvelin
