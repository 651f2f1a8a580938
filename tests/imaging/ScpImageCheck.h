#pragma once
// An SCP image as the disk reader writes it, taken apart independently of the core's SCP code:
// the layout checked byte by byte, and each revolution's flux turned back into MFM bits for the
// sector decoder.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "codec/SectorCodec.h"

namespace Tarvelin::testing {

struct ScpCapturedRevolution {
    uint32_t duration = 0, count = 0, dataOffset = 0;
    std::vector<uint16_t> values;
};

struct ScpCapturedTrack {
    uint32_t offset = 0;
    std::array<ScpCapturedRevolution, 3> revolutions;
};

inline uint32_t load32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Checks the image of a capture of `cylinders` that wrote the first `tracks` track sides, in
// capture order; finished captures have their checksum, others 0. Returns the tracks.
inline std::vector<ScpCapturedTrack> checkScpLayout(const std::vector<uint8_t>& image, int cylinders, bool hd,
                                                    int tracks, bool finished) {
    std::vector<ScpCapturedTrack> out;
    EXPECT_GE(image.size(), 688u);
    if (image.size() < 688) return out;
    const std::vector<uint8_t> header(image.begin(), image.begin() + 12);
    const std::vector<uint8_t> expected = {'S', 'C', 'P', 0, 4, 3, 0, uint8_t(cylinders * 2 - 1),
                                           uint8_t(hd ? 0x8B : 0x83), 0, 0, 0};
    EXPECT_EQ(header, expected);
    uint32_t sum = 0;
    for (size_t i = 16; i < image.size(); ++i) sum += image[i];
    EXPECT_EQ(load32(image, 12), finished ? sum : 0u);

    size_t end = 688;
    for (int t = 0; t < 168; ++t) {
        const uint32_t offset = load32(image, 16 + 4 * size_t(t));
        if (t >= tracks) {
            EXPECT_EQ(offset, 0u) << "table entry " << t;
            continue;
        }
        // Blocks follow one another in capture order.
        EXPECT_EQ(offset, end) << "block of track " << t;
        if (offset != end || end + 40 > image.size()) return out;
        ScpCapturedTrack& track = out.emplace_back();
        track.offset = offset;
        EXPECT_EQ(std::string(image.begin() + offset, image.begin() + offset + 3), "TRK");
        EXPECT_EQ(image[offset + 3], uint8_t(t));
        uint32_t dataOffset = 40;
        for (size_t r = 0; r < 3; ++r) {
            ScpCapturedRevolution& rev = track.revolutions[r];
            const size_t entry = offset + 4 + 12 * r;
            rev.duration = load32(image, entry);
            rev.count = load32(image, entry + 4);
            rev.dataOffset = load32(image, entry + 8);
            EXPECT_EQ(rev.dataOffset, dataOffset) << "track " << t << " revolution " << r;
            const size_t at = offset + rev.dataOffset;
            if (rev.dataOffset != dataOffset || at + 2 * size_t(rev.count) > image.size()) return out;
            uint64_t ticks = 0;
            for (size_t k = 0; k < rev.count; ++k) {
                const uint16_t v = uint16_t(image[at + 2 * k] << 8 | image[at + 2 * k + 1]);
                rev.values.push_back(v);
                ticks += v == 0 ? 65536 : v;
            }
            EXPECT_EQ(rev.duration, ticks) << "track " << t << " revolution " << r;
            // One turn of the disk at 300 rpm: 200 ms in 25 ns ticks, as near as the stream
            // measures it (the plain double-density form in steps of 250 ns).
            EXPECT_NEAR(double(rev.duration), 8e6, 2.4e5) << "track " << t << " revolution " << r;
            dataOffset += 2 * rev.count;
        }
        end = offset + dataOffset;
    }
    EXPECT_EQ(image.size(), end);
    return out;
}

// The flux values of a revolution as MFM bits (bit 7 first), in cells of 2 us (1 us for HD).
inline std::vector<uint8_t> mfmOf(const std::vector<uint16_t>& values, bool hd) {
    const double cellTicks = hd ? 40.0 : 80.0;
    std::vector<uint8_t> bytes;
    size_t bit = 0;
    uint64_t carry = 0;
    for (uint16_t v : values) {
        if (v == 0) {
            carry += 65536;
            continue;
        }
        const long cells = std::max(1L, std::lround(double(carry + v) / cellTicks));
        carry = 0;
        for (long k = 0; k < cells; ++k, ++bit) {
            if (bit / 8 >= bytes.size()) bytes.push_back(0);
            if (k + 1 == cells) bytes[bit / 8] |= uint8_t(0x80 >> (bit % 8));
        }
    }
    return bytes;
}

// Every revolution of the track holds all the track's sectors, as in the source ADF.
inline void expectSourceSectors(const ScpCapturedTrack& track, int trackNumber, bool hd,
                                const std::vector<uint8_t>& adf) {
    const int sectors = hd ? 22 : 11;
    const int cylinder = trackNumber / 2;
    const DiskSurface side = trackNumber % 2 ? DiskSurface::Upper : DiskSurface::Lower;
    for (size_t r = 0; r < 3; ++r) {
        SectorStore store;
        findSectors(mfmOf(track.revolutions[r].values, hd), hd, cylinder, side, store, false);
        EXPECT_EQ(int(store.good.size()), sectors) << "track " << trackNumber << " revolution " << r;
        for (const DecodedSector& s : store.good) {
            const size_t at = (size_t(trackNumber) * size_t(sectors) + s.sectorNumber()) * 512;
            ASSERT_LE(at + 512, adf.size());
            EXPECT_TRUE(std::equal(s.data.begin(), s.data.end(), adf.begin() + long(at)))
                << "track " << trackNumber << " revolution " << r << " sector " << s.sectorNumber();
        }
    }
}

}  // namespace Tarvelin::testing
