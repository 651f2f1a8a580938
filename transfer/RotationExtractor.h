#pragma once
// Cutting whole revolutions out of a flux stream, from index pulse to index pulse, and
// aligning every revolution of a track side on the same place of the disk.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/TrackGeometry.h"
#include "transfer/FluxStreamDecoder.h"

namespace Tarvelin {

// The cell codes of the first samples of a track side's first revolution: later revolutions
// of the side are aligned on them. The caller keeps one per side (1025 bytes) and clears
// `set` before a new side, so that the side's first revolution defines it.
struct RotationSignature {
    static constexpr size_t Length = 1024;
    std::array<uint8_t, Length> codes{};
    bool set = false;
};
static_assert(sizeof(RotationSignature) == 1025);

class RotationExtractor {
public:
    // Eight MFM bits of a revolution with the time of each.
    struct MFMSample {
        std::array<uint16_t, 8> bitTimings;  // [k]: ns of the cell of the k-th bit in time, bit 7 - k
        uint8_t mfmData;                     // bit 7 first in time
    };

    static constexpr size_t SampleCapacity = 240000;
    static constexpr size_t PreIndexCapacity = 6144;                    // also the samples needed past the second index
    static constexpr size_t RevolutionRecords = HdGeometry.trackBytes;  // the caller's revolution array
    static constexpr long SearchReach = 5120;                           // alignment looks at position +-0 .. +-5119
    // The stream is given up when this much time is held without a revolution to show for it.
    static constexpr uint64_t NoRevolutionDdNs = 600'000'000;
    static constexpr uint64_t NoRevolutionHdNs = 1'200'000'000;

    RotationExtractor();
    virtual ~RotationExtractor();
    RotationExtractor(const RotationExtractor&) = delete;
    RotationExtractor& operator=(const RotationExtractor&) = delete;

    // Forgets the samples of the previous stream and loads the side's signature; the
    // arrays and the revolution time of the disk stay.
    void startTrack(bool highDensity, const RotationSignature& signature);

    void submitSample(FluxSample sample, bool isIndex);
    bool canExtract() const { return readyPoint_ != NoPosition && ready_; }
    // Converts the next revolution into MFM bits, at most min(revolution.size(),
    // RevolutionRecords) records; false when none is ready. bitCount is the number of bits stored.
    bool extractRevolution(std::span<MFMSample> revolution, size_t& bitCount);

    // The side's signature after each revolution, for the caller to keep.
    const RotationSignature& signature() const { return signature_; }
    uint64_t timeHeld() const { return timeHeld_; }
    // The no-revolution rule: the reader stops the stream when this turns true.
    bool revolutionOverdue() const { return timeHeld_ > (highDensity_ ? NoRevolutionHdNs : NoRevolutionDdNs); }
    uint64_t revolutionTime() const { return revolutionTime_; }
    uint64_t revolutionTime90() const { return revolutionTime90_; }
    bool highDensity() const { return highDensity_; }

private:
    static constexpr long NoPosition = -1;

    long alignToSignature(long position);
    int signatureScore(long position) const;

    uint64_t revolutionTime_ = 0;  // ns of the first revolution extracted from the disk
    uint64_t revolutionTime90_ = 0;
    long firstIndex_ = NoPosition;
    long secondIndex_ = NoPosition;
    long readyPoint_ = NoPosition;
    bool ready_ = false;
    bool highDensity_ = false;
    long sampleCount_ = 0;
    uint64_t timeHeld_ = 0;  // ns of everything submitted, less what was extracted
    std::vector<FluxSample> samples_;
    std::vector<FluxSample> ring_;  // the samples just before the first index pulse
    size_t ringFill_ = 0;
    size_t ringNext_ = 0;
    RotationSignature signature_;
};

}  // namespace Tarvelin
