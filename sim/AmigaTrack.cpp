/*
 * Turns sector data into an MFM track and its flux, and finds and decodes sectors in flux again.
 * On the way out, buildAmigaTrackMfm lays encoded sectors between gaps and mfmToTrack turns the
 * bytes into intervals. On the way back, trackToBits rounds the intervals to cells,
 * findSectorPlaces looks for sync marks and decodeSectorData reads one place. A place is a bit
 * index, so it must be decoded with the same TrackBits it was found in.
 */
#include "sim/AmigaTrack.h"

#include <cmath>
#include <cstring>

namespace sim {

namespace {

// Writes the odd block then the even block of n source bytes; returns their checksum.
uint32_t oddEven(const uint8_t* src, uint8_t* dst, size_t n) {
    // The sum is taken over longwords of dst while it holds data bits alone, so addClocks must
    // come later. Both blocks together must fill whole longwords.
    uint32_t sum = 0;
    for (size_t i = 0; i < n; ++i) {
        // For example, 0xB1 is split into 0x50 (odd) and 0x11 (even); 0x50 << 1 | 0x11 gives 0xB1
        // back.
        dst[i] = (src[i] >> 1) & 0x55;
        dst[n + i] = src[i] & 0x55;
    }
    for (size_t i = 0; i < 2 * n; i += 4)
        sum ^= uint32_t(dst[i]) << 24 | uint32_t(dst[i + 1]) << 16 | uint32_t(dst[i + 2]) << 8 | dst[i + 3];
    return sum & 0x55555555;
}

void putLong(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Expects the clock bits (7, 5, 3, 1) to be 0. The last data bit is carried from byte to byte:
// 0x00 becomes 0xAA after a 0 and 0x2A after a 1.
void addClocks(uint8_t* bytes, size_t n, int previousDataBit) {
    int prev = previousDataBit;
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = bytes[i];
        for (int pos = 7; pos >= 1; pos -= 2) {
            int next = b >> (pos - 1) & 1;
            if (!prev && !next) b |= uint8_t(1 << pos);
            prev = next;
        }
        bytes[i] = b;
    }
}

void encodeSector(int trackNumber, int sectors, int sector, const uint8_t* data, uint8_t* out, uint8_t previous) {
    out[0] = (previous & 1) ? 0x2A : 0xAA;
    out[1] = out[2] = out[3] = 0xAA;
    out[4] = 0x44;
    out[5] = 0x89;
    out[6] = 0x44;
    out[7] = 0x89;
    // The last byte counts down to the gap: 11 for sector 0 of 11, 1 for sector 10.
    uint8_t header[4] = {0xFF, uint8_t(trackNumber), uint8_t(sector), uint8_t(sectors - sector)};
    uint8_t label[16] = {};
    uint32_t hsum = oddEven(header, out + 8, 4) ^ oddEven(label, out + 16, 16);
    uint8_t sumBytes[4];
    putLong(sumBytes, hsum);
    oddEven(sumBytes, out + 48, 4);
    uint32_t dsum = oddEven(data, out + 64, SectorBytes);
    putLong(sumBytes, dsum);
    oddEven(sumBytes, out + 56, 4);
    // Clocks go in last and in one run, since they depend on neighbours across block borders. The
    // sync is left out because its missing clock bit is what marks it; it ends in a 1, hence the
    // starting bit.
    addClocks(out + 8, MfmSectorBytes - 8, 1);
}

}  // namespace

std::vector<uint8_t> buildAmigaTrackMfm(int trackNumber, bool highDensity, const uint8_t* data) {
    const int sectors = highDensity ? 22 : 11;
    const size_t trackBytes = highDensity ? 25000 : 12500;
    // DD leaves 12500 - 11 * 1088 = 532 bytes, so the first sector starts at 532 / 3 = 177 and 355
    // bytes follow the last one.
    const size_t spare = trackBytes - size_t(sectors) * MfmSectorBytes;
    std::vector<uint8_t> mfm(trackBytes, 0xAA);
    size_t at = spare / 3;
    for (int s = 0; s < sectors; ++s) {
        encodeSector(trackNumber, sectors, s, data + size_t(s) * SectorBytes, mfm.data() + at, mfm[at - 1]);
        at += MfmSectorBytes;
    }
    // The gap after the last sector starts with a clock bit that depends on its last data bit.
    if (at < mfm.size() && (mfm[at - 1] & 1)) mfm[at] = 0x2A;
    return mfm;
}

Track mfmToTrack(const std::vector<uint8_t>& mfm, uint32_t cellNs) {
    Track t;
    // Must fit 32 bits: 12500 bytes at 2000 ns make 200,000,000 ns.
    t.lengthNs = uint32_t(mfm.size() * 8 * cellNs);
    uint32_t cells = 0;
    for (uint8_t b : mfm) {
        for (int i = 7; i >= 0; --i) {
            ++cells;
            if (b >> i & 1) {
                // An interval runs from the previous 1 to this one: 44 89 gives 2, 4, 3, 4 and 3
                // cells. Cells after the last 1 count in lengthNs only.
                t.flux.push_back(cells * cellNs);
                cells = 0;
            }
        }
    }
    return t;
}

TrackBits trackToBits(const Track& track, uint32_t cellNs) {
    TrackBits tb;
    tb.bits.reserve(track.lengthNs / cellNs + 16);
    tb.intervalOf.reserve(tb.bits.capacity());
    for (size_t i = 0; i < track.flux.size(); ++i) {
        // Each interval is rounded by itself, so errors do not add up: 4100 ns at 2000 ns a cell
        // is 2 cells, bits 0 1.
        long cells = std::lround(double(track.flux[i]) / cellNs);
        // A very short interval still keeps its transition.
        if (cells < 1) cells = 1;
        for (long c = 1; c <= cells; ++c) {
            tb.bits.push_back(c == cells ? 1 : 0);
            tb.intervalOf.push_back(uint32_t(i));
        }
    }
    return tb;
}

namespace {

// Reads 32 bits, wrapping round the end so that a sector may cross the index. The bits must not be
// empty.
uint32_t longAt(const TrackBits& tb, size_t bit) {
    uint32_t v = 0;
    size_t n = tb.bits.size();
    for (size_t i = 0; i < 32; ++i) v = v << 1 | tb.bits[(bit + i) % n];
    return v;
}

uint32_t decodeLong(const TrackBits& tb, size_t oddBit, size_t evenBit) {
    return (longAt(tb, oddBit) & 0x55555555) << 1 | (longAt(tb, evenBit) & 0x55555555);
}

}  // namespace

std::vector<SectorPlace> findSectorPlaces(const TrackBits& tb) {
    std::vector<SectorPlace> places;
    size_t n = tb.bits.size();
    if (n < 64 * 8) return places;
    uint32_t reg = 0;
    for (size_t i = 0; i < n; ++i) {
        reg = reg << 1 | tb.bits[i];
        // The sync ends 64 bits into a sector, so an earlier match has no full preamble before it
        // and start would underflow.
        if (reg != 0x44894489 || i + 1 < 64) continue;
        size_t start = i + 1 - 64;
        uint32_t header = decodeLong(tb, start + 64, start + 96);
        if (header >> 24 != 0xFF) continue;
        places.push_back({int(header >> 16 & 0xFF), int(header >> 8 & 0xFF), start});
    }
    return places;
}

bool decodeSectorData(const TrackBits& tb, const SectorPlace& p, uint8_t out[SectorBytes]) {
    uint32_t stored = decodeLong(tb, p.startBit + 56 * 8, p.startBit + 60 * 8);
    uint32_t sum = 0;
    for (size_t w = 0; w < SectorBytes / 4; ++w) {
        uint32_t odd = longAt(tb, p.startBit + (64 + w * 4) * 8);
        uint32_t even = longAt(tb, p.startBit + (576 + w * 4) * 8);
        // Clock bits are summed along with the data; the mask at the end removes them.
        sum ^= odd ^ even;
        uint32_t v = (odd & 0x55555555) << 1 | (even & 0x55555555);
        putLong(out + w * 4, v);
    }
    // out has been filled even when the checksum is wrong.
    return (sum & 0x55555555) == stored;
}

}  // namespace sim
