// The byte layouts the board produces and decodes, from worked examples.
#include <gtest/gtest.h>

#include "WireDecode.h"
#include "sim/AmigaTrack.h"
#include "sim/Disk.h"
#include "sim/WireCodes.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Flux = std::vector<uint32_t>;

TEST(Codes, MfmOf0xAAAsHighDensityCodesIs0x55BytesAndAZero) {
    Bytes mfm(64, 0xAA);
    Bytes codes = simtest::mfmToHdCodes(mfm);
    ASSERT_EQ(codes.size(), 65u);
    for (size_t i = 0; i + 1 < codes.size(); ++i) EXPECT_EQ(codes[i], 0x55);
    EXPECT_EQ(codes.back(), 0);
    // ... and the board reads them back as 2 us intervals, stopping at the zero.
    auto w = sim::decodeHdCodeWrite(codes.data(), codes.size());
    EXPECT_EQ(w.flux, Flux(256, 2000));
}

struct WriteCase {
    const char* name;
    char form;  // 'm' plain MFM, 'h' HD codes, 'n' nibbles, 'w' flux-write values
    Bytes data;
    Flux flux;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class WriteDecoding : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteDecoding, GivesTheIntervals) {
    const WriteCase& c = GetParam();
    sim::WrittenFlux w;
    if (c.form == 'm') w = sim::decodeMfmWrite(c.data.data(), c.data.size(), 2000);
    if (c.form == 'h') w = sim::decodeHdCodeWrite(c.data.data(), c.data.size());
    if (c.form == 'n') w = sim::decodeNibbleWrite(c.data.data(), c.data.size());
    if (c.form == 'w') {
        sim::FluxWriteDecoder d;
        for (uint8_t v : c.data) d.add(v);
        w = d.result();
    }
    EXPECT_EQ(w.flux, c.flux);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, WriteDecoding,
    testing::Values(
        // 0x44 0x89 = 0100 0100 1000 1001: transitions after 2, 4, 3, 4, 3 cells (from the write start).
        WriteCase{"mfmSync", 'm', {0x44, 0x89}, {4000, 8000, 6000, 8000, 6000}},
        // HD code bytes: bits 5-4 first, then 3-2, 1-0, 7-6; codes are cells - 1; a zero byte ends.
        WriteCase{"hdOrder", 'h', {0xE4, 0x00, 0x55}, {3000, 2000, 4000}},
        // Nibbles: the low bits carry the interval before; the first nibble is only a lag.
        WriteCase{"nibbleLag", 'n', {0x10, 0x32}, {6000, 8000, 10000}},
        WriteCase{"nibbleMarksIgnored", 'n', {0x40, 0x09}, {4000, 6000, 4000}},
        // 8000 ns goes as 30 then 17; 4000 ns as 11; 6000 ns as 27; fillers add nothing.
        WriteCase{"fluxValues", 'w', {30, 17, 11, 27, 31, 31}, {8000, 4000, 6000}},
        WriteCase{"fluxLongChain", 'w', {30, 30, 0}, {(26 + 26 + 21) * 125}}),
    [](const auto& info) { return std::string(info.param.name); });

// A chain of 30s that ends the data is time without a transition: the write gate stays open
// through it, so it counts to the write's length.
TEST(Codes, ChainsThatEndAFluxWriteTakeTheirTime) {
    sim::FluxWriteDecoder d;
    for (uint8_t v : {11, 30, 30, 31, 31}) d.add(v);
    EXPECT_EQ(d.result().flux, Flux{4000});
    EXPECT_EQ(d.result().durationNs, 4000u + 2 * 26 * 125);
}

// Turning a track moves every transition round it; one that lands on the index ends the
// revolution.
TEST(Codes, TurnedTrackMovesEveryTransitionRoundTheTrack) {
    struct Case {
        uint64_t shift;
        Flux after;
    };
    for (const Case& c : {Case{0, {10, 20, 30, 40}}, Case{15, {15, 10, 20, 30}}, Case{90, {20, 30, 40, 10}},
                          Case{200, {10, 20, 30, 40}}}) {
        sim::Track t;
        t.lengthNs = 100;
        t.flux = {10, 20, 30, 40};
        const sim::Track turned = sim::turnedTrack(t, c.shift);
        EXPECT_EQ(turned.flux, c.after) << c.shift;
        EXPECT_EQ(turned.lengthNs, 100u);
    }
}

TEST(Codes, FluxWriteGroupUnpacksTheFifthBits) {
    uint8_t values[8] = {17, 30, 5, 19, 28, 11, 16, 31};
    Bytes packed = simtest::fluxWriteData({});  // just the filler shape: first byte + a group of 31s
    EXPECT_EQ(packed, (Bytes{31, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    uint8_t g[5];
    g[0] = uint8_t(values[0] | (values[1] >> 4 & 1) << 5 | (values[2] >> 4 & 1) << 6 | (values[3] >> 4 & 1) << 7);
    g[1] = uint8_t((values[1] & 15) | (values[2] & 15) << 4);
    g[2] = uint8_t((values[3] & 15) | (values[4] & 15) << 4);
    g[3] = uint8_t(values[5] | (values[6] >> 4 & 1) << 5 | (values[7] >> 4 & 1) << 6 | (values[4] >> 4 & 1) << 7);
    g[4] = uint8_t((values[6] & 15) | (values[7] & 15) << 4);
    uint8_t out[8];
    sim::unpackFluxGroup(g, out);
    EXPECT_EQ(Bytes(out, out + 8), Bytes(values, values + 8));
}

TEST(Codes, DdStreamByte0xA9IsTwo3250nsSamplesTheFirstWithTheIndex) {
    // The board's side: two 3250 ns intervals, the first across the index.
    Bytes out;
    sim::DdStreamEncoder enc(out);
    enc.add(3250, true);
    enc.add(3250, false);
    ASSERT_EQ(out, Bytes{0xA9});
    auto s = simtest::decodeDdStream(out);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].ns, 3250u);
    EXPECT_EQ(s[0].code, 0);
    EXPECT_TRUE(s[0].index);
    EXPECT_EQ(s[1].ns, 3250u);
    EXPECT_FALSE(s[1].index);
}

struct StreamCase {
    const char* name;
    char form;  // 'd' DD stream, 'a' high accuracy, 'h' HD stream, 'r' "<" read codes
    Flux intervals;
    int indexAt;  // -1 none
    Bytes expected;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class StreamEncoding : public testing::TestWithParam<StreamCase> {};

TEST_P(StreamEncoding, ProducesTheBytes) {
    const StreamCase& c = GetParam();
    Bytes out;
    sim::DdStreamEncoder dd(out);
    sim::HighAccuracyStreamEncoder ha(out);
    sim::HdStreamEncoder hd(out);
    sim::TrackReadEncoder rd(out);
    for (size_t i = 0; i < c.intervals.size(); ++i) {
        bool idx = int(i) == c.indexAt;
        if (c.form == 'd') dd.add(c.intervals[i], idx);
        if (c.form == 'a') ha.add(c.intervals[i], idx);
        if (c.form == 'h') hd.add(c.intervals[i], idx);
        if (c.form == 'r') rd.add(c.intervals[i]);
    }
    EXPECT_EQ(out, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, StreamEncoding,
    testing::Values(
        // 4000/6000/8000 ns are fields 1/2/3 with fraction 4 (3000 + 2000 code + 250 f).
        StreamCase{"ddCells", 'd', {4000, 6000, 8000, 8000}, -1, {0x20 | 0x10 | 4, 0x60 | 0x18 | 4}},
        // A long gap: five cells without flux (field 0) until at most 13 us remain.
        StreamCase{"ddLongGap", 'd', {14000, 4000, 6000}, -1, {0x00 | 0x08 | 4, 0x20 | 0x10 | 4}},
        StreamCase{"highAccuracy", 'a', {4000, 6000, 8000, 4000}, 0, {0x6D, 0x80 | 64}},
        // HD: 2, 3, 4 us = codes 0, 1, 2; the first 2-cell interval from the index is sent as 3.
        StreamCase{"hdCodes", 'h', {2000, 3000, 4000, 2000, 2000, 2000, 2000, 2000}, 4, {0x18, 0xC0}},
        StreamCase{"hdIndexWaitsForTwoCells", 'h', {2000, 2000, 2000, 4000, 3000, 2000, 2000, 2000}, 3,
                   {0x02, 0x70}},
        StreamCase{"readCodes", 'r', {4000, 6000, 8000, 4000}, -1, {0x6D}},
        // A stretch of no flux would make a zero byte, which would end the block: left out.
        StreamCase{"readNoZeroByte", 'r', {4000, 4000, 4000, 4000, 33000 + 4000, 4000, 4000, 4000}, -1,
                   {0x55, 0x95}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Codes, AmigaTrackHoldsElevenGoodSectorsWithTheirData) {
    std::vector<uint8_t> data(11 * 512);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + 3);
    auto mfm = sim::buildAmigaTrackMfm(5, false, data.data());
    EXPECT_EQ(mfm.size(), 12500u);
    std::vector<uint8_t> bits;
    for (uint8_t b : mfm)
        for (int i = 7; i >= 0; --i) bits.push_back(b >> i & 1);
    // MFM never holds two 1 bits in a row or more than three 0 bits (wrapping round too).
    for (size_t i = 0; i < bits.size(); ++i) {
        EXPECT_FALSE(bits[i] && bits[(i + 1) % bits.size()]) << i;
        EXPECT_TRUE(bits[i] || bits[(i + 1) % bits.size()] || bits[(i + 2) % bits.size()] || bits[(i + 3) % bits.size()]) << i;
    }
    auto sectors = simtest::findGoodSectors(bits, 5);
    ASSERT_EQ(sectors.size(), 11u);
    for (auto& [n, d] : sectors) EXPECT_EQ(d, std::vector<uint8_t>(data.begin() + n * 512, data.begin() + n * 512 + 512));
    auto track = sim::mfmToTrack(mfm, 2000);
    EXPECT_EQ(track.lengthNs, 200'000'000u);
}

struct RecordCase {
    const char* name;
    Flux before;
    uint64_t start;
    Flux written;
    uint64_t duration;
    Flux after;
};

void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class Recording : public testing::TestWithParam<RecordCase> {};

TEST_P(Recording, OverwritesOnlyTheWrittenStretch) {
    const RecordCase& c = GetParam();
    sim::Track t;
    t.lengthNs = 100;
    t.flux = c.before;
    sim::recordOnTrack(t, c.start, c.written, c.duration);
    EXPECT_EQ(t.flux, c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Tracks, Recording,
    testing::Values(RecordCase{"middle", {10, 10, 10, 10, 10, 10, 10, 10, 10}, 25, {5, 5}, 20, {10, 10, 10, 5, 15, 10, 10, 10, 10}},
                    RecordCase{"wraps", {10, 10, 10, 10, 10, 10, 10, 10, 10}, 85, {10, 10}, 20, {5, 5, 10, 10, 10, 10, 10, 10, 10, 15}},
                    RecordCase{"longerThanARevolution", {50}, 0, {30, 30, 30, 30}, 120, {20, 10, 30, 30}},
                    RecordCase{"onBlank", {}, 40, {10}, 10, {50}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
