/*
 * Checks how Amiga MFM sectors are encoded, found in a track's bits and decoded. Tests build
 * tracks by placing encoded sectors at chosen bit offsets, run findSectors over them and look at
 * the SectorStore it fills: good sectors in the order found, and bad copies as candidates under
 * their sector number. decodeSector is also called directly, to see its return value and the
 * number it reports. A slow bit-by-bit finder in this file serves as the model that the fast one
 * must match, including which sync fires after a decoded sector.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "codec/SectorCodec.h"
#include "tests/imaging/SectorTrackBuilder.h"

namespace Tarvelin {
namespace {

using testing::cleanTrack;
using testing::encodedSector;
using testing::patternData;
using testing::placeBits;

// The finder written out literally, one bit at a time: the fast finder must do exactly this.
void referenceFindSectors(const uint8_t* track, bool hd, int cylinder, DiskSurface side, SectorStore& store,
                          bool ignoreHeaderChecksum) {
    // The length comes from the density alone, so the caller's buffer must hold exactly that many
    // bytes.
    const size_t length = hd ? HdTrackBytes : DdTrackBytes;
    // Starts at zero and is not primed from the end of the track, so a sync pair that straddles
    // the end of the buffer does not fire here.
    uint32_t reg = 0;
    uint8_t scratch[MfmSectorBytes];
    for (size_t byte = 0; byte < length; ++byte) {
        for (int bit = 7; bit >= 0; --bit) {
            reg = (reg << 1) | ((track[byte] >> bit) & 1u);
            if (reg != 0x44894489u) continue;
            // The match is seen on the last sync bit, and the sector begins 64 bits earlier: 32 of
            // preamble and 32 of sync. A sync ending at bit 48 gives a start of -16, that is,
            // before the buffer.
            long long start = (long long)(byte * 8 + size_t(7 - bit) + 1) - 64;
            // Rounds down for negative starts too, which keeps the shift within 0 to 7: a start of
            // -13 gives byte -2 and shift 3, where plain division would give byte -1 and shift -5.
            long long startByte = start >= 0 ? start / 8 : -((-start + 7) / 8);
            int shift = int(start - startByte * 8);
            for (size_t k = 0; k < MfmSectorBytes; ++k) {
                // The second modulo makes negative positions wrap: byte -2 becomes length - 2.
                // Positions past the end wrap to the front in the same way.
                auto at = [&](long long p) { return track[size_t(((p % (long long)length) + length) % length)]; };
                uint8_t hi = at(startByte + (long long)k), lo = at(startByte + (long long)k + 1);
                scratch[k] = shift ? uint8_t((hi << shift) | (lo >> (8 - shift))) : hi;
            }
            int number;
            if (decodeSector(scratch, cylinder, side, hd, store, ignoreHeaderChecksum, number)) {
                // The sync ends 8 bytes into the sector, so 1080 more bytes reach its end. The bit
                // loop carries on at the same bit offset, so the next bit read is the first one
                // after the sector, and reg still holds the old sync pair.
                byte += 1080;
                // The bit loop would otherwise go on reading past the end of the track.
                if (byte >= length) return;
            }
        }
    }
}

// Keeps the order in which the sectors were filed, so comparing two results also compares the
// order of discovery.
std::vector<int> goodNumbers(const SectorStore& store) {
    std::vector<int> numbers;
    for (auto& s : store.good) numbers.push_back(s.sectorNumber());
    return numbers;
}

// Compares raw bytes as well as numbers, so two finders that read the same sector from different
// bit positions do not pass as equal. The size checks are ASSERTs because the loops index both
// stores with one counter.
void expectSameStore(const SectorStore& a, const SectorStore& b) {
    ASSERT_EQ(goodNumbers(a), goodNumbers(b));
    for (size_t i = 0; i < a.good.size(); ++i) EXPECT_EQ(a.good[i].raw, b.good[i].raw);
    for (size_t n = 0; n < a.candidates.size(); ++n) {
        ASSERT_EQ(a.candidates[n].size(), b.candidates[n].size()) << "sector " << n;
        for (size_t i = 0; i < a.candidates[n].size(); ++i) EXPECT_EQ(a.candidates[n][i].raw, b.candidates[n][i].raw);
    }
}

TEST(SectorCodec, EncodedSectorHasTheAmigaLayout) {
    auto data = patternData(1);
    auto sector = encodedSector(7, DiskSurface::Upper, false, 3, data);
    EXPECT_EQ(std::vector<uint8_t>(sector.begin(), sector.begin() + 8),
              (std::vector<uint8_t>{0xAA, 0xAA, 0xAA, 0xAA, 0x44, 0x89, 0x44, 0x89}));
    // Header FF 0F 03 08: odd bits then even bits, then clock bits where both neighbours are 0.
    uint8_t header[8];
    const uint8_t plain[4] = {0xFF, 15, 3, 8};
    encodeOddEven(plain, header);
    // The mask drops the clock bits that encodeSector adds; encodeOddEven yields data bits only.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(sector[size_t(8 + i)] & 0x55, header[i]) << i;
    EXPECT_EQ(sector[8], 0x55);  // FF >> 1 & 55 after the sync's last bit 1: no clock bits

    // Every clock bit follows the MFM rule across the whole sector.
    int previousData = 1;
    // Starts after the sync, because 4489 leaves out a clock bit on purpose and would break the
    // rule. Clock bits sit at 7, 5, 3 and 1, each followed by its data bit, and the last data bit
    // of 0x89 is the 1 that previousData starts with.
    for (size_t i = 8; i < MfmSectorBytes; ++i)
        for (int clock = 7; clock >= 1; clock -= 2) {
            int next = (sector[i] >> (clock - 1)) & 1;
            EXPECT_EQ((sector[i] >> clock) & 1, int(previousData == 0 && next == 0)) << i;
            previousData = next;
        }

    SectorStore store;
    // A value that decodeSector could not plausibly report, so a call that leaves number alone is
    // noticed.
    int number = -7;
    ASSERT_TRUE(decodeSector(sector, 7, DiskSurface::Upper, false, store, false, number));
    EXPECT_EQ(number, 3);
    ASSERT_EQ(store.good.size(), 1u);
    const DecodedSector& s = store.good[0];
    EXPECT_EQ(s.header, (std::array<uint8_t, 4>{0xFF, 15, 3, 8}));
    EXPECT_EQ(s.headerChecksum, s.headerChecksumCalculated);
    EXPECT_EQ(s.dataChecksum, s.dataChecksumCalculated);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), s.data.begin()));
    EXPECT_TRUE(std::equal(s.raw.begin(), s.raw.end(), sector.begin()));
}

TEST(SectorCodec, OddEvenChecksumIsTheMaskedXorOfTheEncodedLongwords) {
    const uint8_t source[8] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    uint8_t encoded[16];
    uint32_t sum = encodeOddEven(source, encoded);
    // Eight source bytes give eight odd bytes and then eight even ones. For 0x12 the odd byte is
    // 0x01 and the even byte, at index 8, is 0x10.
    EXPECT_EQ(encoded[0], (0x12 >> 1) & 0x55);
    EXPECT_EQ(encoded[8], 0x12 & 0x55);
    uint32_t expected = 0;
    for (int i = 0; i < 16; i += 4)
        expected ^= uint32_t(encoded[i]) << 24 | uint32_t(encoded[i + 1]) << 16 | uint32_t(encoded[i + 2]) << 8 |
                    encoded[i + 3];
    EXPECT_EQ(sum, expected & 0x55555555u);
}

TEST(SectorCodec, ChainedSectorStartsWith2AAfterAOneBit) {
    auto data = patternData(2);
    uint8_t previous = 0x01;
    std::vector<uint8_t> out(MfmSectorBytes);
    // The last argument works both ways: it brings in the byte before the sector, whose low bit
    // decides the first clock bit, and takes away the sector's own last byte for the next call.
    encodeSector(0, DiskSurface::Lower, false, 0, data, out, previous);
    EXPECT_EQ(out[0], 0x2A);
    EXPECT_EQ(previous, out[MfmSectorBytes - 1]);
    // Chain until a sector ends in a 1 bit: the next begins 2A, otherwise AA.
    for (int n = 1; n < 11; ++n) {
        // Copied first, because encodeSector overwrites previous.
        uint8_t before = previous;
        auto d = patternData(n + 20);
        encodeSector(0, DiskSurface::Lower, false, n, d, out, previous);
        EXPECT_EQ(out[0], (before & 1) ? 0x2A : 0xAA);
    }
}

TEST(SectorCodec, CleanTracksGiveEverySectorOnceWhateverTheOrder) {
    for (bool hd : {false, true}) {
        const int sectors = hd ? HdSectorsPerTrack : DdSectorsPerTrack;
        std::vector<uint8_t> track(hd ? HdTrackBytes : DdTrackBytes, 0xAA);
        std::vector<int> order(static_cast<size_t>(sectors));
        // 7 shares no factor with 11, so each number comes up once: a DD track runs 3, 10, 6, 2,
        // 9, 5, 1, 8, 4, 0, 7.
        for (int n = 0; n < sectors; ++n) order[size_t(n)] = (n * 7 + 3) % sectors;
        for (int i = 0; i < sectors; ++i)
            placeBits(track, 500 * 8 + 5 + size_t(i) * 1100 * 8,
                      encodedSector(40, DiskSurface::Lower, hd, order[size_t(i)], patternData(order[size_t(i)])));
        SectorStore store;
        findSectors(track, hd, 40, DiskSurface::Lower, store, false);
        EXPECT_EQ(goodNumbers(store), order);
        for (auto& s : store.good)
            EXPECT_TRUE(std::equal(s.data.begin(), s.data.end(), patternData(s.sectorNumber()).begin()));
        // The store is deliberately not cleared: numbers already held must not be filed again.
        findSectors(track, hd, 40, DiskSurface::Lower, store, false);
        EXPECT_EQ(store.good.size(), size_t(sectors)) << "a second pass adds nothing";
        EXPECT_EQ(store.badCount(sectors), 0);
    }
}

TEST(SectorCodec, SyncFoundAtEveryBitOffset) {
    auto data = patternData(9);
    // 24 offsets take the sync through all eight bit shifts, at three successive byte positions.
    for (size_t offset = 0; offset < 24; ++offset) {
        std::vector<uint8_t> track(DdTrackBytes, 0xAA);
        placeBits(track, 3000 * 8 + offset, encodedSector(2, DiskSurface::Upper, false, 4, data));
        SectorStore store;
        findSectors(track, false, 2, DiskSurface::Upper, store, false);
        ASSERT_EQ(goodNumbers(store), std::vector<int>{4}) << "offset " << offset;
        EXPECT_TRUE(std::equal(data.begin(), data.end(), store.good[0].data.begin()));
    }
}

// A header that is well formed and checksummed but names the wrong place is ignored entirely.
struct HeaderFault {
    const char* name;
    uint8_t format, track, sector, toGap;
};

class SectorHeaderFaults : public ::testing::TestWithParam<HeaderFault> {};

TEST_P(SectorHeaderFaults, SectorIsIgnoredEvenWhenHeaderChecksumsAreIgnored) {
    const HeaderFault& fault = GetParam();
    auto sector = encodedSector(5, DiskSurface::Lower, false, 2, patternData(3));
    // Rewrite the header and its checksum so that only the header's content is wrong.
    const uint8_t header[4] = {fault.format, fault.track, fault.sector, fault.toGap};
    const uint8_t label[16] = {};
    uint8_t area[48] = {};
    // The checksum covers header and label, so it has to be taken again for the changed header;
    // otherwise the sector could be refused for the checksum and not for its content.
    uint32_t sum = encodeOddEven(header, std::span(area + 8, 8)) ^ encodeOddEven(label, std::span(area + 16, 32));
    const uint8_t sumBytes[4] = {uint8_t(sum >> 24), uint8_t(sum >> 16), uint8_t(sum >> 8), uint8_t(sum)};
    // This overwrites the last eight label bytes in area, which is harmless only because the sum
    // has already been taken.
    encodeOddEven(sumBytes, std::span(area + 48 - 8, 8));
    // Copies 32 bytes and not 40, since area + 40 now holds the checksum. The label bytes at 40 to
    // 47 of the sector stay as encodedSector wrote them.
    std::memcpy(sector.data() + 8, area + 8, 32);
    std::memcpy(sector.data() + 48, area + 40, 8);

    for (bool ignore : {false, true}) {
        std::vector<uint8_t> track(DdTrackBytes, 0xAA);
        placeBits(track, 1234 * 8 + 1, sector);
        SectorStore store;
        findSectors(track, false, 5, DiskSurface::Lower, store, ignore);
        EXPECT_TRUE(store.good.empty()) << fault.name;
        // A refused header must not leave a candidate behind either.
        EXPECT_EQ(store.badCount(MaxSectorsPerTrack), 0) << fault.name;
        int number = 99;
        EXPECT_FALSE(decodeSector(sector, 5, DiskSurface::Lower, false, store, ignore, number));
        EXPECT_EQ(number, -1);
    }
}

// The header that belongs here is FF, 10, 2, 9: track 5 * 2 + 0 for the lower side, and 11 - 2
// sectors to the gap. Track 11 is the same cylinder's upper side and track 12 the next cylinder.
// DD sector numbers end at 10.
INSTANTIATE_TEST_SUITE_P(Table, SectorHeaderFaults,
                         ::testing::Values(HeaderFault{"track164", 0xFF, 164, 2, 9},
                                           HeaderFault{"format0", 0x00, 10, 2, 9},
                                           HeaderFault{"sector11onDD", 0xFF, 10, 11, 1},
                                           HeaderFault{"toGap0", 0xFF, 10, 2, 0},
                                           HeaderFault{"toGap12onDD", 0xFF, 10, 2, 12},
                                           HeaderFault{"otherSide", 0xFF, 11, 2, 9},
                                           HeaderFault{"otherCylinder", 0xFF, 12, 2, 9}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SectorCodec, HeaderChecksumErrorIsAcceptedOnlyWhenIgnored) {
    auto sector = encodedSector(5, DiskSurface::Lower, false, 2, patternData(3));
    // The data checksum stays valid, so ignoring the header checksum is enough to make the sector
    // good.
    sector[50] ^= 0x04;  // a data bit of the stored header checksum
    SectorStore store;
    int number;
    EXPECT_FALSE(decodeSector(sector, 5, DiskSurface::Lower, false, store, false, number));
    EXPECT_TRUE(store.good.empty());
    EXPECT_TRUE(decodeSector(sector, 5, DiskSurface::Lower, false, store, true, number));
    EXPECT_EQ(number, 2);
    EXPECT_EQ(goodNumbers(store), std::vector<int>{2});
}

TEST(SectorCodec, BadCopiesAreCandidatesUntilAGoodCopyArrives) {
    auto data = patternData(4);
    auto good = encodedSector(9, DiskSurface::Upper, false, 5, data);
    auto bad = good;
    // The data starts at byte 64 with 512 odd bytes, so the even block begins at 576 and this
    // changes source byte 124.
    bad[700] ^= 0x10;  // one data bit of the even block
    SectorStore store;
    int number;
    EXPECT_FALSE(decodeSector(bad, 9, DiskSurface::Upper, false, store, false, number));
    EXPECT_EQ(number, 5);
    EXPECT_FALSE(decodeSector(bad, 9, DiskSurface::Upper, false, store, false, number));
    ASSERT_EQ(store.candidates[5].size(), 2u);
    EXPECT_NE(store.candidates[5][0].dataChecksum, store.candidates[5][0].dataChecksumCalculated);
    // Counts sector numbers and not copies: two bad copies of sector 5 make one. The ten numbers
    // never seen are not counted.
    EXPECT_EQ(store.badCount(11), 1);

    EXPECT_TRUE(decodeSector(good, 9, DiskSurface::Upper, false, store, false, number));
    EXPECT_TRUE(store.candidates[5].empty());
    EXPECT_EQ(store.badCount(11), 0);
    // Once held, further copies of the number are neither filed nor numbered.
    EXPECT_TRUE(decodeSector(bad, 9, DiskSurface::Upper, false, store, false, number));
    // The call still returned true for a damaged copy, and on true the finder jumps over the whole
    // sector.
    EXPECT_EQ(number, -1);
    EXPECT_TRUE(store.candidates[5].empty());
    EXPECT_EQ(store.good.size(), 1u);
}

TEST(SectorCodec, SectorsWrapAroundTheEndOfTheBuffer) {
    auto data = patternData(6);
    const size_t trackBits = DdTrackBytes * 8;
    struct Case {
        const char* name;
        size_t startBit;  // where the sector's preamble begins
    };
    // With 16 bits before the end, half the preamble wraps and the sync lies in bytes 2 to 5. The
    // third case starts off a byte boundary and has most of its data at the front of the buffer;
    // the last one ends exactly at the end and does not wrap.
    for (Case c : {Case{"sync in the first 8 bytes", trackBits - 16}, Case{"sync ends at byte 3", trackBits - 32 + 0},
                   Case{"runs past the end", trackBits - 500 * 8 - 3}, Case{"last byte at the end", trackBits - 1088 * 8}}) {
        std::vector<uint8_t> track(DdTrackBytes, 0xAA);
        placeBits(track, c.startBit, encodedSector(0, DiskSurface::Lower, false, 7, data));
        SectorStore store;
        findSectors(track, false, 0, DiskSurface::Lower, store, false);
        ASSERT_EQ(goodNumbers(store), std::vector<int>{7}) << c.name;
        EXPECT_TRUE(std::equal(data.begin(), data.end(), store.good[0].data.begin())) << c.name;
    }
}

TEST(SectorCodec, FastFinderMatchesTheBitByBitScan) {
    // Random tracks of sectors at random bit offsets, some damaged, some overlapping, some with
    // bare sync pairs right after a sector (which the never-cleared register completes early).
    std::mt19937 random(12345);
    // The seed is fixed, so a failing round can be repeated. Every third round is HD, and every
    // fourth has random bytes instead of AA between the sectors.
    for (int round = 0; round < 120; ++round) {
        const bool hd = round % 3 == 2;
        const int sectors = hd ? HdSectorsPerTrack : DdSectorsPerTrack;
        std::vector<uint8_t> track(hd ? HdTrackBytes : DdTrackBytes);
        for (auto& b : track) b = (round % 4 == 0) ? uint8_t(random()) : 0xAA;
        const size_t trackBits = track.size() * 8;
        size_t bit = random() % trackBits;
        // Two sectors more than a track's count, with numbers drawn freely, so duplicates occur
        // and some numbers are missing.
        for (int i = 0; i < sectors + 2; ++i) {
            int number = int(random() % unsigned(sectors));
            auto sector = encodedSector(3, DiskSurface::Upper, hd, number, patternData(number));
            // Flips a single bit in bytes 64 to 1087, the data. It may be a clock bit, so the
            // sector is not always bad.
            if (random() % 4 == 0) sector[64 + random() % 1024] ^= uint8_t(1u << (random() % 8));
            // Hits the header or label, bytes 8 to 47. 0x40 is a data bit, so the stored header
            // checksum no longer fits.
            if (random() % 8 == 0) sector[8 + random() % 40] ^= 0x40;
            placeBits(track, bit, sector);
            bit += MfmSectorBytes * 8;
            if (random() % 5 == 0) placeBits(track, bit, {0x44, 0x89});
            // Gaps are counted in bits, so the next sector can start at any shift. A gap under 16
            // bits overwrites part or all of the sync word placed just before.
            bit += (random() % 6 == 0) ? 0 : random() % 600;
        }
        for (bool ignore : {false, true}) {
            SectorStore fast, reference;
            findSectors(track, hd, 3, DiskSurface::Upper, fast, ignore);
            referenceFindSectors(track.data(), hd, 3, DiskSurface::Upper, reference, ignore);
            SCOPED_TRACE(round);
            expectSameStore(fast, reference);
        }
    }
}

TEST(SectorCodec, SyncRightAfterADecodedSectorIsCompletedByTheOldRegister) {
    // The register keeps the pair after a decode, so 16 bits of 0x4489 just after the sector
    // make it fire again at once; the sector behind that second sync is then found from there.
    std::vector<uint8_t> track(DdTrackBytes, 0xAA);
    auto first = encodedSector(1, DiskSurface::Lower, false, 0, patternData(0));
    placeBits(track, 2000 * 8, first);
    auto second = encodedSector(1, DiskSurface::Lower, false, 1, patternData(1));
    // The second sector's sync pair overlaps: its preamble and first sync word are cut away.
    std::vector<uint8_t> tail(second.begin() + 6, second.end());
    // The second sync word ends 2 bytes after the first sector, so the decoded block starts 6
    // bytes before that sector's end. Its first six bytes belong to the first sector, and the
    // decode must not depend on them.
    placeBits(track, 2000 * 8 + 1088 * 8, tail);
    SectorStore fast, reference;
    findSectors(track, false, 1, DiskSurface::Lower, fast, false);
    referenceFindSectors(track.data(), false, 1, DiskSurface::Lower, reference, false);
    expectSameStore(fast, reference);
    // Agreement alone would also hold if both finders missed the second sector.
    EXPECT_EQ(goodNumbers(fast).size(), 2u);
}

TEST(SectorCodec, LastTrackOfAnEightyTwoCylinderDiskDecodes) {
    // Track 81 * 2 + 1 = 163 is the highest number a header may carry; 164 is among the faults
    // above.
    auto track = cleanTrack(81, DiskSurface::Upper, false);
    SectorStore store;
    findSectors(track, false, 81, DiskSurface::Upper, store, false);
    EXPECT_EQ(store.good.size(), 11u);
}

TEST(SectorCodec, WholeBuiltTrackDecodesOnBothSides) {
    for (DiskSurface side : {DiskSurface::Lower, DiskSurface::Upper}) {
        auto track = cleanTrack(79, side, false);
        SectorStore store;
        findSectors(track, false, 79, side, store, false);
        EXPECT_EQ(store.good.size(), 11u);
        SectorStore wrongSide;
        // Ignoring header checksums must not relax the side check: the headers say track 158 or
        // 159, and the other one is asked for.
        findSectors(track, false, 79, side == DiskSurface::Lower ? DiskSurface::Upper : DiskSurface::Lower,
                    wrongSide, true);
        EXPECT_TRUE(wrongSide.good.empty());
    }
}

TEST(SectorCodec, TracksOfAnyLengthAreScannedAsRings) {
    const auto data = patternData(9);
    const auto sector = encodedSector(12, DiskSurface::Upper, false, 6, data);
    // The lengths lie around one sector's 1088 bytes, where the ring is just too short, exactly
    // full or one byte longer, and end with one that is longer than a standard DD track.
    for (size_t length : {size_t(0), size_t(1), size_t(9), size_t(1087), size_t(1088), size_t(1089), size_t(4000),
                          DdTrackBytes + 3}) {
        for (bool acrossTheEnd : {false, true}) {
            SCOPED_TRACE(std::to_string(length) + (acrossTheEnd ? " across the end" : ""));
            std::vector<uint8_t> track(length, 0xAA);
            // Across the end: the preamble before the end of the buffer, the sync after its start.
            if (length > 0) placeBits(track, acrossTheEnd ? length * 8 - 20 : 3, sector);
            SectorStore store;
            findSectors(track, false, 12, DiskSurface::Upper, store, false);
            if (length < MfmSectorBytes) continue;  // the sector overlaps itself: only the scan must survive
            ASSERT_EQ(goodNumbers(store), std::vector<int>{6});
            EXPECT_TRUE(std::equal(data.begin(), data.end(), store.good[0].data.begin()));
        }
    }
}

TEST(SectorCodec, ShortSpansAreRefusedWithoutTouchingAnything) {
    const auto data = patternData(4);
    auto sector = encodedSector(2, DiskSurface::Lower, false, 1, data);
    SectorStore store;
    int number = 5;
    EXPECT_FALSE(decodeSector(std::span(sector).first(MfmSectorBytes - 1), 2, DiskSurface::Lower, false, store, false,
                              number));
    EXPECT_EQ(number, -1);
    EXPECT_TRUE(store.good.empty());

    std::vector<uint8_t> out(MfmSectorBytes - 1, 0x11);
    uint8_t previous = 0x01;
    EXPECT_FALSE(encodeSector(2, DiskSurface::Lower, false, 1, data, out, previous));
    // Here the output is large enough and the data one byte short, so sector must come through
    // unchanged, as checked below.
    EXPECT_FALSE(encodeSector(2, DiskSurface::Lower, false, 1, std::span(data).first(511), sector, previous));
    EXPECT_EQ(previous, 0x01);
    EXPECT_EQ(out, std::vector<uint8_t>(MfmSectorBytes - 1, 0x11));
    EXPECT_EQ(sector, encodedSector(2, DiskSurface::Lower, false, 1, data));

    // Odd/even encoding takes whole longwords that fit both sides.
    const uint8_t source[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Ten source bytes hold two whole longwords, but twelve output bytes have room for only one,
    // which takes eight. Had two been encoded, byte 4 would hold the odd bits of 5, which are 0,
    // and not the even bits of 1.
    uint8_t encoded[12];
    std::fill(std::begin(encoded), std::end(encoded), 0xEE);
    encodeOddEven(source, encoded);
    EXPECT_EQ(encoded[4], 1 & 0x55);  // even block right after the four odd bytes
    EXPECT_EQ(encoded[8], 0xEE);
}

}  // namespace
}  // namespace Tarvelin
