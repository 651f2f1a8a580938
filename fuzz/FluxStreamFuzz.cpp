// The flux stream as the board sends it, decoded byte by byte and cut into revolutions, as the
// flux capture does: the decoder's samples go to a RotationExtractor, and every revolution it
// can give is taken out at once. The stream is run as two reads of one track side, the second
// aligned on the signature the first one left.
//
// Input: flags (bits 0-1 the stream form: HD, DD, high accuracy, DD again; bits 4-7 how often
// the pattern repeats, 1 to 16, as a disk repeats its track), the size of the caller's
// revolution array (0: the full 27776 records, else that many times 64), then the pattern.
//
// Holds: a byte gives at most four samples, each of a code 0 to 3 and a time the form allows,
// the index with the first sample only (HD: with any field of value 3); nothing after a
// rejected high-accuracy start byte; a revolution is extracted exactly when canExtract() said
// so, fits the caller's array, times every bit it stores and zeroes the timings past its last
// bit; the time held never grows through an extraction.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "FuzzCheck.h"
#include "transfer/FluxStreamDecoder.h"
#include "transfer/RotationExtractor.h"

using namespace Tarvelin;

namespace {

using MFMSample = RotationExtractor::MFMSample;

constexpr FluxStreamKind Kinds[] = {FluxStreamKind::HighDensity, FluxStreamKind::DoubleDensity,
                                    FluxStreamKind::HighAccuracy, FluxStreamKind::DoubleDensity};

FUZZ_ORACLE void checkSamples(FluxStreamKind kind, std::span<const StreamSample> samples) {
    FUZZ_CHECK(samples.size() <= MaxSamplesPerStreamByte);
    for (size_t i = 0; i < samples.size(); ++i) {
        const FluxSample s = samples[i].sample;
        FUZZ_CHECK(s.code <= 3);
        if (kind == FluxStreamKind::HighDensity) {
            FUZZ_CHECK(s.code <= 2 && s.time == 4000 + 2000 * s.code);
            if (samples[i].isIndex) FUZZ_CHECK(s.code == 0);
        } else {
            FUZZ_CHECK(s.time >= 3000 + 2000 * s.code && s.time <= 3000 + 2000 * s.code + 1999);
            if (i > 0) FUZZ_CHECK(!samples[i].isIndex);
        }
    }
}

FUZZ_ORACLE void checkRevolution(std::span<const MFMSample> revolution, size_t bitCount) {
    FUZZ_CHECK(bitCount <= std::min(revolution.size(), RotationExtractor::RevolutionRecords) * 8);
    for (size_t bit = 0; bit < bitCount; ++bit) FUZZ_CHECK(revolution[bit / 8].bitTimings[bit % 8] != 0);
    if (bitCount % 8 != 0)
        for (size_t slot = bitCount % 8; slot < 8; ++slot) FUZZ_CHECK(revolution[bitCount / 8].bitTimings[slot] == 0);
}

// One read of the track side; returns the signature the side has afterwards.
RotationSignature readSide(FluxStreamKind kind, std::span<const uint8_t> pattern, unsigned repeats,
                           std::span<MFMSample> revolution, const RotationSignature& signature) {
    auto extractor = std::make_unique<RotationExtractor>();
    const bool highDensity = kind == FluxStreamKind::HighDensity;
    extractor->startTrack(highDensity, signature);
    FluxStreamDecoder decoder(kind);
    bool stopped = false;
    auto onByte = [&](std::span<const StreamSample> samples) {
        checkSamples(kind, samples);
        if (decoder.startRejected()) FUZZ_CHECK(samples.empty());
        for (const StreamSample& s : samples) extractor->submitSample(s.sample, s.isIndex);
        const bool ready = extractor->canExtract();
        const uint64_t heldBefore = extractor->timeHeld();
        size_t bitCount = 0;
        FUZZ_CHECK(extractor->extractRevolution(revolution, bitCount) == ready);
        if (ready) {
            checkRevolution(revolution, bitCount);
            FUZZ_CHECK(!extractor->canExtract());
            FUZZ_CHECK(extractor->timeHeld() <= heldBefore);
            FUZZ_CHECK(extractor->signature().set);
        }
        // The capture stops the stream here.
        stopped = decoder.startRejected() || extractor->revolutionOverdue();
        return !stopped;
    };
    for (unsigned r = 0; r < repeats && !stopped; ++r) decoder.decode(pattern, onByte);
    return extractor->signature();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const FluxStreamKind kind = Kinds[data[0] & 3];
    const unsigned repeats = (data[0] >> 4) + 1u;
    const size_t records = data[1] == 0 ? RotationExtractor::RevolutionRecords : size_t(data[1]) * 64;
    const std::span<const uint8_t> pattern(data + 2, size - 2);

    // Exactly the caller's size, so that a record past its end is caught.
    std::vector<MFMSample> revolution(records);
    const RotationSignature learnt = readSide(kind, pattern, repeats, revolution, RotationSignature{});
    readSide(kind, pattern, repeats, revolution, learnt);
    return 0;
}
