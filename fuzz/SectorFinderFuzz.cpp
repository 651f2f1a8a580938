// The sector finder and decoder on any track buffer, DD and HD, of any length.
//
// Input: flags (bit 0 HD, bit 1 the side, bit 2 ignore header checksums), the cylinder (any
// byte: the finder must reject what cannot be), then the track bytes.
//
// Holds: the finder files exactly what a plain bit-by-bit scan files (a 32-bit register, a
// sector copied from 64 bits before each sync pair end with byte positions taken round the
// ring, 1080 bytes skipped after each sector decoded), in the same order; every sector filed
// carries a number below the sectors per track and this track side's number, good ones at most
// once each with a good data checksum, candidates with a bad one, and a good header checksum
// unless it is ignored; decodeSector on the raw bytes agrees with the same rules.
#include <algorithm>
#include <cstdint>
#include <span>

#include "FuzzCheck.h"
#include "codec/SectorCodec.h"

using namespace Tarvelin;

namespace {

constexpr uint32_t SyncPair = 0x44894489u;
constexpr size_t RestOfSectorBytes = MfmSectorBytes - 8;

// Bit positions outside the track are taken round the ring (a ring may be shorter than a sector).
FUZZ_ORACLE int bitAt(std::span<const uint8_t> track, long long bit) {
    const long long bits = static_cast<long long>(track.size()) * 8;
    if (bit < 0 || bit >= bits) bit = ((bit % bits) + bits) % bits;
    return (track[size_t(bit / 8)] >> (7 - bit % 8)) & 1;
}

FUZZ_ORACLE void referenceFindSectors(std::span<const uint8_t> track, bool hd, int cylinder, DiskSurface side,
                          SectorStore& store, bool ignoreHeaderChecksum) {
    const size_t bits = track.size() * 8;
    uint32_t reg = 0;
    uint8_t scratch[MfmSectorBytes];
    for (size_t position = 0; position < bits;) {
        reg = (reg << 1) | uint32_t(bitAt(track, static_cast<long long>(position)));
        ++position;
        if (reg != SyncPair) continue;
        const long long start = static_cast<long long>(position) - 64;
        for (size_t k = 0; k < MfmSectorBytes; ++k) {
            uint8_t byte = 0;
            for (int j = 0; j < 8; ++j) byte = uint8_t(byte << 1 | bitAt(track, start + static_cast<long long>(8 * k + size_t(j))));
            scratch[k] = byte;
        }
        int number = -1;
        if (!decodeSector(scratch, cylinder, side, hd, store, ignoreHeaderChecksum, number)) continue;
        if ((position - 1) / 8 + RestOfSectorBytes >= track.size()) return;
        position += RestOfSectorBytes * 8;
    }
}

FUZZ_ORACLE bool sameSector(const DecodedSector& a, const DecodedSector& b) {
    return a.header == b.header && a.label == b.label && a.headerChecksum == b.headerChecksum &&
           a.dataChecksum == b.dataChecksum && a.headerChecksumCalculated == b.headerChecksumCalculated &&
           a.dataChecksumCalculated == b.dataChecksumCalculated && a.data == b.data && a.raw == b.raw;
}

bool sameSectors(const std::vector<DecodedSector>& a, const std::vector<DecodedSector>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameSector);
}

void checkFiled(const DecodedSector& sector, bool hd, int cylinder, DiskSurface side, bool ignoreHeaderChecksum) {
    FUZZ_CHECK(sector.sectorNumber() < geometryFor(hd).sectorsPerTrack);
    FUZZ_CHECK(sector.header[0] == 0xFF);
    FUZZ_CHECK(sector.header[1] == cylinder * 2 + headOf(side));
    FUZZ_CHECK(sector.header[3] >= 1 && sector.header[3] <= geometryFor(hd).sectorsPerTrack);
    if (!ignoreHeaderChecksum) FUZZ_CHECK(sector.headerChecksum == sector.headerChecksumCalculated);
}

void checkStore(const SectorStore& store, bool hd, int cylinder, DiskSurface side, bool ignoreHeaderChecksum) {
    bool seen[MaxSectorsPerTrack] = {};
    for (const DecodedSector& sector : store.good) {
        checkFiled(sector, hd, cylinder, side, ignoreHeaderChecksum);
        FUZZ_CHECK(sector.dataChecksum == sector.dataChecksumCalculated);
        FUZZ_CHECK(!seen[sector.sectorNumber()]);
        seen[sector.sectorNumber()] = true;
    }
    for (size_t n = 0; n < store.candidates.size(); ++n) {
        for (const DecodedSector& sector : store.candidates[n]) {
            checkFiled(sector, hd, cylinder, side, ignoreHeaderChecksum);
            FUZZ_CHECK(size_t(sector.sectorNumber()) == n);
            FUZZ_CHECK(sector.dataChecksum != sector.dataChecksumCalculated);
        }
        // A good copy empties the candidates of its number.
        if (seen[n]) FUZZ_CHECK(store.candidates[n].empty());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const bool hd = (data[0] & 1) != 0;
    const DiskSurface side = (data[0] & 2) ? DiskSurface::Upper : DiskSurface::Lower;
    const bool ignoreHeaderChecksum = (data[0] & 4) != 0;
    const int cylinder = data[1];
    const std::span<const uint8_t> track(data + 2, size - 2);

    SectorStore found;
    findSectors(track, hd, cylinder, side, found, ignoreHeaderChecksum);
    checkStore(found, hd, cylinder, side, ignoreHeaderChecksum);

    if (!track.empty()) {
        SectorStore expected;
        referenceFindSectors(track, hd, cylinder, side, expected, ignoreHeaderChecksum);
        FUZZ_CHECK(sameSectors(found.good, expected.good));
        for (size_t n = 0; n < found.candidates.size(); ++n)
            FUZZ_CHECK(sameSectors(found.candidates[n], expected.candidates[n]));
    }

    // The decoder alone, on the bytes as they are (too short is simply not a sector).
    SectorStore single;
    int number = -2;
    const bool good = decodeSector(track, cylinder, side, hd, single, ignoreHeaderChecksum, number);
    FUZZ_CHECK(track.size() >= MfmSectorBytes || (!good && number == -1));
    FUZZ_CHECK(good == (single.good.size() == 1));
    FUZZ_CHECK(number == -1 || (number >= 0 && number < geometryFor(hd).sectorsPerTrack));
    checkStore(single, hd, cylinder, side, ignoreHeaderChecksum);
    return 0;
}
