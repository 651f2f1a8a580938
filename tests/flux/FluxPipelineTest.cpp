// The pure pieces in the order a capture and a later write use them: stream bytes, samples,
// revolutions, SCP values, the file, intervals read back, and the flux write's bytes.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "ScpTestFiles.h"
#include "codec/FluxWriteEncoder.h"
#include "imaging/RevolutionToScp.h"

namespace Tarvelin {
namespace {

using namespace test;

constexpr size_t Period = 37000;  // samples per revolution: about 200 ms of double-density data
constexpr size_t FirstIndex = 8000;

struct Stream {
    std::vector<uint8_t> bytes;
    std::vector<FluxSample> samples;  // what each byte stands for, two per byte
};

// Double-density stream bytes of a disk, written from the byte layout: index, fields A and B
// (code + 1, or 0 for code 3), a fraction shared by both samples.
Stream ddStream(const std::vector<uint8_t>& codes, size_t count, const std::set<size_t>& indexAt, uint32_t seed) {
    Stream s;
    std::mt19937 random(seed);
    auto field = [](uint8_t code) { return code == 3 ? 0u : code + 1u; };
    for (size_t n = 0; n < count; n += 2) {
        const uint8_t a = codes[n % codes.size()], b = codes[(n + 1) % codes.size()];
        const unsigned fraction = random() % 8;
        s.bytes.push_back(uint8_t((indexAt.count(n) ? 0x80 : 0) | field(a) << 5 | field(b) << 3 | fraction));
        s.samples.push_back({uint16_t(3000 + 2000 * a + 250 * fraction), a});
        s.samples.push_back({uint16_t(3000 + 2000 * b + 250 * fraction), b});
    }
    return s;
}

// What a revolution of samples [from, to) becomes on the way through the file: each sample's
// bits carry time / cells each, code 3 runs on into the next interval, 25 ns ticks.
std::vector<uint32_t> expectedIntervals(const std::vector<FluxSample>& samples, size_t from, size_t to) {
    std::vector<uint32_t> out;
    uint32_t running = 0;
    for (size_t n = from; n < to; ++n) {
        const unsigned cells = samples[n].code + 2u;
        running += samples[n].time / cells * cells;
        if (samples[n].code == 3) continue;
        out.push_back(running / 25 * 25);
        running = 0;
    }
    return out;
}

TEST(FluxPipeline, StreamToScpFileToFluxWrite) {
    std::vector<uint8_t> codes(Period);
    std::mt19937 random(3);
    for (uint8_t& c : codes) {
        const unsigned r = random() % 20;
        c = uint8_t(r < 10 ? 0 : r < 16 ? 1 : r < 19 ? 2 : 3);
    }
    // Index pulses a few samples off from revolution to revolution; a fourth one never needed.
    const std::set<size_t> pulses = {FirstIndex, FirstIndex + Period + 40, FirstIndex + 2 * Period - 62,
                                     FirstIndex + 3 * Period + 4, FirstIndex + 4 * Period};
    const Stream stream = ddStream(codes, FirstIndex + 4 * Period + 8000, pulses, 4);

    RotationExtractor extractor;
    RotationSignature sideSignature;  // cleared for the new side
    extractor.startTrack(false, sideSignature);
    FluxStreamDecoder decoder(FluxStreamKind::DoubleDensity);
    std::vector<RotationExtractor::MFMSample> revolution(RotationExtractor::RevolutionRecords);
    std::vector<ScpRevolution> revolutions;
    const size_t taken = decoder.decode(stream.bytes, [&](std::span<const StreamSample> samples) {
        for (const StreamSample& s : samples) extractor.submitSample(s.sample, s.isIndex);
        if (!extractor.canExtract()) return true;
        size_t bits = 0;
        EXPECT_TRUE(extractor.extractRevolution(revolution, bits));
        revolutionToScp(std::span(revolution), bits, false, revolutions.emplace_back());
        sideSignature = extractor.signature();
        return revolutions.size() < 3;  // the capture stops the stream at the third
    });
    ASSERT_EQ(revolutions.size(), 3u);
    EXPECT_LT(taken, stream.bytes.size());
    EXPECT_TRUE(sideSignature.set);

    MemorySink sink;
    ScpImageWriter writer(sink, 80, false);
    ASSERT_TRUE(writer.begin());
    ASSERT_TRUE(writer.writeTrack(0, revolutions));
    ASSERT_TRUE(writer.finish());
    sink.bytes[7] = 0;  // a one-track image

    ScpMemorySource source(sink.bytes);
    ScpReader reader(source);
    ASSERT_EQ(reader.readHeader(), ScpReadResult::Success);
    ASSERT_EQ(reader.checkHeader(), ScpReadResult::Success);
    ASSERT_EQ(reader.readOffsetTable(), ScpReadResult::Success);
    std::vector<uint32_t> intervals;
    ASSERT_EQ(reader.readTrackIntervals(0, intervals), ScpReadResult::Success);

    // Every revolution starts where the first did, at the first index pulse, and is exactly one
    // turn of the disk; the second is the one written.
    EXPECT_EQ(intervals, expectedIntervals(stream.samples, FirstIndex + Period, FirstIndex + 2 * Period));
    for (const ScpRevolution& r : revolutions) EXPECT_EQ(r.values.size(), revolutions[0].values.size());

    FluxWriteBytes bytes;
    FluxWriteRequest request;
    request.intervals = intervals;
    request.fitToRevolution = true;
    request.rpm = 300;
    ASSERT_EQ(encodeFluxWrite(request, bytes), FluxWritePlan::Write);
    EXPECT_EQ(bytes.header, (std::array<uint8_t, 4>{0, 0, 0, 0}));
    // Values 11, 27, 43 for 4, 6, 8 us: 8 values in 5 bytes, a 30 more for each long one.
    EXPECT_GT(bytes.data.size(), intervals.size() * 5 / 8);
    EXPECT_LT(bytes.data.size(), intervals.size() * 2 * 5 / 8);
}

}  // namespace
}  // namespace Tarvelin

namespace Tarvelin {
namespace {

using namespace test;

// Every track of the independent double-density images goes to the board. The high-density
// image's 2, 3 and 4 us intervals are mostly short and fall into buckets 1 and 2 (1975 and
// 2960 ns both give bucket 1), which the histogram reads as noise: erased, not refused.
TEST(FluxPipeline, FixtureTracksAndTheFluxWrite) {
    struct Case {
        std::string file;
        FluxWritePlan plan;
    };
    for (const Case& c : {Case{"dd-random.scp", FluxWritePlan::Write}, Case{"dd-formatted.scp", FluxWritePlan::Write},
                          Case{"hd-random.scp", FluxWritePlan::Erase}}) {
        FileSource source(fixturePath(c.file));
        ScpReader reader(source);
        ASSERT_EQ(reader.readHeader(), ScpReadResult::Success);
        ASSERT_EQ(reader.readOffsetTable(), ScpReadResult::Success);
        std::vector<uint32_t> intervals;
        FluxWriteBytes bytes;
        for (int t = 0; t <= 159; ++t) {
            ASSERT_EQ(reader.readTrackIntervals(t, intervals), ScpReadResult::Success);
            FluxWriteRequest request;
            request.intervals = intervals;
            request.fitToRevolution = true;
            ASSERT_EQ(encodeFluxWrite(request, bytes), c.plan) << c.file << " track " << t;
            if (c.plan != FluxWritePlan::Write) continue;
            // About 40000 intervals of 11, 27 and 43 (two values): 8 values in 5 bytes.
            EXPECT_GT(bytes.data.size(), intervals.size() * 5 / 8) << t;
            EXPECT_LT(bytes.data.size(), intervals.size() * 10 / 8) << t;
        }
    }
}

}  // namespace
}  // namespace Tarvelin
