// The reading loop's work on stream bytes, without a board: when a capture asks for the stream
// to stop, what it hands to the callback, and what it leaves in the side's signature.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "transfer/FluxCapture.h"

namespace Tarvelin {
namespace {

using MFMSample = RotationExtractor::MFMSample;

struct Capture {
    RotationExtractor extractor;
    std::vector<MFMSample> revolution = std::vector<MFMSample>(RotationExtractor::RevolutionRecords);
    RotationSignature signature;
    std::vector<size_t> bitCounts;
    size_t wanted = 3;
    RevolutionCallback onRevolution = [this](std::span<const MFMSample>, size_t bits) {
        bitCounts.push_back(bits);
        return bitCounts.size() < wanted;
    };

    // Feeds bytes until the capture asks for a stop; returns the 1-based number of the byte
    // that asked, or 0 when none did.
    size_t feed(FluxStreamCapture& capture, const std::vector<uint8_t>& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i)
            if (!capture.takeByte(bytes[i])) return i + 1;
        return 0;
    }
};

// Without index pulses no revolution can be cut; the stream is given up on the first byte
// that brings the time held past 600 ms (DD) or 1.2 s (HD), and not on the byte before.
struct OverdueCase {
    std::string name;
    FluxStreamKind kind;
    std::vector<uint8_t> lead;    // bytes before the repeated ones
    std::vector<uint8_t> repeat;  // repeated for the rest of the stream
    size_t stopsAt;               // the byte (from 1) that ends it
};

class NoRevolution : public ::testing::TestWithParam<OverdueCase> {};

TEST_P(NoRevolution, StopsTheStreamOnceTheTimeHeldIsPastTheLimit) {
    const OverdueCase& c = GetParam();
    std::vector<uint8_t> bytes = c.lead;
    while (bytes.size() < c.stopsAt + 10) bytes.insert(bytes.end(), c.repeat.begin(), c.repeat.end());
    Capture x;
    FluxStreamCapture capture(c.kind, x.extractor, x.revolution, x.signature, x.onRevolution);
    EXPECT_EQ(x.feed(capture, bytes), c.stopsAt);
    EXPECT_TRUE(capture.failed());
    EXPECT_EQ(capture.revolutions(), 0);
    EXPECT_TRUE(x.bitCounts.empty());
}

using K = FluxStreamKind;
INSTANTIATE_TEST_SUITE_P(
    Limits, NoRevolution,
    ::testing::Values(
        // Two 9000 ns samples a byte: 33333 bytes are 599,994,000 ns, one more is past.
        OverdueCase{"DdNoTransitions", K::DoubleDensity, {}, {0x00}, 33334},
        // 2 x 10750 ns: 27907 bytes are 600,000,500 ns.
        OverdueCase{"DdLongestFraction", K::DoubleDensity, {}, {0x07}, 27907},
        // Four 4000 ns samples a byte: 75000 bytes are exactly 1.2 s, which is not past.
        OverdueCase{"HdShortest", K::HighDensity, {}, {0x00}, 75001},
        // Start byte, then pairs of four 9000 + 1984 ns samples: the 13657th pair is past,
        // and only its second byte carries the samples.
        OverdueCase{"HighAccuracy", K::HighAccuracy, {0xC3}, {0x00, 0x7F}, 1 + 2 * 13657}),
    [](const auto& info) { return info.param.name; });

TEST(FluxStreamCapture, HighAccuracyStreamMustBeginWithItsStartByte) {
    struct Case {
        uint8_t first;
        bool accepted;
    };
    for (const Case c : {Case{0xC3, true}, Case{0xC2, false}, Case{0x00, false}, Case{0x43, false}}) {
        SCOPED_TRACE(int(c.first));
        Capture x;
        FluxStreamCapture capture(K::HighAccuracy, x.extractor, x.revolution, x.signature, x.onRevolution);
        EXPECT_EQ(capture.takeByte(c.first), c.accepted);
        EXPECT_EQ(capture.failed(), !c.accepted);
        // The pair that follows is decoded only after a good start.
        capture.takeByte(0x55);
        capture.takeByte(0x7F);
        EXPECT_EQ(x.extractor.timeHeld(), c.accepted ? 4u * (3000 + 1984) : 0u);
    }
    // The plain forms have no start byte.
    Capture x;
    FluxStreamCapture capture(K::DoubleDensity, x.extractor, x.revolution, x.signature, x.onRevolution);
    EXPECT_TRUE(capture.takeByte(0x00));
    EXPECT_FALSE(capture.failed());
}

// A double-density disk of `period` samples a turn, streamed from sample 0 with an index pulse
// on the samples given (each the first of its byte).
std::vector<uint8_t> ddStream(const std::vector<uint8_t>& codes, size_t count, const std::set<size_t>& pulses) {
    auto field = [](uint8_t code) { return code == 3 ? 0u : code + 1u; };
    std::vector<uint8_t> bytes;
    for (size_t n = 0; n < count; n += 2)
        bytes.push_back(uint8_t((pulses.count(n) ? 0x80 : 0) | field(codes[n % codes.size()]) << 5 |
                                field(codes[(n + 1) % codes.size()]) << 3 | 3));
    return bytes;
}

TEST(FluxStreamCapture, HandsOnEveryRevolutionUntilTheCallbackHasEnough) {
    constexpr size_t Period = 20000, FirstIndex = 9000;
    std::vector<uint8_t> codes(Period);
    std::mt19937 random(5);
    for (uint8_t& c : codes) c = uint8_t(random() % 20 < 10 ? 0 : random() % 4);
    size_t cellsPerTurn = 0;
    for (uint8_t c : codes) cellsPerTurn += c + 2u;
    std::set<size_t> pulses;
    for (size_t k = 0; k < 6; ++k) pulses.insert(FirstIndex + k * Period);
    const std::vector<uint8_t> bytes = ddStream(codes, FirstIndex + 6 * Period, pulses);

    // A revolution is ready 6144 samples past the pulse that ends it; the third one is the
    // last wanted, and the byte that brought it asks for the stop.
    for (size_t wanted : {1u, 3u}) {
        SCOPED_TRACE(wanted);
        Capture x;
        x.wanted = wanted;
        FluxStreamCapture capture(K::DoubleDensity, x.extractor, x.revolution, x.signature, x.onRevolution);
        EXPECT_EQ(x.feed(capture, bytes), (FirstIndex + wanted * Period + RotationExtractor::PreIndexCapacity) / 2 + 1);
        EXPECT_FALSE(capture.failed());
        EXPECT_EQ(capture.revolutions(), int(wanted));
        EXPECT_EQ(x.bitCounts, std::vector<size_t>(wanted, cellsPerTurn));
        // The side's reference is the start of its first revolution: the codes from the pulse on.
        ASSERT_TRUE(x.signature.set);
        for (size_t j = 0; j < RotationSignature::Length; ++j)
            ASSERT_EQ(x.signature.codes[j], codes[(FirstIndex + j) % Period]) << j;
    }

    // An empty callback takes the first revolution and wants no more.
    Capture x;
    const RevolutionCallback none;
    FluxStreamCapture capture(K::DoubleDensity, x.extractor, x.revolution, x.signature, none);
    EXPECT_EQ(x.feed(capture, bytes), (FirstIndex + Period + RotationExtractor::PreIndexCapacity) / 2 + 1);
    EXPECT_EQ(capture.revolutions(), 1);
}

TEST(FluxStreamCapture, SignatureOfTheSideAlignsALaterStream) {
    // The second stream of a side starts elsewhere on the disk and has its pulses a few
    // samples late; its revolution still begins on the first stream's reference.
    constexpr size_t Period = 20000;
    std::vector<uint8_t> codes(Period);
    std::mt19937 random(8);
    for (uint8_t& c : codes) c = uint8_t(random() % 3);

    Capture x;
    x.wanted = 1;
    {
        FluxStreamCapture first(K::DoubleDensity, x.extractor, x.revolution, x.signature, x.onRevolution);
        x.feed(first, ddStream(codes, 8000 + 2 * Period, {8000, 8000 + Period}));
    }
    const RotationSignature reference = x.signature;

    // Sample n of this stream is sample n - 1000 of the disk: the reference (disk sample 8000)
    // comes at 9000, while the pulses come at 9010 and 9010 + Period.
    std::vector<uint8_t> shifted(codes.end() - 1000, codes.end());
    shifted.insert(shifted.end(), codes.begin(), codes.end() - 1000);
    FluxStreamCapture second(K::DoubleDensity, x.extractor, x.revolution, x.signature, x.onRevolution);
    x.feed(second, ddStream(shifted, 9010 + 2 * Period, {9010, 9010 + Period}));
    ASSERT_EQ(x.bitCounts.size(), 2u);
    EXPECT_EQ(x.bitCounts[1], x.bitCounts[0]);
    // The revolution starts on the reference's first sample: its first bits are that sample's.
    const uint8_t firstCode = codes[8000];
    const unsigned cells = firstCode + 2u;
    for (unsigned k = 0; k < cells; ++k) {
        const bool bit = (x.revolution[k / 8].mfmData >> (7 - k % 8)) & 1;
        EXPECT_EQ(bit, k + 1 == cells && firstCode != 3) << k;
    }
    EXPECT_TRUE(std::equal(reference.codes.begin(), reference.codes.end(), x.signature.codes.begin()));
}

}  // namespace
}  // namespace Tarvelin
