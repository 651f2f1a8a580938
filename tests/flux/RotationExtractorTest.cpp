// Revolutions cut from synthetic streams. Each sample's cell time tells where on the "disk" it
// came from (1000 ns + its phase), so a revolution's bits say exactly which samples it holds.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <vector>

#include "transfer/RotationExtractor.h"

namespace Tarvelin {
namespace {

using MFMSample = RotationExtractor::MFMSample;

constexpr size_t Period = 12000;  // samples per revolution of the synthetic disk
constexpr uint16_t PhaseBase = 1000;

struct Disk {
    std::vector<uint8_t> codes;
    explicit Disk(uint32_t seed, size_t length = Period) : codes(length) {
        std::mt19937 random(seed);
        for (uint8_t& c : codes) {
            const unsigned r = random() % 20;  // roughly what MFM data gives: half 2-cell intervals
            c = uint8_t(r < 10 ? 0 : r < 16 ? 1 : r < 19 ? 2 : 3);
        }
    }
    FluxSample at(size_t phase, uint8_t code) const { return {uint16_t((code + 2u) * (PhaseBase + phase)), code}; }
};

struct Seen {
    size_t phase;
    uint8_t code;
    bool operator==(const Seen&) const = default;
};

// Back from bits to samples: a run of bits with one cell time is one sample.
std::vector<Seen> samplesOf(const std::vector<MFMSample>& records, size_t bits) {
    std::vector<Seen> out;
    size_t runStart = 0;
    for (size_t i = 0; i <= bits; ++i) {
        const bool ends = i == bits || (i > runStart && records[i / 8].bitTimings[i % 8] !=
                                                            records[runStart / 8].bitTimings[runStart % 8]);
        if (!ends) continue;
        if (i > runStart)
            out.push_back(
                {size_t(records[runStart / 8].bitTimings[runStart % 8] - PhaseBase), uint8_t(i - runStart - 2)});
        runStart = i;
    }
    return out;
}

// Feeds samples as the link's reader does: a revolution is taken as soon as one is ready.
struct Capture {
    explicit Capture(RotationExtractor& x) : extractor(x) {}
    RotationExtractor& extractor;
    bool extract = true;
    std::vector<MFMSample> records = std::vector<MFMSample>(RotationExtractor::RevolutionRecords);
    std::vector<std::vector<Seen>> revolutions;
    std::vector<size_t> bitCounts;

    // 19999 ns: dropped as the stream's first 20 us, pulse included; from here on all is kept.
    void lead() {
        for (int i = 0; i < 5; ++i) extractor.submitSample({uint16_t(i < 4 ? 4000 : 3999), 0}, i == 0);
    }
    void submit(FluxSample sample, bool isIndex) {
        extractor.submitSample(sample, isIndex);
        if (!extract || !extractor.canExtract()) return;
        size_t bits = 0;
        ASSERT_TRUE(extractor.extractRevolution(records, bits));
        revolutions.push_back(samplesOf(records, bits));
        bitCounts.push_back(bits);
    }
    // Stream samples n = 0 .. count-1 of the disk from startPhase, index pulses at the given n.
    void stream(const Disk& disk, size_t startPhase, size_t count, const std::set<size_t>& indexAt, double noise = 0,
                uint32_t seed = 1) {
        std::mt19937 random(seed);
        for (size_t n = 0; n < count; ++n) {
            const size_t phase = (startPhase + n) % disk.codes.size();
            uint8_t code = disk.codes[phase];
            if (noise > 0 && std::uniform_real_distribution<>(0, 1)(random) < noise) code = uint8_t((code + 1) % 4);
            submit(disk.at(phase, code), indexAt.count(n) != 0);
        }
    }
};

void expectWholeRevolution(const std::vector<Seen>& revolution, size_t firstPhase, const Disk* disk) {
    ASSERT_EQ(revolution.size(), Period);
    for (size_t k = 0; k < Period; ++k) {
        ASSERT_EQ(revolution[k].phase, (firstPhase + k) % Period) << "sample " << k;
        if (disk) {
            ASSERT_EQ(revolution[k].code, disk->codes[revolution[k].phase]) << "sample " << k;
        }
    }
}

class Extractor : public ::testing::Test {
protected:
    std::unique_ptr<RotationExtractor> extractor = std::make_unique<RotationExtractor>();
    Capture capture = Capture(*extractor);
    void startSide(bool hd = false, RotationSignature signature = {}) {
        extractor->startTrack(hd, signature);
        capture.lead();
    }
};

TEST_F(Extractor, AlignsEveryRevolutionOfASideOnTheFirstOnesStart) {
    const Disk disk(11);
    for (double noise : {0.0, 0.01}) {
        SCOPED_TRACE(noise);
        startSide();
        capture.revolutions.clear();
        // The index pulse wanders by up to 4000 samples from revolution to revolution.
        const std::set<size_t> pulses = {
            7000, Period + 7037, 2 * Period + 6975, 3 * Period + 7300, 4 * Period + 6000, 5 * Period + 11000};
        capture.stream(disk, 0, 6 * Period + 6200, pulses, noise);
        ASSERT_EQ(capture.revolutions.size(), 5u);
        for (const auto& revolution : capture.revolutions)
            expectWholeRevolution(revolution, 7000, noise == 0 ? &disk : nullptr);
        EXPECT_TRUE(extractor->signature().set);
        EXPECT_TRUE(std::equal(extractor->signature().codes.begin(), extractor->signature().codes.end(),
                               disk.codes.begin() + 7000) ||
                    noise > 0);
    }
}

TEST_F(Extractor, KeepsTheRevolutionTimeOfTheDisksFirstRevolution) {
    const Disk disk(12);
    startSide();
    capture.stream(disk, 0, 3 * Period + 6200, {7000, Period + 7000, 2 * Period + 7000});
    ASSERT_EQ(capture.revolutions.size(), 2u);
    uint64_t expected = 0;
    for (size_t p = 0; p < Period; ++p) expected += disk.at(p, disk.codes[p]).time;
    EXPECT_EQ(extractor->revolutionTime(), expected);
    EXPECT_EQ(extractor->revolutionTime90(), expected * 9 / 10);

    startSide();  // a new track side keeps it
    EXPECT_EQ(extractor->revolutionTime(), expected);
}

// A side's signature comes back from an earlier stream (a retried read). The samples before the
// first index pulse let the start move back onto it; without them it cannot.
TEST_F(Extractor, PreIndexSamplesLetTheStartMoveBack) {
    const Disk disk(13);
    startSide();
    capture.stream(disk, 0, 2 * Period + 6200, {7000, Period + 7000});
    ASSERT_EQ(capture.revolutions.size(), 1u);
    const RotationSignature signature = extractor->signature();

    // Index 300 samples late; 7300 samples came before it, the ring kept 6144 of them.
    startSide(false, signature);
    capture.revolutions.clear();
    capture.stream(disk, 0, 2 * Period + 6200, {7300, Period + 7300});
    ASSERT_EQ(capture.revolutions.size(), 1u);
    expectWholeRevolution(capture.revolutions[0], 7000, &disk);

    // Only 500 samples before the index: the signature's place is not held, so the start
    // lands on whatever matches best ahead of the pulse (chance agreement is above the
    // 256 floor). The end still finds the signature, 300 samples before the next pulse.
    startSide(false, signature);
    capture.revolutions.clear();
    capture.stream(disk, 6800, 2 * Period + 6200, {500, Period + 500});
    ASSERT_EQ(capture.revolutions.size(), 1u);
    const auto& revolution = capture.revolutions[0];
    EXPECT_GE(revolution.front().phase, 7300u);
    EXPECT_LT(revolution.front().phase, 7300u + RotationExtractor::SearchReach);
    EXPECT_EQ(revolution.back().phase, 6999u);
}

TEST_F(Extractor, IsReadyOnceMoreThan6144SamplesFollowTheSecondIndex) {
    const Disk disk(14);
    startSide();
    capture.extract = false;
    const size_t second = Period;
    for (size_t n = 0; n <= second + RotationExtractor::PreIndexCapacity; ++n) {
        capture.submit(disk.at(n % Period, disk.codes[n % Period]), n == 0 || n == second);
        // n + 1 samples are held
        EXPECT_EQ(extractor->canExtract(), n + 1 > second + RotationExtractor::PreIndexCapacity) << n;
    }
}

TEST_F(Extractor, DropsTheFirst20MicrosecondsWithTheirIndexPulse) {
    const Disk disk(15);
    extractor->startTrack(false, {});
    // 4000 + 4000 + 4000 + 4000 ns: all below 20000 held, all dropped, the pulse with them.
    for (int i = 0; i < 4; ++i) extractor->submitSample({4000, 0}, i == 0);
    capture.stream(disk, 0, 2 * Period + 6200, {100, Period + 100});
    ASSERT_EQ(capture.revolutions.size(), 1u);
    expectWholeRevolution(capture.revolutions[0], 100, &disk);
}

TEST_F(Extractor, BitsFillEachByteFromBit7AndTheLastIsShiftedUp) {
    Disk disk(16, 6000);  // longer than the alignment reach, so the end matches only itself
    disk.codes[0] = 0, disk.codes[1] = 1, disk.codes[2] = 3, disk.codes[3] = 2;
    startSide();
    capture.extract = false;
    for (size_t n = 0; n < 12200; ++n) {
        const size_t p = n % 6000;
        capture.submit({uint16_t((disk.codes[p] + 2) * (1500 + p)), disk.codes[p]}, n == 0 || n == 6000);
    }
    size_t bits = 0;
    ASSERT_TRUE(extractor->extractRevolution(capture.records, bits));
    size_t expectedBits = 0;
    for (uint8_t c : disk.codes) expectedBits += c + 2u;
    ASSERT_EQ(bits, expectedBits);
    // Codes 0 1 3 2 give 01 001 00000 0001 ..., each cell timed 1500 + its sample's phase.
    const auto& r = capture.records;
    EXPECT_EQ(r[0].mfmData, 0x48);
    EXPECT_EQ(r[0].bitTimings, (std::array<uint16_t, 8>{1500, 1500, 1501, 1501, 1501, 1502, 1502, 1502}));
    EXPECT_EQ(r[1].mfmData >> 2, 0x01);
    EXPECT_EQ(r[1].bitTimings[0], 1502);
    EXPECT_EQ(r[1].bitTimings[2], 1503);
    const size_t tail = bits % 8;
    if (tail != 0) {
        const MFMSample& last = r[bits / 8];
        EXPECT_EQ(last.mfmData & ((1u << (8 - tail)) - 1), 0u) << "unused low bits are zero";
        EXPECT_EQ(last.bitTimings[7], 0);
        // The very last bit of the revolution ends the last sample: a one unless code 3.
        EXPECT_EQ((last.mfmData >> (8 - tail)) & 1u, disk.codes.back() == 3 ? 0u : 1u);
    }
    EXPECT_FALSE(extractor->canExtract());
}

// The alignment must compare only the samples held. Here the array holds, just past the
// samples of this stream, the signature itself, left from the stream before: a search that
// read it would move the revolution's end onto it.
TEST_F(Extractor, AlignmentIgnoresWhatLiesPastTheSamplesHeld) {
    Disk signatureSource(17, RotationSignature::Length);
    for (uint8_t& c : signatureSource.codes) c %= 3;
    RotationSignature signature;
    std::copy(signatureSource.codes.begin(), signatureSource.codes.end(), signature.codes.begin());
    signature.set = true;

    startSide();
    capture.extract = false;
    const size_t held = 40000;
    for (size_t n = 0; n < held + RotationSignature::Length; ++n) {
        const uint8_t code = n < held ? 3 : signature.codes[n - held];
        capture.submit({uint16_t((code + 2) * 2000), code}, n == 0);
    }

    startSide(false, signature);
    // Nothing here resembles the signature. A pulse at 20000 makes the stream ready; one at
    // 39900 then becomes the second index, 100 samples before the end of what is held.
    for (size_t n = 0; n < held; ++n) capture.submit({10000, 3}, n == 0 || n == 20000 || n == 39900);
    ASSERT_TRUE(extractor->canExtract());
    size_t bits = 0;
    ASSERT_TRUE(extractor->extractRevolution(capture.records, bits));
    EXPECT_EQ(bits, 39900u * 5);
}

// A caller that lets index pulses pile up can put the second index next to the end of the
// array; the forward search then runs up to 6143 samples past it. Under ASan a read past the
// array shows.
TEST_F(Extractor, AlignmentAtTheEndOfTheArrayStaysInside) {
    const Disk disk(18, 300000);
    startSide();
    capture.extract = false;
    for (size_t n = 0; n < 245000; ++n)
        capture.submit(disk.at(n % 7000, disk.codes[n]), n == 0 || n == 20000 || n == 239000 || n == 244000);
    ASSERT_TRUE(extractor->canExtract());
    size_t bits = 0;
    ASSERT_TRUE(extractor->extractRevolution(capture.records, bits));
    EXPECT_EQ(bits, RotationExtractor::RevolutionRecords * 8) << "storing stops at the array's end";
}

TEST_F(Extractor, GivesUpOnAStreamWithoutIndexPulsesByStreamTime) {
    for (bool hd : {false, true}) {
        extractor->startTrack(hd, {});
        const uint64_t limit = hd ? RotationExtractor::NoRevolutionHdNs : RotationExtractor::NoRevolutionDdNs;
        for (uint64_t t = 0; t < limit; t += 10000) {
            ASSERT_FALSE(extractor->revolutionOverdue()) << t;
            extractor->submitSample({10000, 3}, false);
        }
        EXPECT_EQ(extractor->timeHeld(), limit);
        EXPECT_FALSE(extractor->revolutionOverdue()) << "only more than the limit counts";
        extractor->submitSample({4000, 0}, false);
        EXPECT_TRUE(extractor->revolutionOverdue());
        EXPECT_FALSE(extractor->canExtract());
    }
}

}  // namespace
}  // namespace Tarvelin
