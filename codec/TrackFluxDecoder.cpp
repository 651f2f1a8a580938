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
#include "codec/TrackFluxDecoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "codec/FluxDecoder.h"
#include "codec/SectorBits.h"

namespace Tarvelin {
namespace {

constexpr uint32_t SyncPair = 0x44894489u;
// A sync of the next sector this close to where it belongs, but not there, shows a cell slipped
// inside the sector before it.
constexpr size_t NearMissCells = 16;
constexpr double NominalRevolutionNs = 200'000'000.0;
constexpr double CentreFrom = 0.8, CentreTo = 1.2;  // measured revolutions beyond are not trusted
// The join repeats a little more than a sector from the revolution's start: the sector across
// the index, and the header of the one after it that frames it.
constexpr double JoinCells = SectorBits + 640;
constexpr size_t HeaderBits = 56 * 8;  // preamble to header checksum: what a frame needs of a sector
constexpr size_t VoteFrom = 3;
constexpr size_t KeptBadCopies = 15;  // per sector: enough for a vote, bounded for a crafted image
constexpr int MaxGuessedCells = 3;

uint64_t totalOf(const FluxRevolution& r) {
    // Four sums side by side: one would wait for itself at every interval.
    const std::span<const uint32_t> in = r.intervalsNs;
    uint64_t sum[4] = {};
    size_t i = 0;
    for (; i + 4 <= in.size(); i += 4)
        for (size_t k = 0; k < 4; ++k) sum[k] += in[i + k];
    for (; i < in.size(); ++i) sum[0] += in[i];
    return sum[0] + sum[1] + sum[2] + sum[3];
}

// A sync pair that starts r bits into byte i (r from 0 to 7) holds bytes i + 1 and i + 2 whole.
// For each value of those bytes, the r it may start at, one bit each: most pairs of bytes fit
// none, and the search passes them with two look-ups.
struct SyncBytes {
    uint8_t second[256], third[256];
};
constexpr SyncBytes makeSyncBytes() {
    SyncBytes table{};
    for (int r = 0; r < 8; ++r) {
        table.second[uint8_t(SyncPair >> (16 + r))] |= uint8_t(1u << r);
        table.third[uint8_t(SyncPair >> (8 + r))] |= uint8_t(1u << r);
    }
    return table;
}
constexpr SyncBytes SyncStarts = makeSyncBytes();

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
    pieces_.clear();
    if (revolution >= 0) {
        // The revolution, then its start again after the join: the first transition after the
        // index seen from the last one before it, and the rest of its first sectors.
        const FluxRevolution& r = revolutions[size_t(revolution)];
        if (r.intervalsNs.empty()) return;
        const uint64_t sum = sums_[size_t(revolution)];
        int64_t afterIndex = r.intervalsNs[0];
        if (r.durationNs > sum) {
            const int64_t joined = int64_t(r.durationNs - sum) + afterIndex;
            if (double(joined) < 8 * centreNs_) afterIndex = joined;
        } else {
            afterIndex += std::llround(guessedCells_ * centreNs_);
        }
        joined_ = uint32_t(afterIndex);
        pieces_.push_back(r.intervalsNs);
        pieces_.push_back(std::span<const uint32_t>(&joined_, 1));
        pieces_.push_back(r.intervalsNs.subspan(1, heads_[size_t(revolution)] - 1));
    } else {
        for (const FluxRevolution& r : revolutions) pieces_.push_back(r.intervalsNs);
    }
    bitsAfter_.resize(pieces_.size());
    size_t bits = 0;
    if (clock == Clock::Steady) {
        bits = steadyPiecesIntoMfm(pieces_, centreNs_, mfm_, bitsAfter_);
    } else {
        intervals_.clear();
        for (std::span<const uint32_t> piece : pieces_) intervals_.insert(intervals_.end(), piece.begin(), piece.end());
        switch (clock) {
            case Clock::Steady: break;
            case Clock::Follow: followFluxToRuns(intervals_, centreNs_, runs_); break;
            case Clock::Brisk: pllFluxToRuns(intervals_, centreNs_, BriskPll, runs_); break;
            case Clock::Calm: pllFluxToRuns(intervals_, centreNs_, CalmPll, runs_); break;
            case Clock::Still: pllFluxToRuns(intervals_, centreNs_, StillPll, runs_); break;
            case Clock::Smooth: smoothFluxToRuns(intervals_, centreNs_, smooth_, runs_); break;
        }
        bits = runsIntoMfm(runs_, mfm_);
        size_t at = 0, i = 0;
        for (size_t p = 0; p < pieces_.size(); ++p) {
            for (size_t k = 0; k < pieces_[p].size(); ++k) at += runs_[i++];
            bitsAfter_[p] = at;
        }
    }
    mfmBytes_ = (bits + 7) / 8;

    // Where each revolution starts in the bits; a wrapped one counts copies that start before
    // the join only, the rest repeat them.
    starts_.clear();
    size_t countBelow = bits;
    starts_.push_back(0);
    if (revolution >= 0)
        countBelow = bitsAfter_[0];
    else
        starts_.insert(starts_.end(), bitsAfter_.begin(), bitsAfter_.end() - 1);
    scan(bits, countBelow, starts_, first);
}

void TrackFluxDecoder::scan(size_t bits, size_t countBelow, std::span<const size_t> starts, bool first) {
    found_.clear();
    const size_t bytes = mfmBytes_;
    const std::span<const uint8_t> mfm(mfm_.data(), bytes);
    const int revolutionBase = std::max(currentRevolution_, 0);
    for (size_t i = 0; i + 4 < bytes; ++i) {
        unsigned could = SyncStarts.second[mfm_[i + 1]] & SyncStarts.third[mfm_[i + 2]];
        if (could == 0) [[likely]]
            continue;
        uint64_t window = 0;
        for (size_t k = 0; k < 5; ++k) window = (window << 8) | mfm_[i + k];
        for (; could != 0; could &= could - 1) {
            const unsigned r = unsigned(std::countr_zero(could));
            if (uint32_t(window >> (8 - r)) != SyncPair) continue;
            const size_t syncEnd = 8 * i + r + 32;
            if (syncEnd < PreambleAndSyncBits) continue;
            const size_t start = syncEnd - PreambleAndSyncBits;
            // A copy the bits end inside counts only for the frame of the one before it.
            if (start + (start >= countBelow ? HeaderBits : SectorBits) > bits) continue;
            copyMfmBits(mfm, start, scratch_);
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
        if (fillerAt(mfm, bits, end) && (f.toGap == 1 || next))
            frame = Frame::Framed;
        else if ((nearMiss && !next) || slippedReadingFits(mfm, bits, start, cylinder_, side_, hd_))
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
    sums_.clear();
    double measured = 0;
    for (const FluxRevolution& r : revolutions) {
        sums_.push_back(r.sumNs ? r.sumNs : totalOf(r));
        measured += double(r.durationNs ? r.durationNs : sums_.back());
    }
    const double ratio = revolutions.empty() ? 1.0 : measured / double(revolutions.size()) / NominalRevolutionNs;
    centreNs_ = nominalCellNs_ * (ratio >= CentreFrom && ratio <= CentreTo ? ratio : 1.0);
    // How much of each revolution's start the join repeats.
    heads_.clear();
    const uint64_t headNs = uint64_t(JoinCells * centreNs_);
    for (const FluxRevolution& r : revolutions) {
        uint64_t time = r.intervalsNs.empty() ? 0 : r.intervalsNs[0];
        size_t i = 1;
        for (; i < r.intervalsNs.size() && time < headNs; ++i) time += r.intervalsNs[i];
        heads_.push_back(i);
    }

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
    if (count == 1 && anySector_ && missingSome() && revolutions[0].durationNs <= sums_[0]) {
        for (int cells = 1; cells <= MaxGuessedCells && !finished; ++cells) {
            guessedCells_ = cells;
            finished = attempt(0, Clock::Follow, false);
        }
        guessedCells_ = 0;
    }
    settle(out);
}

}  // namespace Tarvelin
