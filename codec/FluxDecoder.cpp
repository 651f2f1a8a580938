// The clock works in 1/256 ns. For each interval t, with the phase error p carried over:
//
//   x   = t + p                      where the transition fell, seen from the last one
//   n   = round(x / cell), >= 1      cells in the interval: n - 1 zeros, then a 1
//   err = x - n * cell               how far off the clock's grid it fell
//   p   = err / 2                    the grid moves half way to the transition
//   cell += err / (16 n)             the cell follows the average error, within +-25%
//
// n up to 5 is found by comparisons (MFM has 2 to 4), longer gaps by a division. A gap longer
// than MaxCellsWritten cells is damage or unformatted surface: its zeros are cut short so
// that a crafted image cannot make the bit buffer huge.
//
// Each step waits for the one before, which makes one clock slow. So a long flux list is cut
// into Lanes stretches, each followed by a clock of its own, stepped in turn in one loop. A
// clock starts WarmUp intervals before its stretch, in the stretch of the clock before, and
// is locked by the time it reaches its own; the clock before writes those runs last. A second
// pass packs the runs into bytes.
//
// The steady way has no clock: the track's average cell, from the 2- to 4-cell runs of its
// first intervals, gives a table of cells by interval length in 32 ns steps. The track
// decoder's quick pass takes a table by the nanosecond, which rounds exactly as dividing by
// the cell does, and packs the cells straight into 64-bit words:
//
//   word under way   |1 0 1 0 0 1 0 ...          |   left = bits of it not yet taken
//   a run of n       left -= n; its 1 at bit left; below 0: the word is stored, left += 64
#include "codec/FluxDecoder.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Tarvelin {
namespace {

constexpr int Fraction = 8;
constexpr int64_t FrequencyGainShift = 4;
constexpr int64_t MaxCellsWritten = 64;
// MFM has runs of 2 to 4 cells. Only those steer the clock: a shorter or longer one is a
// glitch, damage or a clock that is wrong.
constexpr int64_t ShortestRun = 2, LongestRun = 4;
// 65536 / n, so that the frequency step needs no division.
constexpr int64_t InverseCells[LongestRun + 1] = {0, 65536, 32768, 21845, 16384};
// Each impossible run adds LostPenalty, each good one takes 1 away; past LostLimit the clock
// starts again. A clean track never comes near it.
constexpr int LostPenalty = 4, LostLimit = 24;

constexpr size_t Lanes = 4;
constexpr size_t WarmUp = 512;
constexpr size_t LanesFrom = Lanes * 4 * WarmUp;  // shorter lists take one clock

class CellClock {
public:
    explicit CellClock(int64_t cellFraction)
        : nominal_(cellFraction),
          fastest_(nominal_ - nominal_ / 4),
          slowest_(nominal_ + nominal_ / 4),
          cell_(nominal_) {}

    // The cells of one interval, at most MaxCellsWritten.
    uint8_t step(uint32_t t) {
        const int64_t x = (int64_t(t) << Fraction) + phase_;
        const int64_t half = cell_ >> 1;
        int64_t n;
        if (x < 5 * cell_ + half) [[likely]]
            n = 1 + int64_t(x >= cell_ + half) + int64_t(x >= 2 * cell_ + half) + int64_t(x >= 3 * cell_ + half) +
                int64_t(x >= 4 * cell_ + half);
        else
            n = (x + half) / cell_;
        const int64_t err = x - n * cell_;
        if (n >= ShortestRun && n <= LongestRun) [[likely]] {
            phase_ = err >> 1;
            cell_ = std::clamp(cell_ + ((err * InverseCells[size_t(n)]) >> (16 + FrequencyGainShift)), fastest_,
                               slowest_);
            if (lostScore_ > 0) --lostScore_;
        } else if ((lostScore_ += LostPenalty) > LostLimit) {
            // Runs that MFM cannot have, one after another: the clock has locked on to
            // something that is not the cell. Start again from the nominal one.
            cell_ = nominal_;
            phase_ = 0;
            lostScore_ = 0;
        } else {
            phase_ = 0;
        }
        return uint8_t(std::min(n, MaxCellsWritten));
    }

private:
    int64_t nominal_, fastest_, slowest_;
    int64_t cell_;
    int64_t phase_ = 0;
    int lostScore_ = 0;
};

// Runs are bytes, and a byte store may alias anything: the loops work on local pointers so
// that nothing has to be fetched again after each store.
void clockRuns(std::span<const uint32_t> intervals, int64_t cellFraction, std::vector<uint8_t>& runs) {
    runs.resize(intervals.size());
    const size_t count = intervals.size();
    const uint32_t* in = intervals.data();
    uint8_t* out = runs.data();
    if (count < LanesFrom) {
        CellClock clock(cellFraction);
        for (size_t i = 0; i < count; ++i) out[i] = clock.step(in[i]);
        return;
    }
    const size_t stretch = (count + Lanes - 1) / Lanes;
    const CellClock fresh(cellFraction);
    std::array<CellClock, Lanes> clocks{fresh, fresh, fresh, fresh};
    std::array<size_t, Lanes> at{}, end{};
    size_t together = count;
    for (size_t lane = 0; lane < Lanes; ++lane) {
        at[lane] = lane == 0 ? 0 : lane * stretch - WarmUp;
        end[lane] = std::min(count, (lane + 1) * stretch);
        together = std::min(together, end[lane] - at[lane]);
    }
    CellClock c0 = clocks[0], c1 = clocks[1], c2 = clocks[2], c3 = clocks[3];
    const uint32_t *i0 = in + at[0], *i1 = in + at[1], *i2 = in + at[2], *i3 = in + at[3];
    uint8_t *o0 = out + at[0], *o1 = out + at[1], *o2 = out + at[2], *o3 = out + at[3];
    for (size_t i = 0; i < together; ++i) {
        const uint8_t n0 = c0.step(i0[i]), n1 = c1.step(i1[i]), n2 = c2.step(i2[i]), n3 = c3.step(i3[i]);
        o0[i] = n0;
        o1[i] = n1;
        o2[i] = n2;
        o3[i] = n3;
    }
    clocks = {c0, c1, c2, c3};
    for (size_t lane = 0; lane < Lanes; ++lane)
        for (size_t i = at[lane] + together; i < end[lane]; ++i) out[i] = clocks[lane].step(in[i]);
}

// Packs runs of cells into MFM bytes: each run is n - 1 zeros and a 1.
class RunPacker {
public:
    explicit RunPacker(std::vector<uint8_t>& mfm, size_t runs) : mfm_(mfm) {
        // Room for runs of up to 5 cells; a longer one makes room for itself.
        mfm_.resize(runs * 5 / 8 + 16);
        out_ = mfm_.data();
    }
    void run(unsigned n) {
        unsigned zeros = n - 1u;
        if (zeros > 4) [[unlikely]] {
            mfm_.resize(mfm_.size() + zeros / 8 + 1);
            out_ = mfm_.data();
            for (; zeros >= 8; zeros -= 8) {
                accumulator_ <<= 8;
                out_[used_++] = uint8_t(accumulator_ >> pending_);
            }
        }
        // At most one byte fills up here. It is stored whether full or not, without a branch:
        // a partial byte is stored again once it is full.
        accumulator_ = (accumulator_ << (zeros + 1)) | 1;
        pending_ += zeros + 1;
        const unsigned full = pending_ >= 8;
        pending_ -= 8 * full;
        out_[used_] = uint8_t(accumulator_ >> pending_);
        used_ += full;
    }
    size_t finish() {
        const size_t bits = used_ * 8 + pending_;
        if (pending_ > 0) out_[used_++] = uint8_t(accumulator_ << (8 - pending_));
        mfm_.resize(used_);
        return bits;
    }

private:
    std::vector<uint8_t>& mfm_;
    uint8_t* out_;  // a byte store may alias anything: a local pointer keeps the rest in registers
    uint64_t accumulator_ = 0;
    unsigned pending_ = 0;  // bits in the accumulator not yet stored, always below 8
    size_t used_ = 0;
};

// Packs runs into big-endian 64-bit words in a buffer that only grows: each run takes its cells
// from the word under way and sets its 1 there; a word is stored once a 1 falls past it, and
// room is made then.
class WordPacker {
public:
    WordPacker(std::vector<uint8_t>& mfm, size_t runs) : mfm_(mfm) { room(runs * 5 / 8 + 16); }
    void run(unsigned n) {
        if (n > 32) [[unlikely]] {
            left_ -= int(n);
            for (; left_ < 0; left_ += 64) next();
            word_ |= uint64_t(1) << left_;
            return;
        }
        shortRun(n);
    }
    // A run of at most 32 cells.
    void shortRun(unsigned n) {
        left_ -= int(n);
        if (left_ < 0) [[unlikely]] {
            next();
            left_ += 64;
        }
        word_ |= uint64_t(1) << left_;
    }
    size_t bits() const { return wordStart_ + size_t(64 - left_); }
    size_t finish() {
        if (left_ < 64) store();
        return bits();
    }

private:
    void room(size_t bytes) {
        if (bytes > mfm_.size()) mfm_.resize(std::max(bytes, mfm_.size() * 2));
        out_ = mfm_.data();
    }
    void store() {
        uint8_t* at = out_ + wordStart_ / 8;
        for (int k = 0; k < 8; ++k) at[k] = uint8_t(word_ >> (56 - 8 * k));
    }
    void next() {
        store();
        wordStart_ += 64;
        word_ = 0;
        if (wordStart_ / 8 + 8 > mfm_.size()) [[unlikely]]
            room(wordStart_ / 8 + 8);
    }

    std::vector<uint8_t>& mfm_;
    uint8_t* out_ = nullptr;
    uint64_t word_ = 0;
    size_t wordStart_ = 0;  // the bit the word under way starts at
    int left_ = 64;         // its bits not yet taken; the last 1 sits at bit left_
};

// Cells by interval length in ns, exactly as a rounding function that never falls as the
// length grows gives them, for lengths below Lengths; longer ones are rounded one by one. Each
// change of the cell count is found by halving, and the lengths between are filled at once.
class CellTable {
public:
    static constexpr uint32_t Lengths = 16384;
    template <typename Cells>
    explicit CellTable(Cells cellsOf) {
        uint32_t from = 0;
        while (from < Lengths) {
            const uint8_t cells = cellsOf(from);
            uint32_t low = from, high = Lengths;  // cellsOf(low) is cells; high is past them
            if (cellsOf(Lengths - 1) == cells) {
                high = Lengths;
            } else {
                while (high - low > 1) {
                    const uint32_t middle = low + (high - low) / 2;
                    (cellsOf(middle) == cells ? low : high) = middle;
                }
            }
            std::fill(cells_.begin() + from, cells_.begin() + high, cells);
            from = high;
        }
    }
    uint8_t operator[](uint32_t t) const { return cells_[t]; }

private:
    std::array<uint8_t, Lengths> cells_;
};

// The steady decoder looks up the cells of an interval by its length in steps of 2^StepShift
// ns, up to SteadyTableSteps steps (16 us); longer intervals are divided.
constexpr int StepShift = 5;
constexpr size_t SteadyTableSteps = 512;
constexpr size_t CellSample = 4096;  // intervals that give the track's average cell

}  // namespace

size_t steadyFluxToMfm(std::span<const uint32_t> intervalsNs, uint32_t cellNs, std::vector<uint8_t>& mfm) {
    mfm.clear();
    if (cellNs == 0) return 0;
    // The average cell over the runs MFM has, each rounded with the nominal cell.
    uint64_t time = 0, cells = 0;
    for (uint32_t t : intervalsNs.first(std::min(intervalsNs.size(), CellSample))) {
        const uint64_t n = (uint64_t(t) + cellNs / 2) / cellNs;
        if (n < ShortestRun || n > LongestRun) continue;
        time += t;
        cells += n;
    }
    const uint64_t cell = cells > 0 ? std::clamp<uint64_t>((time + cells / 2) / cells, cellNs - cellNs / 4, cellNs + cellNs / 4)
                                    : cellNs;
    std::array<uint8_t, SteadyTableSteps> table{};
    for (size_t step = 0; step < SteadyTableSteps; ++step) {
        const uint64_t middle = (uint64_t(step) << StepShift) + (1u << (StepShift - 1));
        table[step] = uint8_t(std::clamp<uint64_t>((middle + cell / 2) / cell, 1, MaxCellsWritten));
    }
    RunPacker packer(mfm, intervalsNs.size());
    for (uint32_t t : intervalsNs) {
        const size_t step = t >> StepShift;
        packer.run(step < SteadyTableSteps ? table[step]
                                           : unsigned(std::min<uint64_t>((uint64_t(t) + cell / 2) / cell, MaxCellsWritten)));
    }
    return packer.finish();
}

size_t fluxToMfm(std::span<const uint32_t> intervalsNs, uint32_t cellNs, std::vector<uint8_t>& mfm) {
    mfm.clear();
    if (cellNs == 0) return 0;
    std::vector<uint8_t> runs;
    clockRuns(intervalsNs, int64_t(cellNs) << Fraction, runs);
    return runsToMfm(runs, mfm);
}

void followFluxToRuns(std::span<const uint32_t> intervalsNs, double centreNs, std::vector<uint8_t>& runs) {
    clockRuns(intervalsNs, int64_t(std::llround(centreNs * (1 << Fraction))), runs);
}

namespace {

// The steady way's cell: the average over the first intervals' runs that MFM has, each
// rounded with the centre.
template <typename Intervals>
double steadyCell(const Intervals& firstIntervals, double centreNs) {
    const CellTable centred([&](uint32_t t) { return uint8_t(std::min<int64_t>(std::llround(double(t) / centreNs), 255)); });
    double time = 0;
    uint64_t cells = 0;
    size_t seen = 0;
    firstIntervals([&](uint32_t t) {
        if (seen++ == CellSample) return false;
        const uint64_t n = t < CellTable::Lengths ? centred[t] : uint64_t(std::llround(double(t) / centreNs));
        if (n >= ShortestRun && n <= LongestRun) {
            time += t;
            cells += n;
        }
        return true;
    });
    return cells > 0 ? std::clamp(time / double(cells), centreNs * 0.75, centreNs * 1.25) : centreNs;
}

}  // namespace

void steadyFluxToRuns(std::span<const uint32_t> intervalsNs, double centreNs, std::vector<uint8_t>& runs) {
    const double cell = steadyCell(
        [&](auto take) {
            for (uint32_t t : intervalsNs)
                if (!take(t)) break;
        },
        centreNs);
    const double inverse = 1.0 / cell;
    runs.resize(intervalsNs.size());
    for (size_t i = 0; i < intervalsNs.size(); ++i)
        runs[i] = uint8_t(std::clamp<int64_t>(std::llround(double(intervalsNs[i]) * inverse), 1, MaxCellsWritten));
}

size_t steadyPiecesIntoMfm(std::span<const std::span<const uint32_t>> pieces, double centreNs,
                           std::vector<uint8_t>& mfm, std::span<size_t> bitsAfter) {
    const double cell = steadyCell(
        [&](auto take) {
            for (std::span<const uint32_t> piece : pieces)
                for (uint32_t t : piece)
                    if (!take(t)) return;
        },
        centreNs);
    const double inverse = 1.0 / cell;
    auto cellsOf = [inverse](uint32_t t) {
        return uint8_t(std::clamp<int64_t>(std::llround(double(t) * inverse), 1, MaxCellsWritten));
    };
    const CellTable table(cellsOf);
    size_t count = 0;
    for (std::span<const uint32_t> piece : pieces) count += piece.size();
    WordPacker packer(mfm, count);
    for (size_t p = 0; p < pieces.size(); ++p) {
        for (const uint32_t t : pieces[p]) {
            // A cell is at least 600 ns: whatever the table holds is at most 28 cells.
            if (t < CellTable::Lengths) [[likely]]
                packer.shortRun(table[t]);
            else
                packer.run(cellsOf(t));
        }
        bitsAfter[p] = packer.bits();
    }
    return packer.finish();
}

size_t runsIntoMfm(std::span<const uint8_t> runs, std::vector<uint8_t>& mfm) {
    WordPacker packer(mfm, runs.size());
    for (const uint8_t n : runs) packer.run(n);
    return packer.finish();
}

void pllFluxToRuns(std::span<const uint32_t> intervalsNs, double centreNs, const PllSettings& settings,
                   std::vector<uint8_t>& runs) {
    runs.resize(intervalsNs.size());
    const double lowest = centreNs * (1 - settings.clamp), highest = centreNs * (1 + settings.clamp);
    const double keep = 1 - settings.phaseGain;
    double clock = centreNs, left = 0;
    for (size_t i = 0; i < intervalsNs.size(); ++i) {
        const double x = double(intervalsNs[i]) + left;
        const double n = std::max(1.0, std::floor(x / clock + 0.5));
        const double residual = x - n * clock;
        if (n <= double(LongestRun))
            clock += settings.frequencyGain * residual;
        else
            clock += settings.frequencyGain * (centreNs - clock);
        clock = std::clamp(clock, lowest, highest);
        left = residual * keep;
        runs[i] = uint8_t(std::min(n, double(MaxCellsWritten)));
    }
}

namespace {

// The grid point each transition is nearest to, as a real number of cells: the cells counted
// with the still PLL's clock, less the offset the window's transitions agree on (the mean of
// their fractions taken as angles, so that a fraction near 0.5 is not averaged away).
constexpr size_t AngleSteps = 256;
constexpr size_t OffsetStep = 8;
struct AngleTable {
    double cosine[AngleSteps], sine[AngleSteps];
};
const AngleTable& angles() {
    static const AngleTable table = [] {
        AngleTable t{};
        const double turn = 2 * std::acos(-1.0);
        for (size_t i = 0; i < AngleSteps; ++i) {
            t.cosine[i] = std::cos(turn * double(i) / AngleSteps);
            t.sine[i] = std::sin(turn * double(i) / AngleSteps);
        }
        return t;
    }();
    return table;
}

void gridPlaces(std::span<const uint32_t> intervals, double centreNs, SmoothScratch& scratch) {
    const size_t n = intervals.size();
    std::vector<double>& places = scratch.places;
    places.resize(n);
    const double lowest = centreNs * (1 - StillPll.clamp), highest = centreNs * (1 + StillPll.clamp);
    double clock = centreNs, left = 0, cells = 0;
    for (size_t i = 0; i < n; ++i) {
        const double x = double(intervals[i]) + left;
        const double m = std::max(1.0, std::floor(x / clock + 0.5));
        const double residual = x - m * clock;
        cells += double(intervals[i]) / clock;
        places[i] = cells;
        clock = std::clamp(clock + StillPll.frequencyGain * (m <= double(LongestRun) ? residual : centreNs - clock),
                           lowest, highest);
        left = residual * (1 - StillPll.phaseGain);
    }
    const AngleTable& table = angles();
    std::vector<double>& c = scratch.cosines;
    std::vector<double>& s = scratch.sines;
    c.resize(n + 1);
    s.resize(n + 1);
    c[0] = s[0] = 0;
    for (size_t i = 0; i < n; ++i) {
        const size_t step = size_t(std::llround((places[i] - std::floor(places[i])) * AngleSteps)) % AngleSteps;
        c[i + 1] = c[i] + table.cosine[step];
        s[i + 1] = s[i] + table.sine[step];
    }
    // The offset moves slowly: taken every OffsetStep transitions and drawn straight between.
    const double turn = 2 * std::acos(-1.0);
    auto offsetAt = [&](size_t i) {
        const size_t from = i >= SmoothWindow ? i - SmoothWindow : 0, to = std::min(n, i + SmoothWindow + 1);
        return std::atan2(s[to] - s[from], c[to] - c[from]) / turn;
    };
    double before = offsetAt(0);
    for (size_t anchor = 0; anchor < n; anchor += OffsetStep) {
        const size_t end = std::min(n, anchor + OffsetStep);
        const double raw = offsetAt(end < n ? end : n - 1);
        // The offset drifts with the clock's error: it is followed, never let jump by a cell.
        const double after = before + (raw - before - std::round(raw - before));
        const double span = double(std::max<size_t>(end - anchor, 1));
        for (size_t i = anchor; i < end; ++i) places[i] -= before + (after - before) * double(i - anchor) / span;
        before = after;
    }
}

}  // namespace

void smoothFluxToRuns(std::span<const uint32_t> intervalsNs, double centreNs, SmoothScratch& scratch,
                      std::vector<uint8_t>& runs) {
    const size_t n = intervalsNs.size();
    runs.resize(n);
    if (n == 0 || centreNs <= 0) return;
    gridPlaces(intervalsNs, centreNs, scratch);
    const std::vector<double>& places = scratch.places;
    std::vector<int64_t>& nearest = scratch.nearest;
    nearest.resize(n);
    for (size_t i = 0; i < n; ++i) nearest[i] = std::llround(places[i]);
    // Each transition at one of the three grid points nearest its place; a run MFM does not
    // have costs a cell's squared distance, so broken flux still gets cells.
    constexpr double OffRunCost = 1.0, Impossible = 1e300;
    std::vector<std::array<uint8_t, 3>>& from = scratch.from;
    from.resize(n);
    std::array<double, 3> cost{}, next{};
    for (int c = 0; c < 3; ++c) {
        const double distance = places[0] - double(nearest[0] + c - 1);
        cost[size_t(c)] = distance * distance;
    }
    for (size_t i = 1; i < n; ++i) {
        const int64_t gap = nearest[i] - nearest[i - 1];
        for (int c = 0; c < 3; ++c) {
            double best = Impossible;
            for (int p = 0; p < 3; ++p) {
                const int64_t run = gap + c - p;
                const double step = run >= ShortestRun && run <= LongestRun ? 0 : run >= 1 ? OffRunCost : Impossible;
                if (cost[size_t(p)] + step < best) {
                    best = cost[size_t(p)] + step;
                    from[i][size_t(c)] = uint8_t(p);
                }
            }
            const double distance = places[i] - double(nearest[i] + c - 1);
            next[size_t(c)] = best + distance * distance;
        }
        cost = next;
    }
    int c = int(std::min_element(cost.begin(), cost.end()) - cost.begin());
    for (size_t i = n; i-- > 1;) {
        const int p = from[i][size_t(c)];
        runs[i] = uint8_t(std::clamp<int64_t>(nearest[i] - nearest[i - 1] + c - p, 1, MaxCellsWritten));
        c = p;
    }
    runs[0] = uint8_t(std::clamp<long long>(std::llround(double(intervalsNs[0]) / centreNs), 1, MaxCellsWritten));
}

size_t runsToMfm(std::span<const uint8_t> runs, std::vector<uint8_t>& mfm) {
    mfm.clear();
    RunPacker packer(mfm, runs.size());
    for (const uint8_t n : runs) packer.run(n);
    return packer.finish();
}

namespace {

// Of the intervals of 1.5 to 12 us, the percentage under 2.9 us.
double shortShare(std::span<const uint32_t> intervalsNs) {
    // 2-cell HD intervals land near 2 us (1.8 to 2.2 us at +-10%); the shortest DD ones near
    // 4 us (3.6 us at 10% fast).
    constexpr uint32_t ShortFrom = 1500, ShortTo = 2900, LongTo = 12000;
    size_t shortOnes = 0, all = 0;
    for (uint32_t t : intervalsNs) {
        if (t < ShortFrom || t >= LongTo) continue;
        ++all;
        if (t < ShortTo) ++shortOnes;
    }
    return all > 0 ? 100.0 * double(shortOnes) / double(all) : 0;
}

// Gaps of 0xAA filler alone give every HD track a few percent; HD data gives 40 or more.
constexpr double HighDensityFrom = 2, PlainlyHighFrom = 30;

}  // namespace

bool looksHighDensity(std::span<const uint32_t> intervalsNs) {
    return !intervalsNs.empty() && shortShare(intervalsNs) >= HighDensityFrom;
}

bool densityIsPlain(std::span<const uint32_t> intervalsNs) {
    const double share = shortShare(intervalsNs);
    return share < HighDensityFrom || share >= PlainlyHighFrom;
}

}  // namespace Tarvelin
