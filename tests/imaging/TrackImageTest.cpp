// The track image the ADF writer sends: layout, chaining and the closing byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "codec/AdfTrackImage.h"
#include "codec/SectorCodec.h"
#include "transfer/TrackRead.h"

namespace Tarvelin {
namespace {

std::vector<uint8_t> trackData(bool hd, uint8_t lastByte) {
    const size_t sectors = hd ? HdSectorsPerTrack : DdSectorsPerTrack;
    std::vector<uint8_t> data(sectors * SectorDataBytes);
    // 512 * 37 is a multiple of 256, so without i / 512 all sectors would hold the same bytes and
    // a swapped sector would go unnoticed.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37 + i / 512);
    data.back() = lastByte;
    return data;
}

struct ImageCase {
    bool hd;
    // Lead-in, sectors and trailer: for DD 1654 + 11 * 1088 + 8 = 13630.
    size_t imageBytes;
    // The same image without its first 1652 bytes: 13630 - 1652 = 11978 for DD.
    size_t alignedBytes;
};

class TrackImageLayout : public ::testing::TestWithParam<ImageCase> {};

TEST_P(TrackImageLayout, HoldsLeadInChainedSectorsAndTrailer) {
    const ImageCase c = GetParam();
    const int sectors = c.hd ? HdSectorsPerTrack : DdSectorsPerTrack;
    const std::vector<uint8_t> data = trackData(c.hd, 0x01);
    AdfTrackImage image(c.hd);
    image.build(7, DiskSurface::Upper, data);
    const std::vector<uint8_t>& bytes = image.bytes();
    ASSERT_EQ(bytes.size(), c.imageBytes);
    EXPECT_EQ(image.sendLength(true), c.alignedBytes);
    // The shorter form still keeps two of the 1654 lead-in bytes in front of the first sector.
    EXPECT_EQ(image.sendData(true), bytes.data() + 1652);
    EXPECT_EQ(image.sendLength(false), c.imageBytes);
    EXPECT_EQ(image.sendData(false), bytes.data());

    for (size_t i = 0; i < 1654; ++i) ASSERT_EQ(bytes[i], 0xAA) << i;
    // The chain starts from the last lead-in byte, and each call then updates previous. Encoding
    // the sectors independently could give a wrong first clock bit after a sector ending in 1.
    uint8_t previous = 0xAA;
    std::vector<uint8_t> sector(MfmSectorBytes);
    for (int s = 0; s < sectors; ++s) {
        // The span runs on to the end of the data; encodeSector uses the first 512 bytes of it.
        encodeSector(7, DiskSurface::Upper, c.hd, s, std::span(data).subspan(size_t(s) * SectorDataBytes), sector,
                     previous);
        ASSERT_TRUE(std::equal(sector.begin(), sector.end(), bytes.begin() + 1654 + s * MfmSectorBytes)) << s;
    }
    const size_t trailer = 1654 + sectors * MfmSectorBytes;
    for (size_t i = trailer; i < trailer + 7; ++i) EXPECT_EQ(bytes[i], 0xAA) << i;
    // The eighth trailer byte depends on the data, so its value is left to the next test.
    EXPECT_EQ(trailer + 8, bytes.size());
}

TEST_P(TrackImageLayout, LastByteFollowsTheLastSectorBit) {
    const ImageCase c = GetParam();
    AdfTrackImage image(c.hd);
    // The last MFM byte of a sector carries data bit 0 of its last data byte in bit 0.
    std::vector<uint8_t> data = trackData(c.hd, 0x01);
    image.build(0, DiskSurface::Lower, data);
    EXPECT_EQ(image.bytes().back(), 0x2F);
    // 0x01 ended the sector in a 1 bit, 0x02 ends it in a 0. Building again in the same image must
    // replace the earlier closing byte.
    data = trackData(c.hd, 0x02);
    image.build(0, DiskSurface::Lower, data);
    EXPECT_EQ(image.bytes().back(), 0xFF);
}

TEST_P(TrackImageLayout, ReadsBackThroughTheSectorFinder) {
    const ImageCase c = GetParam();
    const int sectors = c.hd ? HdSectorsPerTrack : DdSectorsPerTrack;
    const std::vector<uint8_t> data = trackData(c.hd, 0x55);
    AdfTrackImage image(c.hd);
    image.build(40, DiskSurface::Lower, data);
    std::vector<uint8_t> track(c.hd ? HdTrackBytes : DdTrackBytes, 0xAA);
    // Only the shortened form is copied, so its two remaining lead-in bytes and the gap bytes
    // around it must be enough for the finder.
    std::copy(image.sendData(true), image.sendData(true) + image.sendLength(true), track.begin() + 100);
    SectorStore store;
    findSectors(track, c.hd, 40, DiskSurface::Lower, store, false);
    ASSERT_EQ(store.good.size(), static_cast<size_t>(sectors));
    // Each sector is compared at the offset given by its own number, so the order of discovery
    // doesn't matter here.
    for (const DecodedSector& s : store.good)
        EXPECT_TRUE(std::equal(s.data.begin(), s.data.end(), data.begin() + s.sectorNumber() * SectorDataBytes));
}

INSTANTIATE_TEST_SUITE_P(Density, TrackImageLayout,
                         ::testing::Values(ImageCase{false, 13630, 11978}, ImageCase{true, 25598, 23946}),
                         [](const auto& info) { return info.param.hd ? "HD" : "DD"; });

}  // namespace
}  // namespace Tarvelin
