// The samples held while a revolution is found:
//
//     0          first index              second index            second index + 6144
//     |  <= 6144  |      one revolution      |       6144 more        | ready
//     [ pre-index ][ .... ................. ][ ..................... ]
//
// The samples before the first index come from a ring of the last 6144 seen; with the 6144
// held past the second index they give the alignment room on both sides.
//
// One sample of code k becomes k + 2 MFM bits: k + 1 zeros and a one (code 3: five zeros),
// each bit timed sample time / (k + 2). Bits fill each record's mfmData from bit 7:
//     mfmData     7  6  5  4  3  2  1  0      bitTimings[0] is the time of bit 7,
//     in time     0  1  2  3  4  5  6  7      bitTimings[7] that of bit 0
#include "transfer/RotationExtractor.h"

#include <algorithm>

namespace Tarvelin {

namespace {

constexpr uint8_t NoTransitionCode = 3;
constexpr uint8_t NotACode = 0xFF;  // signature slot with no sample behind it: matches nothing
constexpr int NoScore = -1;
constexpr int LeastScore = 256;          // a place must match more than a quarter of the codes
constexpr uint64_t DropUntilNs = 20000;  // the stream's first 20 us are not trusted

}  // namespace

RotationExtractor::RotationExtractor() : samples_(SampleCapacity), ring_(PreIndexCapacity) {}

RotationExtractor::~RotationExtractor() = default;

void RotationExtractor::startTrack(bool highDensity, const RotationSignature& signature) {
    highDensity_ = highDensity;
    sampleCount_ = 0;
    timeHeld_ = 0;
    ringFill_ = 0;
    ringNext_ = 0;
    firstIndex_ = NoPosition;
    secondIndex_ = NoPosition;
    readyPoint_ = NoPosition;
    ready_ = false;
    signature_ = signature;
}

void RotationExtractor::submitSample(FluxSample sample, bool isIndex) {
    timeHeld_ += sample.time;
    if (timeHeld_ < DropUntilNs || sampleCount_ >= long(SampleCapacity)) return;

    if (isIndex) {
        if (firstIndex_ == NoPosition)
            firstIndex_ = sampleCount_;
        else
            secondIndex_ = sampleCount_;
    }

    if (firstIndex_ == NoPosition) {
        ring_[ringNext_] = sample;
        ringNext_ = (ringNext_ + 1) % PreIndexCapacity;
        ringFill_ = std::min(ringFill_ + 1, PreIndexCapacity);
        ready_ = false;
        return;
    }

    if (isIndex && secondIndex_ == NoPosition && ringFill_ == PreIndexCapacity) {
        // Full ring: ringNext_ is the oldest sample.
        std::copy(ring_.begin() + long(ringNext_), ring_.end(), samples_.begin());
        std::copy(ring_.begin(), ring_.begin() + long(ringNext_),
                  samples_.begin() + long(PreIndexCapacity - ringNext_));
        sampleCount_ = firstIndex_ = long(PreIndexCapacity);
        ringFill_ = ringNext_ = 0;
    }

    samples_[size_t(sampleCount_++)] = sample;
    if (secondIndex_ != NoPosition && sampleCount_ > secondIndex_ + long(PreIndexCapacity)) {
        readyPoint_ = secondIndex_;
        ready_ = true;
    }
}

bool RotationExtractor::extractRevolution(std::span<MFMSample> revolution, size_t& bitCount) {
    bitCount = 0;
    if (!canExtract() || firstIndex_ == NoPosition || secondIndex_ == NoPosition) return false;

    long start = firstIndex_, end = secondIndex_;
    if (end < start) std::swap(start, end);
    start = alignToSignature(start);
    end = alignToSignature(end);

    const size_t bitCapacity = std::min(revolution.size(), RevolutionRecords) * 8;
    uint64_t timeConverted = 0;
    size_t bits = 0;
    for (long at = start; at < end; ++at) {
        const FluxSample s = samples_[size_t(at)];
        timeConverted += s.time;
        const unsigned cells = s.code + 2u;
        const uint16_t cellTime = uint16_t(s.time / cells);
        for (unsigned cell = 0; cell < cells && bits < bitCapacity; ++cell, ++bits) {
            MFMSample& record = revolution[bits / 8];
            const unsigned slot = bits % 8;
            const bool one = cell + 1 == cells && s.code != NoTransitionCode;
            record.mfmData = uint8_t(slot == 0 ? unsigned(one) : (unsigned(record.mfmData) << 1) | unsigned(one));
            record.bitTimings[slot] = cellTime;
        }
    }
    if (bits % 8 != 0) {
        MFMSample& last = revolution[bits / 8];
        last.mfmData = uint8_t(last.mfmData << (8 - bits % 8));
        std::fill(last.bitTimings.begin() + long(bits % 8), last.bitTimings.end(), uint16_t(0));
    }
    bitCount = bits;

    if (revolutionTime_ == 0) {
        revolutionTime_ = timeConverted;
        revolutionTime90_ = timeConverted * 9 / 10;
    }
    timeHeld_ -= std::min(timeHeld_, timeConverted);

    std::copy(samples_.begin() + end, samples_.begin() + sampleCount_, samples_.begin());
    sampleCount_ -= end;
    firstIndex_ = secondIndex_ > end ? secondIndex_ - end : 0;
    secondIndex_ = NoPosition;
    readyPoint_ = NoPosition;
    ready_ = false;
    ringFill_ = ringNext_ = 0;
    return true;
}

long RotationExtractor::alignToSignature(long position) {
    if (!signature_.set) {
        for (size_t j = 0; j < RotationSignature::Length; ++j) {
            const long at = position + long(j);
            signature_.codes[j] = at < sampleCount_ ? samples_[size_t(at)].code : NotACode;
        }
        signature_.set = true;
        return position;
    }

    int best = LeastScore;
    long answer = position;
    for (long i = 0; i < SearchReach && best < int(RotationSignature::Length); ++i) {
        const int forward = signatureScore(position + i);
        const int backward = position - i >= 0 ? signatureScore(position - i) : NoScore;
        if (forward > best && forward > backward) {
            best = forward;
            answer = position + i;
        } else if (backward > best) {
            best = backward;
            answer = position - i;
        }
    }
    return answer;
}

int RotationExtractor::signatureScore(long position) const {
    // Only samples actually held are compared: past sampleCount_ the array holds an earlier
    // stream's samples (or nothing, at its end), which must not score.
    const long held = std::clamp(sampleCount_ - position, 0L, long(RotationSignature::Length));
    int score = 0;
    if (held == 0) return score;
    const FluxSample* at = samples_.data() + position;
    for (long j = 0; j < held; ++j) score += at[j].code == signature_.codes[size_t(j)];
    return score;
}

}  // namespace Tarvelin
