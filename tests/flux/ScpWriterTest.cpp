// The SCP writer: revolutions to flux values, and the file's bytes against the layout.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "ScpTestFiles.h"
#include "imaging/RevolutionToScp.h"

namespace Tarvelin {
namespace {

using namespace test;
using MFMSample = RotationExtractor::MFMSample;

// Builds the input of revolutionToScp one bit at a time, each bit with its own time in
// nanoseconds. `bits` is passed along with the records because the data may end inside the last
// one.
struct BitBuilder {
    std::vector<MFMSample> records;
    size_t bits = 0;
    // Bits fill a record from the most significant end and bitTimings runs in step: the tenth bit
    // (bits == 9) goes to mask 0x40 and timing slot 1 of the second record. Slots not reached keep
    // what MFMSample{} gives them.
    void bit(bool one, uint16_t ns) {
        if (bits % 8 == 0) records.push_back(MFMSample{});
        MFMSample& r = records.back();
        r.mfmData = uint8_t(r.mfmData | unsigned(one) << (7 - bits % 8));
        r.bitTimings[bits % 8] = ns;
        ++bits;
    }
    // The closing 1 is itself one of the cells, so interval(2, 2000) adds the bits 01 and lasts
    // 4000 ns.
    BitBuilder& interval(int cells, uint16_t cellNs) {
        for (int c = 1; c < cells; ++c) bit(false, cellNs);
        bit(true, cellNs);
        return *this;
    }
    // Leaves the time open: an interval() added afterwards would grow by these cells.
    BitBuilder& zeros(int cells, uint16_t cellNs) {
        for (int c = 0; c < cells; ++c) bit(false, cellNs);
        return *this;
    }
};

struct ConversionCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    std::string name;
    BitBuilder bits;
    bool hd;
    std::vector<uint16_t> values;
    uint32_t duration;
};

class RevolutionConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(RevolutionConversion, GivesTheFluxValues) {
    const ConversionCase& c = GetParam();
    ScpRevolution out;
    out.values = {1, 2, 3};  // whatever the last track left
    revolutionToScp(c.bits.records, c.bits.bits, c.hd, out);
    EXPECT_EQ(out.values, c.values);
    EXPECT_EQ(out.duration, c.duration);
    // Ties the two results together, with a 0 standing for 65536 ticks: LongInterval gives 160 +
    // 65536 + 4464 = 70160.
    EXPECT_EQ(out.duration, std::accumulate(out.values.begin(), out.values.end(), 0u,
                                            [](uint32_t sum, uint16_t v) { return sum + (v ? v : 65536u); }));
}

// A tick is 25 ns, so 2 x 2000 ns is 160 ticks. For high density the halving drops its rest per
// bit, before the sum: 2001 becomes 1000, and two of those make 80 ticks. In ExactCarry, 32 x
// 51200 ns is 65536 ticks; after the marker nothing would remain, and a second 0 would read as
// another marker, hence the 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, RevolutionConversion,
    ::testing::Values(
        // 2, 3, 4 cells of 2 us: 160, 240, 320 ticks; a sub-tick rest is dropped (4010 -> 160).
        ConversionCase{"DdCells",
                       BitBuilder().interval(2, 2000).interval(3, 2000).interval(4, 2000).interval(2, 2005),
                       false,
                       {160, 240, 320, 160},
                       880},
        // High density: every bit time is halved first (2001 -> 1000).
        ConversionCase{"HdHalves", BitBuilder().interval(2, 2001).interval(3, 2000), true, {80, 120}, 200},
        // 28 x 62500 ns = 70000 ticks: a 0 marker and 4464, both counted.
        ConversionCase{
            "LongInterval", BitBuilder().interval(2, 2000).interval(28, 62500), false, {160, 0, 4464}, 70160},
        // Exactly 65536 and 131072 ticks cannot be written as such: one tick more.
        ConversionCase{"ExactCarry", BitBuilder().interval(32, 51200), false, {0, 1}, 65537},
        ConversionCase{"ExactDoubleCarry", BitBuilder().interval(64, 51200), false, {0, 0, 1}, 131073},
        // Time after the last 1 is not written.
        ConversionCase{"TrailingZeros", BitBuilder().interval(2, 2000).zeros(9, 2000), false, {160}, 160}),
    [](const auto& info) { return info.param.name; });

TEST(RevolutionConversion, ReadsNoFurtherThanTheRecordsGiven) {
    BitBuilder b;
    b.interval(2, 2000).interval(2, 2000);
    ScpRevolution out;
    // The bit count claims four bits but there are no records, so the record count must win.
    revolutionToScp(std::span(b.records).first(0), 4, false, out);
    EXPECT_TRUE(out.values.empty());
    // One record holds eight bits, whatever the 1000 says. Its last four bits are zeros and add no
    // value. `out` is reused, so the result must also replace the earlier one.
    revolutionToScp(b.records, 1000, false, out);
    EXPECT_EQ(out.values, (std::vector<uint16_t>{160, 160}));
}

TEST(ScpHeaderBytes, AsTheCaptureWritesThem) {
    struct Case {
        int cylinders;
        bool hd;
        std::array<uint8_t, 12> bytes;
    };
    // Byte 7 is the last track, 2 x cylinders - 1: 159 (0x9F) for 80 and 163 (0xA3) for 82. High
    // density adds 0x08 to the flags in byte 8.
    for (const Case& c : {Case{80, false, {0x53, 0x43, 0x50, 0, 4, 3, 0, 0x9F, 0x83, 0, 0, 0}},
                          Case{80, true, {0x53, 0x43, 0x50, 0, 4, 3, 0, 0x9F, 0x8B, 0, 0, 0}},
                          Case{82, false, {0x53, 0x43, 0x50, 0, 4, 3, 0, 0xA3, 0x83, 0, 0, 0}}}) {
        const auto header = scpHeader(c.cylinders, c.hd, 0x12345678);
        EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), header.begin())) << c.cylinders << " " << c.hd;
        EXPECT_EQ(scpLoad32(header.data() + 12), 0x12345678u);
    }
}

// Three revolutions per track, with zero markers so the data offsets must count them.
std::vector<ScpRevolution> syntheticTrack(int track) {
    std::vector<ScpRevolution> revolutions(3);
    for (int r = 0; r < 3; ++r) {
        ScpRevolution& rev = revolutions[size_t(r)];
        // The first value differs for each track and the last for each revolution, so a block or
        // revolution in the wrong place shows up.
        rev.values = {uint16_t(160 + track), 240, 0, 4464, uint16_t(320 + r)};
        // Makes the lengths differ too: track 0 has 5, 12 and 19 values. Equal lengths would hide
        // a data offset computed from the wrong revolution.
        rev.values.insert(rev.values.end(), size_t(r * 7 + track % 5), 200);
        for (uint16_t v : rev.values) rev.duration += v ? v : 65536;
    }
    return revolutions;
}

// Covers the track table as well as the blocks, and wraps at 32 bits like the field it is compared
// with.
uint32_t sumFrom16(const Bytes& b) {
    uint32_t sum = 0;
    for (size_t i = ScpHeaderBytes; i < b.size(); ++i) sum += b[i];
    return sum;
}

TEST(ScpImage, LayoutOfAnEightyCylinderCapture) {
    MemorySink sink;
    ScpImageWriter writer(sink, 80, false);
    ASSERT_TRUE(writer.begin());
    // 16 header bytes and 168 table entries of 4 bytes: begin() writes the whole table before any
    // track exists.
    ASSERT_EQ(sink.bytes.size(), 688u);
    EXPECT_EQ(scpLoad32(sink.bytes.data() + 12), 0u);

    for (int t = 0; t < 160; ++t) ASSERT_TRUE(writer.writeTrack(t, syntheticTrack(t)));
    // Until the end the header's checksum stays 0.
    EXPECT_EQ(scpLoad32(sink.bytes.data() + 12), 0u);
    ASSERT_TRUE(writer.finish());
    const Bytes& b = sink.bytes;
    EXPECT_EQ(b.size(), writer.fileSize());

    const Bytes expectedHeader = {0x53, 0x43, 0x50, 0x00, 0x04, 0x03, 0x00, 0x9F, 0x83, 0x00, 0x00, 0x00};
    EXPECT_TRUE(std::equal(expectedHeader.begin(), expectedHeader.end(), b.begin()));
    EXPECT_EQ(scpLoad32(b.data() + 12), sumFrom16(b)) << "the sum of every byte after the header";

    // Starting from 0 and asking for strictly greater also proves that no entry of a written track
    // is empty.
    size_t previous = 0;
    for (size_t t = 0; t < ScpTrackEntries; ++t) {
        const uint32_t entry = scpLoad32(b.data() + 16 + 4 * t);
        if (t >= 160) {
            EXPECT_EQ(entry, 0u) << t;
            continue;
        }
        EXPECT_GT(entry, previous) << "blocks in capture order";
        previous = entry;
        const uint8_t* block = b.data() + entry;
        ASSERT_EQ(std::string(block, block + 3), "TRK");
        EXPECT_EQ(block[3], t);
        const auto revolutions = syntheticTrack(int(t));
        // Data offsets count from the "TRK" mark: 4 bytes of block header and three 12-byte
        // entries make 40. For track 0 the next ones are 40 + 2 x 5 = 50 and 50 + 2 x 12 = 74.
        uint32_t dataOffset = 40;
        for (size_t r = 0; r < 3; ++r) {
            const uint8_t* e = block + 4 + 12 * r;
            EXPECT_EQ(scpLoad32(e), revolutions[r].duration);
            EXPECT_EQ(scpLoad32(e + 4), revolutions[r].values.size()) << "zero markers are counted";
            EXPECT_EQ(scpLoad32(e + 8), dataOffset);
            // Flux values have their high byte first, unlike the 32-bit fields, whose low byte
            // comes first.
            for (size_t k = 0; k < revolutions[r].values.size(); ++k)
                ASSERT_EQ(block[dataOffset + 2 * k] << 8 | block[dataOffset + 2 * k + 1], revolutions[r].values[k]);
            dataOffset += uint32_t(2 * revolutions[r].values.size());
        }
    }
    EXPECT_EQ(scpLoad32(b.data() + 16), 688u) << "the first block follows the table";
    EXPECT_EQ(b[688 + 4 + 8], 40) << "first data offset";
    // 160 + 0 = A0 00 big-endian at the first data offset.
    EXPECT_EQ(b[688 + 40], 0x00);
    EXPECT_EQ(b[688 + 41], 0xA0);
}

TEST(ScpImage, AnUnfinishedCaptureListsOnlyTheTracksWritten) {
    MemorySink sink;
    ScpImageWriter writer(sink, 80, true);
    ASSERT_TRUE(writer.begin());
    ASSERT_TRUE(writer.writeTrack(0, syntheticTrack(0)));
    ASSERT_TRUE(writer.writeTrack(1, syntheticTrack(1)));
    EXPECT_EQ(sink.bytes[8], 0x8B);
    EXPECT_EQ(scpLoad32(sink.bytes.data() + 12), 0u);
    EXPECT_NE(scpLoad32(sink.bytes.data() + 16), 0u);
    EXPECT_NE(scpLoad32(sink.bytes.data() + 20), 0u);
    for (size_t t = 2; t < ScpTrackEntries; ++t) EXPECT_EQ(scpLoad32(sink.bytes.data() + 16 + 4 * t), 0u);
    // The writer keeps its sum up to date, table entries included, although the header still shows
    // 0.
    EXPECT_EQ(writer.checksum(), sumFrom16(sink.bytes));
}

TEST(ScpImage, RefusesWhatItCannotWrite) {
    MemorySink sink;
    ScpImageWriter writer(sink, 80, false);
    ASSERT_TRUE(writer.begin());
    auto track = syntheticTrack(3);
    // Tracks run from 0 to 167, one for each table entry.
    EXPECT_FALSE(writer.writeTrack(168, track));
    EXPECT_FALSE(writer.writeTrack(-1, track));
    EXPECT_FALSE(writer.writeTrack(3, std::span(track).first(2))) << "three revolutions per block";
    // A fourth revolution gathered before the stream stopped is not written.
    track.push_back(track[0]);
    ASSERT_TRUE(writer.writeTrack(3, track));
    // Entry 3 points right behind the table, so the refused calls above used up no space in the
    // file.
    EXPECT_EQ(scpLoad32(sink.bytes.data() + 16 + 12), 688u);
    // Track 3 has 8 and 15 values in its first two revolutions, so the third starts at 40 + 2 x 23
    // = 86. A fourth entry would have moved the data to 52. The offset fits in one byte, so
    // comparing the low byte is enough.
    EXPECT_EQ(sink.bytes[688 + 4 + 2 * 12 + 8], 40 + 2 * (track[0].values.size() + track[1].values.size()));
    // From here each write to the sink is refused, and both calls have to pass that on.
    sink.fail = true;
    EXPECT_FALSE(writer.writeTrack(4, track));
    EXPECT_FALSE(writer.finish());
}

}  // namespace
}  // namespace Tarvelin
