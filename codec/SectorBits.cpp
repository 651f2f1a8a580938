// A slipped cell and the readings it allows. Take a copy whose clock bits hold. Read one cell
// shorter or longer at some point p, everything after p changes its place between clock and
// data bits. Its clock bits then hold only if every bit after p is the NOR of its neighbours
// both ways, that is when every run after p is 2 or 3 cells long (a run of 4 has its middle
// zero where a clock bit must be 1 in one of the two readings). So only the runs of the copy's
// tail after its last run of 4 cells or more are tried, each made one cell longer or shorter:
//
//   ... 1000 1 | 00 1 0 1 00 1 0 1 ... | end           the tail after the last 4-cell run
//
// The data checksum of each such reading comes without building it: over the 256 data
// longwords it is the XOR of the copy's longwords before p, of the one p lies in with its bits
// after p moved, and of the copy's longwords taken a bit later (one cell fewer) or a bit
// earlier (one cell more) after it. A reading whose checksum passes is built and checked
// whole; one that slips before the data is built straight away (only sectors whose checksum
// fields are regular get there).
#include "codec/SectorBits.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Tarvelin {
namespace {

constexpr uint32_t FillerMask = 0x7FFFFFFFu, Filler = 0x2AAAAAAAu;
constexpr uint32_t DataBitsMask = 0x55555555u;
constexpr size_t DataSumBit = 56 * 8, DataBit = 64 * 8;
constexpr size_t DataWords = 256;

uint32_t loadBig(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

int bitAt(std::span<const uint8_t> mfm, size_t bit) {
    return bit / 8 < mfm.size() ? (mfm[bit / 8] >> (7 - bit % 8)) & 1 : 0;
}

// The sector read from `start` with the cell before bit p left out (fewer) or a 0 cell put in
// before bit p (more).
void readWithSlip(std::span<const uint8_t> mfm, size_t start, size_t p, bool fewer,
                  std::array<uint8_t, MfmSectorBytes>& out) {
    out.fill(0);
    size_t from = start;
    for (size_t i = 0; i < SectorBits; ++i) {
        int bit;
        if (fewer && from == p - 1) ++from;
        if (!fewer && from == p && i == p - start) {
            bit = 0;  // the cell put in; the copy's bit p comes next
        } else {
            bit = bitAt(mfm, from++);
        }
        if (bit) out[i / 8] = uint8_t(out[i / 8] | (0x80u >> (i % 8)));
    }
}

// The data of a sector that passes every check a read copy must, else nothing.
bool dataOfSoundSector(const std::array<uint8_t, MfmSectorBytes>& sector, int cylinder, DiskSurface side, bool hd,
                       std::array<uint8_t, SectorDataBytes>& data) {
    SectorStore store;
    int number = -1;
    if (!decodeSector(sector, cylinder, side, hd, store, false, number) || !clockBitsHold(sector)) return false;
    data = store.good.front().data;
    return true;
}

}  // namespace

uint32_t mfmBitsAt(std::span<const uint8_t> mfm, size_t bit) {
    const size_t byte = bit / 8;
    uint64_t window = 0;
    for (size_t k = 0; k < 5; ++k) window = (window << 8) | (byte + k < mfm.size() ? mfm[byte + k] : 0);
    return uint32_t(window >> (8 - bit % 8));
}

void copyMfmBits(std::span<const uint8_t> mfm, size_t startBit, std::span<uint8_t> out) {
    const size_t byte = startBit / 8;
    const unsigned shift = unsigned(startBit % 8);
    const uint8_t* in = mfm.data() + byte;
    const size_t available = mfm.size() - byte;
    if (shift == 0) {
        const size_t copied = std::min(out.size(), available);
        std::memcpy(out.data(), in, copied);
        std::fill(out.begin() + long(copied), out.end(), uint8_t(0));
        return;
    }
    for (size_t k = 0; k < out.size(); ++k) {
        const uint8_t high = k < available ? in[k] : 0, low = k + 1 < available ? in[k + 1] : 0;
        out[k] = uint8_t((high << shift) | (low >> (8 - shift)));
    }
}

bool fillerAt(std::span<const uint8_t> mfm, size_t bits, size_t bit) {
    return bit + 32 <= bits && (mfmBitsAt(mfm, bit) & FillerMask) == Filler;
}

bool clockBitsHold(std::span<const uint8_t> sector) {
    constexpr uint64_t ClockBits = 0xAAAAAAAAu;
    auto load = [&](size_t i) { return uint64_t(loadBig(sector.data() + i)); };
    uint64_t previous = load(4);
    for (size_t i = 8; i + 4 <= MfmSectorBytes; i += 4) {
        const uint64_t word = load(i);
        const uint64_t window = previous << 32 | word;
        const uint64_t data = window & 0x5555555555555555u;
        const uint64_t expected = ~((data >> 1) | (data << 1)) & ClockBits;
        if ((word & ClockBits) != expected) return false;
        previous = word;
    }
    return true;
}

bool slippedReadingFits(std::span<const uint8_t> mfm, size_t bits, size_t start, int cylinder, DiskSurface side,
                        bool hd) {
    const size_t end = start + SectorBits;
    // Read one cell fewer, the sector ends a cell later in the copy's bits; one more, a cell
    // earlier. Only a reading followed by gap in step could be the right one.
    const bool fewerFramed = fillerAt(mfm, bits, end + 1), moreFramed = fillerAt(mfm, bits, end - 1);
    if (!fewerFramed && !moreFramed) return false;

    // The copy's data longwords as they lie, a bit later and a bit earlier; the checksum of a
    // reading slipped in longword k takes those before k as they lie and those after k moved.
    const size_t data = start + DataBit;
    std::array<uint32_t, DataWords> asRead{}, later{}, earlier{};
    for (size_t j = 0; j < DataWords; ++j) {
        asRead[j] = mfmBitsAt(mfm, data + 32 * j);
        later[j] = mfmBitsAt(mfm, data + 32 * j + 1);
        earlier[j] = mfmBitsAt(mfm, data + 32 * j - 1);
    }
    std::array<uint32_t, DataWords + 1> before{}, afterLater{}, afterEarlier{};
    for (size_t j = 0; j < DataWords; ++j) before[j + 1] = before[j] ^ asRead[j];
    for (size_t j = DataWords; j-- > 0;) {
        afterLater[j] = afterLater[j + 1] ^ later[j];
        afterEarlier[j] = afterEarlier[j + 1] ^ earlier[j];
    }
    const uint32_t odd = mfmBitsAt(mfm, start + DataSumBit), even = mfmBitsAt(mfm, start + DataSumBit + 32);
    const uint32_t stored = ((odd << 1) & ~DataBitsMask) | (even & DataBitsMask);
    // The first cell that changes: the one left out (its place takes the next) or the one put in.
    auto checksumPasses = [&](size_t changed, bool fewer) {
        const size_t k = (changed - data) / 32, offset = (changed - data) % 32;
        const uint32_t keep = offset == 0 ? 0u : ~0u << (32 - offset);
        const uint32_t word = fewer ? (asRead[k] & keep) | (later[k] & ~keep)
                                    : (asRead[k] & keep) | (earlier[k] & ~keep & ~(0x80000000u >> offset));
        const uint32_t rest = fewer ? afterLater[k + 1] : afterEarlier[k + 1];
        return ((before[k] ^ word ^ rest) & DataBitsMask) == stored;
    };

    // The runs of the tail, from the end back to the last run of 4 cells or more.
    std::vector<size_t> ones;
    for (size_t b = end; b-- > start + PreambleAndSyncBits;) {
        if (!bitAt(mfm, b)) continue;
        if (!ones.empty() && ones.back() - b > 3) {
            ones.push_back(b);
            break;
        }
        ones.push_back(b);
    }
    std::array<uint8_t, MfmSectorBytes> reading{};
    std::array<uint8_t, SectorDataBytes> asReadData{}, slippedData{};
    bool asReadDecoded = false;
    auto fits = [&](size_t p, bool fewer) {
        const size_t changed = fewer ? p - 1 : p;
        if (changed >= data && !checksumPasses(changed, fewer)) return false;
        readWithSlip(mfm, start, p, fewer, reading);
        if (!dataOfSoundSector(reading, cylinder, side, hd, slippedData)) return false;
        if (!asReadDecoded) {
            copyMfmBits(mfm, start, reading);
            asReadDecoded = true;
            if (!dataOfSoundSector(reading, cylinder, side, hd, asReadData)) return false;
        }
        // A reading with the same data is no other sector.
        return slippedData != asReadData;
    };
    for (size_t i = 0; i + 1 < ones.size(); ++i) {
        const size_t p = ones[i], run = p - ones[i + 1];  // a run ends at p
        if (fewerFramed && run >= 3 && fits(p, true)) return true;
        if (moreFramed && run <= 3 && fits(p, false)) return true;
    }
    return false;
}

}  // namespace Tarvelin
