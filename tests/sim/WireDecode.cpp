/*
 * Turns packed stream bytes back into MFM bits or timed samples, and packs MFM bits or flux
 * intervals into write bytes. The functions keep no state between calls. expandReadCodes and
 * expandHdStream give one vector element per MFM cell, the form findGoodSectors scans bit by bit.
 * The two encoders go the other way and close their output with a fixed end pattern.
 */
#include "WireDecode.h"

#include <algorithm>

namespace simtest {

namespace {

// A transition sits in the last cell of its interval, so three cells with flux append 0 0 1.
void appendCells(std::vector<uint8_t>& bits, int cells, bool transition) {
    for (int i = 1; i < cells; ++i) bits.push_back(0);
    bits.push_back(transition ? 1 : 0);
}

// Reads the most significant bit first; bits past the end count as 0.
uint32_t longAt(const std::vector<uint8_t>& bits, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 32; ++i) v = v << 1 | (at + i < bits.size() ? bits[at + i] : 0);
    return v;
}

// Odd and even data bits lie in separate MFM longs; the masks drop the clock bits between them.
uint32_t decodeLong(const std::vector<uint8_t>& bits, size_t odd, size_t even) {
    return (longAt(bits, odd) & 0x55555555) << 1 | (longAt(bits, even) & 0x55555555);
}

}  // namespace

std::vector<uint8_t> expandReadCodes(const std::vector<uint8_t>& codes) {
    std::vector<uint8_t> bits;
    for (uint8_t b : codes)
        for (int s = 6; s >= 0; s -= 2) {
            int c = b >> s & 3;
            if (c == 0)
                appendCells(bits, 4, false);
            else
                appendCells(bits, c + 1, true);
        }
    return bits;
}

std::vector<uint8_t> expandHdStream(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> bits;
    for (uint8_t b : bytes)
        for (int s = 6; s >= 0; s -= 2) {
            int v = b >> s & 3;
            appendCells(bits, (v == 3 ? 0 : v) + 2, true);
        }
    return bits;
}

std::vector<Sample> decodeDdStream(const std::vector<uint8_t>& bytes) {
    std::vector<Sample> out;
    for (uint8_t b : bytes) {
        // Both samples share these fine 250 ns steps: 0x32 has f = 2 and fields 1 and 2, giving
        // 3500 and 5500 ns.
        int f = b & 7;
        int fields[2] = {b >> 5 & 3, b >> 3 & 3};
        for (int k = 0; k < 2; ++k) {
            int code = fields[k] ? fields[k] - 1 : 3;
            out.push_back({uint32_t(3000 + 2000 * code + 250 * f), code, k == 0 && (b & 0x80)});
        }
    }
    return out;
}

std::vector<Sample> decodeHighAccuracyStream(const std::vector<uint8_t>& bytes) {
    std::vector<Sample> out;
    // Skips the leading byte, then takes a code byte and a timing byte together; an unpaired last
    // byte is dropped.
    for (size_t i = 1; i + 1 < bytes.size(); i += 2) {
        int g = bytes[i + 1] & 127;
        for (int k = 0; k < 4; ++k) {
            int x = bytes[i] >> (6 - 2 * k) & 3;
            int code = x ? x - 1 : 3;
            out.push_back({uint32_t(3000 + 2000 * code + g * 2000 / 128), code, k == 0 && (bytes[i + 1] & 0x80)});
        }
    }
    return out;
}

std::map<int, std::vector<uint8_t>> findGoodSectors(const std::vector<uint8_t>& bits, int expectedTrack) {
    std::map<int, std::vector<uint8_t>> found;
    uint32_t reg = 0;
    for (size_t i = 0; i < bits.size(); ++i) {
        reg = reg << 1 | bits[i];
        // Needing 64 bits keeps s, which lies 32 bits before the two sync words, from wrapping
        // below zero.
        if (reg != 0x44894489 || i + 1 < 64) continue;
        size_t s = i + 1 - 64;
        // Any later sync would start further on and fit even less, so the scan ends here.
        if (s + 1088 * 8 > bits.size()) break;
        uint32_t header = decodeLong(bits, s + 64, s + 96);
        if (header >> 24 != 0xFF || int(header >> 16 & 0xFF) != expectedTrack) continue;
        uint32_t hsum = 0;
        for (size_t w = 0; w < 10; ++w) hsum ^= longAt(bits, s + 64 + 32 * w);
        // The XOR ran over raw MFM longs, so clock bits are masked off only now.
        if ((hsum & 0x55555555) != decodeLong(bits, s + 48 * 8, s + 52 * 8)) continue;
        uint32_t stored = decodeLong(bits, s + 56 * 8, s + 60 * 8);
        uint32_t sum = 0;
        std::vector<uint8_t> data(512);
        for (size_t w = 0; w < 128; ++w) {
            uint32_t odd = longAt(bits, s + (64 + 4 * w) * 8), even = longAt(bits, s + (576 + 4 * w) * 8);
            sum ^= odd ^ even;
            uint32_t v = (odd & 0x55555555) << 1 | (even & 0x55555555);
            for (int k = 0; k < 4; ++k) data[4 * w + size_t(k)] = uint8_t(v >> (24 - 8 * k));
        }
        // emplace does not overwrite, so a repeated sector number keeps its first good copy.
        if ((sum & 0x55555555) == stored) found.emplace(int(header >> 8 & 0xFF), data);
    }
    return found;
}

std::vector<uint8_t> mfmToHdCodes(const std::vector<uint8_t>& mfm) {
    std::vector<int> cells;
    int n = 0;
    for (uint8_t b : mfm)
        for (int i = 7; i >= 0; --i) {
            ++n;
            if (b >> i & 1) {
                cells.push_back(n < 2 ? 2 : n > 4 ? 4 : n);
                n = 0;
            }
        }
    std::vector<uint8_t> out;
    static const int Shift[4] = {4, 2, 0, 6};
    for (size_t i = 0; i + 4 <= cells.size(); i += 4) {
        uint8_t b = 0;
        // The fourth interval takes the top bits: cells 2, 3, 4, 3 give 0x9B. Codes are 1 to 3, so
        // no group byte equals the closing 0.
        for (int k = 0; k < 4; ++k) b |= uint8_t((cells[i + size_t(k)] - 1) << Shift[k]);
        out.push_back(b);
    }
    out.push_back(0);
    return out;
}

std::vector<uint8_t> fluxWriteData(const std::vector<uint32_t>& intervals) {
    std::vector<uint8_t> values;
    for (uint32_t u : intervals) {
        if (u < 1000) continue;
        int v = int((std::max<uint32_t>(u, 2625) - 2563) / 125);
        // A 30 carries 26 steps of 125 ns: 8000 ns gives 43, stored as 30, 17. The remainder stays
        // below 30, leaving 31 for padding.
        while (v >= 30) {
            values.push_back(30);
            v -= 26;
        }
        values.push_back(uint8_t(v));
    }
    std::vector<uint8_t> out;
    out.push_back(values.empty() ? 31 : values[0]);
    if (!values.empty()) values.erase(values.begin());
    while (values.size() % 8) values.push_back(31);
    // This extra group is added even without intervals, so the output ends in five 0xFF bytes.
    for (int i = 0; i < 8; ++i) values.push_back(31);
    for (size_t i = 0; i < values.size(); i += 8) {
        const uint8_t* g = &values[i];
        // Eight 5-bit values fill five bytes; values split into nibbles put their top bits in the
        // first or fourth byte.
        out.push_back(uint8_t((g[0] & 31) | (g[1] >> 4 & 1) << 5 | (g[2] >> 4 & 1) << 6 | (g[3] >> 4 & 1) << 7));
        out.push_back(uint8_t((g[1] & 15) | (g[2] & 15) << 4));
        out.push_back(uint8_t((g[3] & 15) | (g[4] & 15) << 4));
        out.push_back(uint8_t((g[5] & 31) | (g[6] >> 4 & 1) << 5 | (g[7] >> 4 & 1) << 6 | (g[4] >> 4 & 1) << 7));
        out.push_back(uint8_t((g[6] & 15) | (g[7] & 15) << 4));
    }
    return out;
}

}  // namespace simtest
