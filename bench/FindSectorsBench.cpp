// The sector finder on whole tracks: synthetic clean DD and HD tracks, a track as the virtual
// board delivers it from an independent fixture, and the retry case where every sector is
// already held. The plain bit-by-bit scan is measured beside it for comparison.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "codec/SectorCodec.h"
#include "imaging/DiskImager.h"
#include "sim/VirtualBoard.h"
#include "transfer/TrackRead.h"

namespace {

using namespace Tarvelin;

// Lays the sectors back to back on byte boundaries in a track of 0xAA, which stays as the gap
// before and after them. Cylinder and side have to be the ones BM_FindSectors asks for.
std::vector<uint8_t> syntheticTrack(bool hd) {
    const int sectors = hd ? HdSectorsPerTrack : DdSectorsPerTrack;
    std::vector<uint8_t> track(hd ? HdTrackBytes : DdTrackBytes, 0xAA);
    std::vector<uint8_t> data(SectorDataBytes), sector(MfmSectorBytes);
    // The byte before the first sector: in MFM a clock bit depends on the data bit ahead of it.
    uint8_t previous = 0xAA;
    size_t at = 700;
    for (int n = 0; n < sectors; ++n) {
        // Gives each sector its own data: byte 10 of sector 2 is 310 + 14 = 324, kept as 68.
        for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 31 + size_t(n) * 7);
        encodeSector(40, DiskSurface::Lower, hd, n, data, sector, previous);
        std::copy(sector.begin(), sector.end(), track.begin() + long(at));
        at += MfmSectorBytes;
    }
    return track;
}

// One track read through the virtual board from a fixture (cylinder 40, lower side).
std::vector<uint8_t> fixtureTrack(bool hd) {
    // When the board or drive does not start, the track comes back at full length but all zeros,
    // with no sync in it.
    sim::VirtualBoard board;
    std::string fixture = std::string(MORVANE_FIXTURES_DIR) + (hd ? "/hd-random.scp" : "/dd-random.scp");
    std::vector<uint8_t> track(hd ? HdTrackBytes : DdTrackBytes);
    if (!board.loadScp(fixture) || !board.start()) return track;
    DiskImager imager;
    std::string path = board.devicePath();
    if (!imager.openAndPrepareDrive(std::wstring(path.begin(), path.end()))) return track;
    imager.link().setDiskDensity(hd);
    imager.link().selectTrack(40, 1);
    imager.link().selectSurface(DiskSurface::Lower);
    readCurrentTrack(imager.link(), track, 0);
    return track;
}

// The finder as a shift register fed one bit at a time.
void bitByBitFindSectors(const uint8_t* track, bool hd, int cylinder, DiskSurface side, SectorStore& store) {
    const size_t length = hd ? HdTrackBytes : DdTrackBytes;
    uint32_t reg = 0;
    uint8_t scratch[MfmSectorBytes];
    for (size_t byte = 0; byte < length; ++byte)
        for (int bit = 7; bit >= 0; --bit) {
            // Holds the last 32 bits read, so a sync is seen at whatever bit it starts.
            reg = (reg << 1) | ((track[byte] >> bit) & 1u);
            if (reg != 0x44894489u) continue;
            // Goes back 64 bits from the end of the sync: its own 32 and the 32 before it. Adding
            // the track's length in bits keeps this from going negative: a sync ending with byte 3
            // gives 32 - 64 = -32, which becomes byte length - 4, and the copy below wraps round
            // the end.
            long long start = (long long)(byte * 8 + size_t(7 - bit) + 1) - 64 + (long long)length * 8;
            size_t first = size_t(start / 8) % length;
            int shift = int(start % 8);
            for (size_t k = 0; k < MfmSectorBytes; ++k) {
                uint8_t hi = track[(first + k) % length], lo = track[(first + k + 1) % length];
                // With a shift of 3, a byte is the low five bits of one track byte and the top
                // three of the next.
                scratch[k] = shift ? uint8_t((hi << shift) | (lo >> (8 - shift))) : hi;
            }
            int number;
            if (decodeSector(scratch, cylinder, side, hd, store, false, number)) {
                // Only a decoded sector is jumped over; after a failure the search goes on from
                // the next bit.
                byte += 1080;
                // The bit loop would otherwise go on reading track[byte] past the end.
                if (byte >= length) return;
            }
        }
}

template <bool HD, bool Fixture, bool AlreadyHeld, bool BitByBit>
void BM_FindSectors(benchmark::State& state) {
    // Made once per instantiation, before the timed loop, though the library may call this
    // function several times to settle the number of rounds.
    static const std::vector<uint8_t> track = Fixture ? fixtureTrack(HD) : syntheticTrack(HD);
    SectorStore store;
    size_t found = 0;
    for (auto _ : state) {
        // For the retry cases the store is kept: the first round fills it and the later ones meet
        // sectors already held.
        if (!AlreadyHeld) store.clear();
        if (BitByBit)
            bitByBitFindSectors(track.data(), HD, 40, DiskSurface::Lower, store);
        else
            findSectors(track, HD, 40, DiskSurface::Lower, store, false);
        found = store.good.size();
        benchmark::DoNotOptimize(store.good.data());
    }
    state.counters["sectors"] = double(found);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(track.size()));
}

// The template arguments are HD, Fixture, AlreadyHeld and BitByBit.
BENCHMARK(BM_FindSectors<false, false, false, false>)->Name("findSectors/DD/synthetic");
BENCHMARK(BM_FindSectors<true, false, false, false>)->Name("findSectors/HD/synthetic");
BENCHMARK(BM_FindSectors<false, true, false, false>)->Name("findSectors/DD/fixture");
BENCHMARK(BM_FindSectors<true, true, false, false>)->Name("findSectors/HD/fixture");
BENCHMARK(BM_FindSectors<false, true, true, false>)->Name("findSectors/DD/fixture/retry-all-held");
BENCHMARK(BM_FindSectors<true, true, true, false>)->Name("findSectors/HD/fixture/retry-all-held");
// To be set against the findSectors cases with the same fixture and density.
BENCHMARK(BM_FindSectors<false, true, false, true>)->Name("bitByBit/DD/fixture");
BENCHMARK(BM_FindSectors<true, true, false, true>)->Name("bitByBit/HD/fixture");
BENCHMARK(BM_FindSectors<false, true, true, true>)->Name("bitByBit/DD/fixture/retry-all-held");

}  // namespace
