// The order of the attempts (each one revolution, joined to itself, through one clock):
//
//   1  steady clock, first revolution          a clean one-revolution track ends here
//   2  steady clock, the other revolutions     independent copies, nearly free: always run
//                                              when 1 found sectors, so that copies that
//                                              disagree are seen
//   3  smoothed grid, each revolution          jitter around a steady or slowly moving speed
//   4  still PLL, each revolution
//   5  following clock, each revolution        a drive off speed or wobbling
//   6  calm PLL, each revolution
//   7  brisk PLL, each revolution              fast wobble
//   8  following clock and brisk PLL over all revolutions in a row
//
// A track where the steady and the following clock find no sector of this track side in the
// first revolution is left there: an unformatted track would otherwise cost every attempt.
#include "imaging/TrackFluxDecoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "imaging/FluxDecoder.h"
#include "imaging/SectorBits.h"

namespace Tarvelin {
namespace {

constexpr uint32_t SyncPair = 0x44894489u;
// A sync of the next sector this close to where it belongs, but not there, shows a cell slipped
// inside the sector before it.
constexpr size_t NearMissCells = 16;
constexpr double NominalRevolutionNs = 200'000'000.0;
constexpr double CentreFrom = 0.8, CentreTo = 1.2;  // measured revolutions beyond are not trusted
// The join repeats a little more than two sectors from the revolution's start: the sector across
// the index, and the one after it that frames it.
constexpr double JoinCells = SectorBits * 2.2;
constexpr size_t VoteFrom = 3;
constexpr size_t KeptBadCopies = 15;  // per sector: enough for a vote, bounded for a crafted image
constexpr int MaxGuessedCells = 3;

uint64_t totalOf(const FluxRevolution& r) {
    uint64_t sum = 0;
    for (uint32_t t : r.intervalsNs) sum += t;
    return sum;
}

struct SyncInner {
    bool could[256];
};
constexpr SyncInner makeSyncInner() {
    SyncInner table{};
    for (int r = 0; r < 8; ++r) table.could[uint8_t(SyncPair >> (16 + r))] = true;
    return table;
}
constexpr SyncInner SyncInnerBytes = makeSyncInner();

// A bitwise vote over the MFM of an odd number of bad copies, each aligned on its sync. The
// voted sector counts only when it passes everything a read copy must: both checksums, the
// header and the clock bits.
bool voteOverCopies(std::span<const std::array<uint8_t, MfmSectorBytes>> copies, int cylinder, DiskSurface side,
                    bool hd, SectorStore& store, std::array<uint8_t, SectorDataBytes>& data) {
    const size_t voters = copies.size() % 2 ? copies.size() : copies.size() - 1;
    if (voters < VoteFrom) return false;
    std::array<uint8_t, MfmSectorBytes> voted{};
    for (size_t i = 0; i < MfmSectorBytes; ++i) {
        uint8_t byte = 0;
        for (int bit = 0; bit < 8; ++bit) {
            size_t set = 0;
            for (size_t c = 0; c < voters; ++c) set += (copies[c][i] >> bit) & 1u;
            if (2 * set > voters) byte = uint8_t(byte | (1u << bit));
        }
        voted[i] = byte;
    }
    store.clear();
    int number = -1;
    if (!decodeSector(voted, cylinder, side, hd, store, false, number) || !clockBitsHold(voted)) return false;
    data = store.good.front().data;
    return true;
}

}  // namespace

TrackFluxDecoder::TrackFluxDecoder(bool hd)
    : hd_(hd), sectorsPerTrack_(geometryFor(hd).sectorsPerTrack), nominalCellNs_(hd ? 1000.0 : 2000.0) {}

bool TrackFluxDecoder::missingSome() const {
    for (int n = 0; n < sectorsPerTrack_; ++n)
        if (groups_[size_t(n)].empty()) return true;
    return false;
}

void TrackFluxDecoder::clear() {
    anySector_ = false;
    for (auto& g : groups_) g.clear();
    for (auto& b : bad_) b.clear();
    badRevolutions_.fill(0);
}

bool TrackFluxDecoder::done() const {
    for (int n = 0; n < sectorsPerTrack_; ++n) {
        const auto& groups = groups_[size_t(n)];
        if (groups.size() != 1 || groups.front().frame == Frame::Doubtful) return false;
    }
    return true;
}

void TrackFluxDecoder::pass(std::span<const FluxRevolution> revolutions, int revolution, Clock clock, bool first) {
    intervals_.clear();
    size_t joinAt = 0;  // intervals before the repeated start
    if (revolution >= 0) {
        const FluxRevolution& r = revolutions[size_t(revolution)];
        if (r.intervalsNs.empty()) return;
        intervals_.assign(r.intervalsNs.begin(), r.intervalsNs.end());
        joinAt = intervals_.size();
        // The first transition after the index, seen from the last one before it.
        const uint64_t sum = totalOf(r);
        int64_t afterIndex = r.intervalsNs[0];
        if (r.durationNs > sum) {
            const int64_t joined = int64_t(r.durationNs - sum) + afterIndex;
            if (double(joined) < 8 * centreNs_) afterIndex = joined;
        } else {
            afterIndex += std::llround(guessedCells_ * centreNs_);
        }
        intervals_.push_back(uint32_t(afterIndex));
        double time = double(afterIndex);
        for (size_t i = 1; i < r.intervalsNs.size() && time < JoinCells * centreNs_; ++i) {
            intervals_.push_back(r.intervalsNs[i]);
            time += r.intervalsNs[i];
        }
    } else {
        for (const FluxRevolution& r : revolutions)
            intervals_.insert(intervals_.end(), r.intervalsNs.begin(), r.intervalsNs.end());
    }
    switch (clock) {
        case Clock::Steady: steadyFluxToRuns(intervals_, centreNs_, runs_); break;
        case Clock::Follow: followFluxToRuns(intervals_, centreNs_, runs_); break;
        case Clock::Brisk: pllFluxToRuns(intervals_, centreNs_, BriskPll, runs_); break;
        case Clock::Calm: pllFluxToRuns(intervals_, centreNs_, CalmPll, runs_); break;
        case Clock::Still: pllFluxToRuns(intervals_, centreNs_, StillPll, runs_); break;
        case Clock::Smooth: smoothFluxToRuns(intervals_, centreNs_, smooth_, runs_); break;
    }
    const size_t bits = runsToMfm(runs_, mfm_);

    // Where each revolution starts in the bits; a wrapped one counts copies that start before
    // the join only, the rest repeat them.
    starts_.clear();
    size_t countBelow = bits;
    if (revolution >= 0) {
        size_t at = 0;
        for (size_t i = 0; i < joinAt; ++i) at += runs_[i];
        starts_.push_back(0);
        countBelow = at;
    } else {
        size_t at = 0, i = 0;
        for (const FluxRevolution& r : revolutions) {
            starts_.push_back(at);
            for (size_t k = 0; k < r.intervalsNs.size(); ++k) at += runs_[i++];
        }
    }
    scan(bits, countBelow, starts_, first);
}

void TrackFluxDecoder::scan(size_t bits, size_t countBelow, std::span<const size_t> starts, bool first) {
    found_.clear();
    const size_t bytes = mfm_.size();
    const int revolutionBase = std::max(currentRevolution_, 0);
    for (size_t i = 0; i + 4 < bytes; ++i) {
        // A sync pair starting r bits into byte i holds byte i + 1 whole: most bytes cannot be that.
        if (!SyncInnerBytes.could[mfm_[i + 1]]) continue;
        uint64_t window = 0;
        for (size_t k = 0; k < 5; ++k) window = (window << 8) | mfm_[i + k];
        for (unsigned r = 0; r < 8; ++r) {
            if (uint32_t(window >> (8 - r)) != SyncPair) continue;
            const size_t syncEnd = 8 * i + r + 32;
            if (syncEnd < PreambleAndSyncBits) continue;
            const size_t start = syncEnd - PreambleAndSyncBits;
            if (start + SectorBits > bits) continue;
            copyMfmBits(mfm_, start, scratch_);
            store_.clear();
            int number = -1;
            bool good = decodeSector(scratch_, cylinder_, side_, hd_, store_, false, number);
            if (number < 0) continue;
            if (start >= countBelow) {
                // A copy repeated after the join: only the frame of the copy before it.
                const DecodedSector& sector = good ? store_.good.front() : store_.candidates[size_t(number)].front();
                found_.push_back(Found{syncEnd, sector.header[3], -1, number});
                continue;
            }
            anySector_ = true;
            // A copy whose checksums pass but whose clock bits do not is a bad copy.
            const DecodedSector& sector = good ? store_.good.front() : store_.candidates[size_t(number)].front();
            if (good && !clockBitsHold(scratch_)) good = false;
            const int revolution =
                revolutionBase + int(std::upper_bound(starts.begin(), starts.end(), start) - starts.begin()) - 1;
            Found f{syncEnd, sector.header[3], -1, number};
            if (good) {
                auto& groups = groups_[size_t(number)];
                auto same = std::find_if(groups.begin(), groups.end(),
                                         [&](const GoodGroup& g) { return g.data == sector.data; });
                if (same == groups.end()) {
                    groups.push_back(GoodGroup{sector.data, 0, 0, Frame::Doubtful, first});
                    same = groups.end() - 1;
                }
                same->revolutions |= 1u << (unsigned(revolution) % 32);
                ++same->copies;
                f.group = int(same - groups.begin());
            } else {
                // One bad copy per revolution for the vote: copies of one flux through other
                // clocks would outvote the others with the same errors.
                auto& bad = bad_[size_t(number)];
                const uint32_t bit = 1u << (unsigned(revolution) % 32);
                if ((badRevolutions_[size_t(number)] & bit) == 0 && bad.size() < KeptBadCopies) {
                    if (bad.empty()) firstBad_[size_t(number)] = sector.data;
                    bad.push_back(scratch_);
                    badRevolutions_[size_t(number)] |= bit;
                }
            }
            found_.push_back(f);
        }
    }
    // What the bits around each good copy say of it.
    for (size_t k = 0; k < found_.size(); ++k) {
        const Found& f = found_[k];
        if (f.group < 0) continue;
        const size_t start = f.syncEnd - PreambleAndSyncBits, end = start + SectorBits;
        const size_t nextSync = f.syncEnd + SectorBits;
        bool next = false, nearMiss = false;
        for (size_t j = k + 1; j < found_.size() && found_[j].syncEnd <= nextSync + NearMissCells; ++j) {
            if (found_[j].toGap != f.toGap - 1) continue;
            if (found_[j].syncEnd == nextSync) next = true;
            else if (found_[j].syncEnd + NearMissCells >= nextSync) nearMiss = true;
        }
        Frame frame;
        if (fillerAt(mfm_, bits, end) && (f.toGap == 1 || next))
            frame = Frame::Framed;
        else if ((nearMiss && !next) || slippedReadingFits(mfm_, bits, start, cylinder_, side_, hd_))
            frame = Frame::Doubtful;
        else
            frame = Frame::Sound;
        GoodGroup& group = groups_[size_t(f.number)][size_t(f.group)];
        group.frame = std::max(group.frame, frame);
    }
}

void TrackFluxDecoder::settle(TrackFluxOutcome& out) {
    out.data.assign(size_t(sectorsPerTrack_) * SectorDataBytes, 0);
    out.states.fill(SectorState::Missing);
    out.origins.fill(SectorOrigin::None);
    out.anySector = anySector_;
    // Copies of one revolution through other clocks are not independent: they do not count.
    auto rank = [](const GoodGroup& g) { return std::make_pair(g.frame, std::popcount(g.revolutions)); };
    std::array<uint8_t, SectorDataBytes> voted{};
    for (int n = 0; n < sectorsPerTrack_; ++n) {
        const auto& groups = groups_[size_t(n)];
        const auto& bad = bad_[size_t(n)];
        uint8_t* data = out.data.data() + size_t(n) * SectorDataBytes;
        if (groups.empty()) {
            if (bad.empty()) continue;
            const bool recovered = voteOverCopies(bad, cylinder_, side_, hd_, store_, voted);
            std::copy_n(recovered ? voted.begin() : firstBad_[size_t(n)].begin(), SectorDataBytes, data);
            out.states[size_t(n)] = recovered ? SectorState::Good : SectorState::BadChecksum;
            out.origins[size_t(n)] = recovered ? SectorOrigin::Voted : SectorOrigin::None;
            continue;
        }
        const GoodGroup* best = &groups.front();
        bool tie = false;
        for (const GoodGroup& g : groups) {
            if (&g == best) continue;
            if (rank(g) > rank(*best)) {
                best = &g;
                tie = false;
            } else if (rank(g) == rank(*best)) {
                tie = true;
            }
        }
        std::copy_n(best->data.begin(), SectorDataBytes, data);
        // A copy that may hold a slipped cell the checksum missed is bad unless framed elsewhere.
        const bool good = !tie && best->frame != Frame::Doubtful;
        out.states[size_t(n)] = good ? SectorState::Good : SectorState::BadChecksum;
        out.origins[size_t(n)] = groups.size() > 1 ? SectorOrigin::Disagreeing
                                 : !good          ? SectorOrigin::None
                                 : best->firstPass ? SectorOrigin::Clean
                                                   : SectorOrigin::Retried;
    }
}

void TrackFluxDecoder::decode(std::span<const FluxRevolution> revolutions, int cylinder, DiskSurface side,
                              TrackFluxOutcome& out) {
    clear();
    cylinder_ = cylinder;
    side_ = side;
    // The cell from the measured revolution, so that a drive's speed never moves the clock's
    // centre; a revolution far from 300 rpm is not one.
    double measured = 0;
    for (const FluxRevolution& r : revolutions) {
        uint64_t time = r.durationNs;
        if (time == 0)
            for (uint32_t t : r.intervalsNs) time += t;
        measured += double(time);
    }
    const double ratio = revolutions.empty() ? 1.0 : measured / double(revolutions.size()) / NominalRevolutionNs;
    centreNs_ = nominalCellNs_ * (ratio >= CentreFrom && ratio <= CentreTo ? ratio : 1.0);

    const int count = int(revolutions.size());
    auto attempt = [&](int revolution, Clock clock, bool first) {
        currentRevolution_ = revolution;
        pass(revolutions, revolution, clock, first);
        return done();
    };
    bool finished = count == 0;
    if (!finished) {
        finished = attempt(0, Clock::Steady, true);
        for (int r = 1; r < count && anySector_; ++r) finished = attempt(r, Clock::Steady, false);
    }
    bool followedFirst = false;
    if (!finished && !anySector_) {
        finished = attempt(0, Clock::Follow, false);
        followedFirst = true;
        if (!anySector_) finished = true;
    }
    for (Clock clock : {Clock::Smooth, Clock::Still, Clock::Follow, Clock::Calm, Clock::Brisk}) {
        for (int r = 0; r < count && !finished; ++r) {
            if (r == 0 && clock == Clock::Follow && followedFirst) continue;
            finished = attempt(r, clock, false);
        }
    }
    if (count > 1)
        for (Clock clock : {Clock::Follow, Clock::Brisk})
            if (!finished) finished = attempt(-1, clock, false);
    // A lone revolution whose time after its last transition was not kept: the sector across
    // the index is whole only with the right number of cells guessed at the join.
    if (count == 1 && anySector_ && revolutions[0].durationNs <= totalOf(revolutions[0]) && missingSome()) {
        for (int cells = 1; cells <= MaxGuessedCells && !finished; ++cells) {
            guessedCells_ = cells;
            finished = attempt(0, Clock::Follow, false);
        }
        guessedCells_ = 0;
    }
    settle(out);
}

}  // namespace Tarvelin
