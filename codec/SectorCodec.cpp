// One AmigaDOS sector on the track, 1088 MFM bytes, bit 7 of each byte first in time:
//    0  preamble   AA AA AA AA        (2A first when the bit before the sector is 1)
//    4  sync       44 89 44 89
//    8  header     4 bytes, odd bits at 8, even bits at 12: FF, track, sector, to-gap
//   16  label      16 bytes, odd bits at 16, even bits at 32 (zeros when we write)
//   48  hdr sum    odd at 48, even at 52: XOR of the 10 longwords 8..47, & 0x55555555
//   56  data sum   odd at 56, even at 60: XOR of the 256 longwords 64..1087, & 0x55555555
//   64  data       512 bytes: odd bits at 64, even bits at 576
//
// Odd/even split of a source byte b: odd byte = (b >> 1) & 0x55, even byte = b & 0x55, so data
// bits sit in bits 6, 4, 2, 0 and clock bits (7, 5, 3, 1) are filled in afterwards. Longwords
// are big-endian, as the Amiga wrote them. Track number = cylinder * 2 + 1 for the upper side.
#include "codec/SectorCodec.h"

#include <algorithm>
#include <cstring>

namespace Tarvelin {

namespace {

constexpr uint32_t DataBits = 0x55555555u;
constexpr uint32_t SyncPair = 0x44894489u;
constexpr size_t SyncOffset = 4;
constexpr size_t HeaderOffset = 8;
constexpr size_t LabelOffset = 16;
constexpr size_t HeaderSumOffset = 48;
constexpr size_t DataSumOffset = 56;
constexpr size_t DataOffset = 64;
constexpr size_t HeaderAreaBytes = HeaderSumOffset - HeaderOffset;  // header and label, 10 longwords
constexpr size_t PreambleAndSyncBits = 64;
constexpr size_t RestOfSectorBytes = MfmSectorBytes - 8;  // what follows the sync
// Cylinders run to 81, so the last track is 163 (cylinder 81, upper side): an 82-cylinder
// disk must be able to read it.
constexpr int MaxTrackNumber = 163;

uint32_t loadBig(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void storeBig(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

uint32_t checksumOf(const uint8_t* encoded, size_t byteCount) {
    uint32_t sum = 0;
    for (size_t i = 0; i < byteCount; i += 4) sum ^= loadBig(encoded + i);
    return sum & DataBits;
}

// Joins byteCount odd-block bytes and the even-block bytes that follow them.
void decodeOddEven(const uint8_t* encoded, uint8_t* destination, size_t byteCount) {
    for (size_t i = 0; i < byteCount; i += 4) {
        uint32_t odd = loadBig(encoded + i);
        uint32_t even = loadBig(encoded + byteCount + i);
        storeBig(destination + i, ((odd << 1) & ~DataBits) | (even & DataBits));
    }
}

uint32_t decodeLong(const uint8_t* encoded) {
    uint8_t bytes[4];
    decodeOddEven(encoded, bytes, 4);
    return loadBig(bytes);
}

// The odd block of byteCount bytes at destination, the even block right after it.
uint32_t encodeBlocks(const uint8_t* source, uint8_t* destination, size_t byteCount) {
    uint32_t sum = 0;
    for (size_t i = 0; i < byteCount; i += 4) {
        uint32_t word = loadBig(source + i);
        uint32_t odd = (word >> 1) & DataBits;
        uint32_t even = word & DataBits;
        storeBig(destination + i, odd);
        storeBig(destination + byteCount + i, even);
        sum ^= odd ^ even;
    }
    return sum & DataBits;
}

void encodeLong(uint32_t value, uint8_t* destination) {
    uint8_t bytes[4];
    storeBig(bytes, value);
    encodeBlocks(bytes, destination, 4);
}

// Sets each clock bit whose neighbouring data bits are both 0.
void insertClockBits(uint8_t* bytes, size_t count, int previousDataBit) {
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        for (int clock = 7; clock >= 1; clock -= 2) {
            int nextDataBit = (b >> (clock - 1)) & 1;
            if (previousDataBit == 0 && nextDataBit == 0) b = uint8_t(b | (1u << clock));
            previousDataBit = nextDataBit;
        }
        bytes[i] = b;
    }
}

int trackNumberOf(int cylinder, DiskSurface side) { return cylinder * 2 + headOf(side); }

// A sync pair that starts r bits (0..7) before the boundary of byte i covers byte i whole with
// its bits r..r+7. The table holds that byte for each r; a track byte that is none of these
// eight values cannot be where a pair begins, and the search passes it with one look-up.
struct SyncByteTable {
    uint8_t firstWholeByte[8];
    bool couldStartSync[256];
};

constexpr SyncByteTable makeSyncByteTable() {
    SyncByteTable table{};
    for (int r = 0; r < 8; ++r) {
        table.firstWholeByte[r] = uint8_t(SyncPair >> (24 - r));  // pair bit 0 is bit 31
        table.couldStartSync[table.firstWholeByte[r]] = true;
    }
    return table;
}

constexpr SyncByteTable syncTable = makeSyncByteTable();

// The 32 stream bits [bitPosition, bitPosition + 32); the caller keeps them inside the track.
uint32_t bitsAt(const uint8_t* track, size_t bitPosition) {
    size_t byte = bitPosition / 8;
    unsigned shift = unsigned(bitPosition % 8);
    uint64_t window = 0;
    for (size_t k = 0; k < 5; ++k) window = (window << 8) | (k < 4 || shift ? track[byte + k] : 0);
    return uint32_t(window >> (8 - shift));
}

// Copies sector bytes [from, from + count) of the sector that starts at stream bit startBit
// (which may be negative), taking byte positions modulo the track length so that a sector
// wraps around the end of the buffer.
void copySectorBits(const uint8_t* track, size_t length, long long startBit, uint8_t* out, size_t from,
                    size_t count) {
    const long long trackBits = static_cast<long long>(length) * 8;
    const long long start = ((startBit % trackBits) + trackBits) % trackBits;
    const size_t first = size_t(start / 8) + from;
    const unsigned shift = unsigned(start % 8);
    if (first + count + 1 <= length) {  // no wrap: the common case, without a division per byte
        const uint8_t* in = track + first;
        if (shift == 0) {
            std::memcpy(out + from, in, count);
        } else {
            for (size_t k = 0; k < count; ++k) out[from + k] = uint8_t((in[k] << shift) | (in[k + 1] >> (8 - shift)));
        }
        return;
    }
    for (size_t k = 0; k < count; ++k) {
        uint8_t high = track[(first + k) % length];
        uint8_t low = shift ? track[(first + k + 1) % length] : 0;
        out[from + k] = shift ? uint8_t((high << shift) | (low >> (8 - shift))) : high;
    }
}

enum class HeaderVerdict { Rejected, AlreadyHeld, Decode };

// Reads header, label and both stored checksums from the first 64 bytes and decides whether
// the sector belongs here; the data bytes are not looked at.
HeaderVerdict judgeHeader(const uint8_t* raw, int cylinder, DiskSurface side, bool hd, const SectorStore& store,
                          bool ignoreHeaderChecksum, DecodedSector& sector) {
    const int sectorsPerTrack = geometryFor(hd).sectorsPerTrack;
    decodeOddEven(raw + HeaderOffset, sector.header.data(), sector.header.size());
    decodeOddEven(raw + LabelOffset, sector.label.data(), sector.label.size());
    sector.headerChecksum = decodeLong(raw + HeaderSumOffset);
    sector.dataChecksum = decodeLong(raw + DataSumOffset);
    sector.headerChecksumCalculated = checksumOf(raw + HeaderOffset, HeaderAreaBytes);

    const int format = sector.header[0];
    const int track = sector.header[1];
    const int number = sector.header[2];
    const int toGap = sector.header[3];
    if (sector.headerChecksum != sector.headerChecksumCalculated && !ignoreHeaderChecksum)
        return HeaderVerdict::Rejected;
    if (format != 0xFF || number >= sectorsPerTrack || track > MaxTrackNumber) return HeaderVerdict::Rejected;
    if (toGap < 1 || toGap > sectorsPerTrack) return HeaderVerdict::Rejected;
    if (track != trackNumberOf(cylinder, side)) return HeaderVerdict::Rejected;
    return store.holds(number) ? HeaderVerdict::AlreadyHeld : HeaderVerdict::Decode;
}

// The decode proper, for a raw sector known to hold 1088 bytes.
bool decodeWholeSector(const uint8_t* raw, int cylinder, DiskSurface side, bool hd, SectorStore& store,
                       bool ignoreHeaderChecksum, int& sectorNumber) {
    sectorNumber = -1;
    DecodedSector sector;
    switch (judgeHeader(raw, cylinder, side, hd, store, ignoreHeaderChecksum, sector)) {
        case HeaderVerdict::Rejected: return false;
        case HeaderVerdict::AlreadyHeld: return true;
        case HeaderVerdict::Decode: break;
    }
    const int number = sector.sectorNumber();

    decodeOddEven(raw + DataOffset, sector.data.data(), SectorDataBytes);
    sector.dataChecksumCalculated = checksumOf(raw + DataOffset, 2 * SectorDataBytes);
    std::memcpy(sector.raw.data(), raw, sector.raw.size());
    sectorNumber = number;

    auto& candidates = store.candidates[size_t(number)];
    if (sector.dataChecksum == sector.dataChecksumCalculated) {
        store.good.push_back(sector);
        candidates.clear();
        return true;
    }
    candidates.push_back(sector);
    return false;
}

}  // namespace

void SectorStore::clear() {
    good.clear();
    for (auto& list : candidates) list.clear();
}

bool SectorStore::holds(int sectorNumber) const {
    return std::any_of(good.begin(), good.end(), [&](const DecodedSector& s) { return s.sectorNumber() == sectorNumber; });
}

int SectorStore::badCount(int sectorsPerTrack) const {
    int count = 0;
    for (int n = 0; n < sectorsPerTrack && n < MaxSectorsPerTrack; ++n)
        if (!candidates[size_t(n)].empty()) ++count;
    return count;
}

uint32_t encodeOddEven(std::span<const uint8_t> source, std::span<uint8_t> destination) {
    const size_t byteCount = std::min(source.size(), destination.size() / 2) & ~size_t(3);
    return encodeBlocks(source.data(), destination.data(), byteCount);
}

bool encodeSector(int cylinder, DiskSurface side, bool hd, int sectorNumber, std::span<const uint8_t> data,
                  std::span<uint8_t> sector, uint8_t& previousByte) {
    if (data.size() < SectorDataBytes || sector.size() < MfmSectorBytes) return false;
    const int sectorsPerTrack = geometryFor(hd).sectorsPerTrack;
    uint8_t* out = sector.data();
    out[0] = (previousByte & 1) ? 0x2A : 0xAA;
    out[1] = out[2] = out[3] = 0xAA;
    storeBig(out + SyncOffset, SyncPair);

    const uint8_t header[4] = {0xFF, uint8_t(trackNumberOf(cylinder, side)), uint8_t(sectorNumber),
                               uint8_t(sectorsPerTrack - sectorNumber)};
    const uint8_t label[16] = {};
    uint32_t headerSum = encodeBlocks(header, out + HeaderOffset, sizeof header);
    headerSum ^= encodeBlocks(label, out + LabelOffset, sizeof label);
    encodeLong(headerSum, out + HeaderSumOffset);

    uint32_t dataSum = encodeBlocks(data.data(), out + DataOffset, SectorDataBytes);
    encodeLong(dataSum, out + DataSumOffset);

    // The previous data bit of byte 8 is the last bit of the sync (0x89).
    insertClockBits(out + HeaderOffset, MfmSectorBytes - HeaderOffset, 1);
    previousByte = out[MfmSectorBytes - 1];
    return true;
}

bool decodeSector(std::span<const uint8_t> raw, int cylinder, DiskSurface side, bool hd, SectorStore& store,
                  bool ignoreHeaderChecksum, int& sectorNumber) {
    sectorNumber = -1;
    if (raw.size() < MfmSectorBytes) return false;
    return decodeWholeSector(raw.data(), cylinder, side, hd, store, ignoreHeaderChecksum, sectorNumber);
}

// The finder behaves exactly like a 32-bit shift register that takes the track in bit by bit
// (starting from 0, never cleared) and fires whenever it holds the sync pair. Right after the
// start and after each skip over a decoded sector the register still holds bits from before,
// so the next 31 bits are stepped through one at a time; from then on it holds nothing but the
// 32 stream bits before the current position, and the search jumps from candidate byte to
// candidate byte.
void findSectors(std::span<const uint8_t> trackBytes, bool hd, int cylinder, DiskSurface side,
                 SectorStore& store, bool ignoreHeaderChecksum) {
    const uint8_t* track = trackBytes.data();
    const size_t length = trackBytes.size();
    if (length == 0) return;
    const size_t trackBits = length * 8;
    uint8_t scratch[MfmSectorBytes];

    // Decodes the sector whose sync ends at bit end; returns where the scan goes on.
    // The data is only copied out for a sector that will be decoded: on a retry most syncs
    // belong to sectors already held.
    DecodedSector head;
    auto onSync = [&](size_t end, bool& skipped) {
        const long long start = static_cast<long long>(end) - static_cast<long long>(PreambleAndSyncBits);
        copySectorBits(track, length, start, scratch, 0, DataOffset);
        switch (judgeHeader(scratch, cylinder, side, hd, store, ignoreHeaderChecksum, head)) {
            case HeaderVerdict::Rejected: skipped = false; break;
            case HeaderVerdict::AlreadyHeld: skipped = true; break;
            case HeaderVerdict::Decode: {
                copySectorBits(track, length, start, scratch, DataOffset, MfmSectorBytes - DataOffset);
                int number = -1;
                skipped = decodeWholeSector(scratch, cylinder, side, hd, store, ignoreHeaderChecksum, number);
                break;
            }
        }
        // After a decode the byte position moves on by the rest of the sector, same bit.
        return skipped ? end + RestOfSectorBytes * 8 : end;
    };

    uint32_t reg = 0;
    size_t position = 0;  // next stream bit to take in
    for (;;) {
        // Step through the bits that still share the register with older content.
        size_t stepEnd = std::min(position + 31, trackBits);
        bool restarted = false;
        while (position < stepEnd) {
            reg = (reg << 1) | ((track[position / 8] >> (7 - position % 8)) & 1u);
            ++position;
            if (reg != SyncPair) continue;
            bool skipped = false;
            size_t next = onSync(position, skipped);
            if (skipped) {
                // The scan ends when the skip lands at or past the last byte.
                if ((position - 1) / 8 + RestOfSectorBytes >= length) return;
                position = next;
                restarted = true;
                break;
            }
        }
        if (restarted) continue;
        if (position >= trackBits) return;

        // The register now equals the 32 bits before position: search matches ending at
        // position + 1 onwards. A pair that starts r bits before byte i ends at 8 i - r + 32.
        size_t firstEnd = position + 1;
        bool skippedAny = false;
        for (size_t i = (firstEnd > 32 ? (firstEnd - 32) / 8 : 0); i < length && !skippedAny; ++i) {
            if (!syncTable.couldStartSync[track[i]]) continue;
            for (int r = 7; r >= 0; --r) {
                if (syncTable.firstWholeByte[r] != track[i]) continue;
                if (8 * i < size_t(r)) continue;
                size_t start = 8 * i - size_t(r);
                size_t end = start + 32;
                if (end < firstEnd || end > trackBits) continue;
                if (bitsAt(track, start) != SyncPair) continue;
                bool skipped = false;
                size_t next = onSync(end, skipped);
                if (skipped) {
                    if ((end - 1) / 8 + RestOfSectorBytes >= length) return;
                    reg = SyncPair;
                    position = next;
                    skippedAny = true;
                    break;
                }
            }
        }
        if (!skippedAny) return;
    }
}

}  // namespace Tarvelin
