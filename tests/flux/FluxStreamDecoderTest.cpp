// The three stream forms against bytes worked out from their layouts, and batch splitting.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "transfer/FluxStreamDecoder.h"

namespace Tarvelin {
namespace {

// Flat copy of one decoded sample. The defaulted comparison lets two whole vectors be compared at
// once, so a missing, extra or reordered sample fails as surely as a wrong time.
struct Expected {
    uint16_t time;
    uint8_t code;
    bool index;
    bool operator==(const Expected&) const = default;
};

// Decodes the bytes as one fresh stream in a single batch. The callback always returns true, so
// decoding is never cut short; samples are copied out inside the callback rather than keeping the
// span.
std::vector<Expected> decodeAll(FluxStreamKind kind, const std::vector<uint8_t>& bytes) {
    FluxStreamDecoder decoder(kind);
    std::vector<Expected> out;
    decoder.decode(bytes, [&](std::span<const StreamSample> samples) {
        for (const StreamSample& s : samples) out.push_back({s.sample.time, s.sample.code, s.isIndex});
        return true;
    });
    return out;
}

struct DecodeCase {
    std::string name;
    FluxStreamKind kind;
    std::vector<uint8_t> bytes;
    std::vector<Expected> samples;
};

class StreamBytes : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(StreamBytes, GiveTheTabledSamples) {
    const DecodeCase& c = GetParam();
    EXPECT_EQ(decodeAll(c.kind, c.bytes), c.samples);
}

using K = FluxStreamKind;
// In the double-density rows a time is 3000 + 2000 x code + 250 x fraction: 0x5A gives 3000 + 2000
// + 500 = 5500 and 3000 + 4000 + 500 = 7500. High accuracy swaps the last term for g x 2000 / 128,
// shared by the four samples of a pair, and its index flag goes on the first of them. High density
// has no fraction, only 4000 + 2000 x code.
INSTANTIATE_TEST_SUITE_P(
    Layouts, StreamBytes,
    ::testing::Values(
        // 1 01 01 001: index, A = 1, B = 1, fraction 1.
        DecodeCase{"DdIndexPair", K::DoubleDensity, {0xA9}, {{3250, 0, true}, {3250, 0, false}}},
        // Field 0 is five cells without a transition; the fraction goes with both.
        DecodeCase{"DdNoTransition", K::DoubleDensity, {0x00, 0x07}, {{9000, 3, false}, {9000, 3, false},
                                                                       {10750, 3, false}, {10750, 3, false}}},
        // 0 10 11 010: A = 2 (code 1), B = 3 (code 2), fraction 2.
        DecodeCase{"DdCodesOneAndTwo", K::DoubleDensity, {0x5A}, {{5500, 1, false}, {7500, 2, false}}},
        DecodeCase{"HdIndexFirst", K::HighDensity, {0xC0},
                   {{4000, 0, true}, {4000, 0, false}, {4000, 0, false}, {4000, 0, false}}},
        // 00 01 10 11: bits 7-6 first; 3 is the index pulse with a code 0.
        DecodeCase{"HdFieldOrder", K::HighDensity, {0x1B},
                   {{4000, 0, false}, {6000, 1, false}, {8000, 2, false}, {4000, 0, true}}},
        // Start byte, then 00 01 10 11 and index + g = 64: 64 x 2000 / 128 = 1000.
        DecodeCase{"HighAccuracyPair", K::HighAccuracy, {0xC3, 0x1B, 0xC0},
                   {{10000, 3, true}, {4000, 0, false}, {6000, 1, false}, {8000, 2, false}}},
        // g = 127: 127 x 2000 / 128 = 1984 (integer), no index.
        DecodeCase{"HighAccuracyLargestFraction", K::HighAccuracy, {0xC3, 0x55, 0x7F},
                   {{4984, 0, false}, {4984, 0, false}, {4984, 0, false}, {4984, 0, false}}},
        // An unpaired last byte gives nothing yet.
        DecodeCase{"HighAccuracyHalfPair", K::HighAccuracy, {0xC3, 0x55, 0x00, 0xAA}, {{3000, 0, false},
                   {3000, 0, false}, {3000, 0, false}, {3000, 0, false}}},
        DecodeCase{"HighAccuracyBadStart", K::HighAccuracy, {0xC2, 0x55, 0x00, 0x55, 0x00}, {}}),
    [](const auto& info) { return info.param.name; });

// A rejected start byte, an accepted one and the first half of a pair all return 0 samples, so the
// count alone can't tell them apart; startRejected() does.
TEST(StreamDecoder, ReportsBadStartOnlyInHighAccuracy) {
    std::array<StreamSample, MaxSamplesPerStreamByte> out;
    FluxStreamDecoder accurate(FluxStreamKind::HighAccuracy);
    EXPECT_EQ(accurate.decodeByte(0x00, out), 0u);
    EXPECT_TRUE(accurate.startRejected());

    FluxStreamDecoder good(FluxStreamKind::HighAccuracy);
    EXPECT_EQ(good.decodeByte(HighAccuracyStartByte, out), 0u);
    EXPECT_EQ(good.decodeByte(0x55, out), 0u);
    EXPECT_EQ(good.decodeByte(0x00, out), 4u);
    EXPECT_FALSE(good.startRejected());

    // A new stream wants the start byte again.
    good.reset(FluxStreamKind::HighAccuracy);
    EXPECT_EQ(good.decodeByte(0x55, out), 0u);
    // The 0 above would also come from a decoder still expecting pairs, so this check is what
    // proves that reset() went back to waiting for the start byte.
    EXPECT_TRUE(good.startRejected());
}

TEST(StreamDecoder, BatchesOfAnySizeGiveTheSameSamples) {
    std::mt19937 random(7);
    std::vector<uint8_t> bytes(5000);
    for (uint8_t& b : bytes) b = uint8_t(random());
    // Any other first byte would make the high-accuracy decoder drop the stream, and the test
    // would compare two empty lists. For the other two kinds it is ordinary data.
    bytes[0] = HighAccuracyStartByte;
    for (FluxStreamKind kind : {K::HighDensity, K::DoubleDensity, K::HighAccuracy}) {
        const std::vector<Expected> whole = decodeAll(kind, bytes);
        FluxStreamDecoder decoder(kind);
        std::vector<Expected> pieces;
        size_t calls = 0;
        for (size_t at = 0; at < bytes.size();) {
            // Batches of 1 to 7 bytes, the last cut to what remains. Odd lengths split
            // high-accuracy pairs, so the decoder must keep the first half between calls.
            const size_t length = std::min<size_t>(1 + random() % 7, bytes.size() - at);
            const std::span<const uint8_t> batch(bytes.data() + at, length);
            // The callback also runs for bytes that complete no sample, such as the high-accuracy
            // start byte, so it must cope with an empty span.
            const size_t taken = decoder.decode(batch, [&](std::span<const StreamSample> s) {
                ++calls;
                for (const StreamSample& x : s) pieces.push_back({x.sample.time, x.sample.code, x.isIndex});
                return true;
            });
            EXPECT_EQ(taken, length);
            at += length;
        }
        EXPECT_EQ(pieces, whole);
        EXPECT_EQ(calls, bytes.size()) << "the reader checks for a revolution once per byte";
    }
}

TEST(StreamDecoder, StopsWhereTheReaderStops) {
    FluxStreamDecoder decoder(FluxStreamKind::DoubleDensity);
    const std::vector<uint8_t> bytes = {0x29, 0x29, 0xA9, 'X', 'Y', 'Z'};
    size_t seen = 0;
    const size_t taken = decoder.decode(bytes, [&](std::span<const StreamSample> s) {
        seen += s.size();
        // Reading s[0] relies on double density giving two samples for every byte. 0x29 and 0xA9
        // differ only in the top bit, the index, so the third byte stops the stream.
        return !s[0].isIndex;  // e.g. the revolution completed and the stream was stopped
    });
    // The byte whose callback returned false counts as taken, and both its samples were delivered:
    // 3 bytes, 6 samples.
    EXPECT_EQ(taken, 3u);  // the rest is for the end-marker search
    EXPECT_EQ(seen, 6u);
}

}  // namespace
}  // namespace Tarvelin
