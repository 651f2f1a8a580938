// A zlib stream (RFC 1950) without zlib:
//
//   78 01                     deflate, 32 KB window, no dictionary, fastest
//   blocks                    each: 1 byte (1 on the last block, else 0: stored), LEN, ~LEN
//                             (little-endian 16 bits each), then LEN bytes, at most 65535
//   Adler-32                  of the bytes, big-endian
#include "report/ZlibStream.h"

#include <algorithm>
#include <array>

#if MORVANE_HAVE_ZLIB
#include <zlib.h>
#endif

namespace Tarvelin {
namespace {

// Entry n is the CRC of the single byte n, worked out bit by bit with the reflected polynomial.
// For n = 128 seven shifts leave 1, and the eighth step gives 0xEDB88320.
constexpr std::array<uint32_t, 256> crcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 256> CrcTable = crcTable();

}  // namespace

std::vector<uint8_t> storedZlibStream(std::span<const uint8_t> bytes) {
    constexpr size_t LongestBlock = 65535;
    std::vector<uint8_t> out{0x78, 0x01};
    size_t at = 0;
    // The loop runs at least once, so empty input still gets the final block a valid stream needs:
    // 01 00 00 FF FF. 70000 bytes make two blocks, of 65535 and 4465.
    do {
        const size_t length = std::min(LongestBlock, bytes.size() - at);
        const bool last = at + length == bytes.size();
        out.insert(out.end(), {uint8_t(last ? 1 : 0), uint8_t(length), uint8_t(length >> 8), uint8_t(~length),
                               uint8_t(~length >> 8)});
        out.insert(out.end(), bytes.begin() + long(at), bytes.begin() + long(at + length));
        at += length;
    } while (at < bytes.size());
    // Both sums are reduced at each byte and so fit in 16 bits. The single byte 0x61 gives a = b =
    // 98, a checksum of 00620062.
    uint32_t a = 1, b = 0;
    for (uint8_t byte : bytes) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    const uint32_t adler = b << 16 | a;
    out.insert(out.end(), {uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8), uint8_t(adler)});
    return out;
}

// Starts from all ones and inverts at the end, so empty input gives 0. Nothing carries over
// between calls: the checked bytes must come in one span.
uint32_t crc32Of(std::span<const uint8_t> bytes) {
    uint32_t c = 0xFFFFFFFFu;
    for (uint8_t byte : bytes) c = CrcTable[(c ^ byte) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::vector<uint8_t> zlibStream(std::span<const uint8_t> bytes) {
#if MORVANE_HAVE_ZLIB
    // compressBound gives the worst-case size; compress2 then sets size to the length really
    // written, and the buffer is cut to it. If it fails, the stored form is returned instead.
    uLongf size = compressBound(uLong(bytes.size()));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, bytes.data(), uLong(bytes.size()), Z_BEST_COMPRESSION) == Z_OK) {
        out.resize(size);
        return out;
    }
#endif
    return storedZlibStream(bytes);
}

}  // namespace Tarvelin
