#include "sim/SectorFaults.h"

#include <cmath>

#include "sim/AmigaTrack.h"

namespace sim {

namespace {

// Bit offsets inside a sector, from its preamble; even offsets are clock bits.
constexpr size_t SyncBit = 4 * 8;
constexpr size_t HeaderBit = 8 * 8;
constexpr size_t DataBit = 64 * 8;
constexpr size_t DataBits = 1024 * 8;

struct Editor {
    TrackBits& tb;
    size_t n;
    std::vector<uint8_t> touched;

    uint8_t& at(size_t i) { return tb.bits[i % n]; }
    void set(size_t i, uint8_t v) {
        if (at(i) != v) {
            at(i) = v;
            touched[i % n] = 1;
        }
    }
    // Clock bits between from and to (sector-relative even offsets) follow the data bits again.
    void fixClocks(size_t base, size_t from, size_t to) {
        for (size_t off = from & ~size_t(1); off <= to; off += 2)
            set(base + off, uint8_t(!at(base + off + n - 1) && !at(base + off + 1)));
    }
    void flipData(size_t base, size_t dataOffset) {
        size_t off = DataBit + (dataOffset | 1);
        set(base + off, uint8_t(!at(base + off)));
        fixClocks(base, off - 1, off + 1);
    }
    // Byte k of the data lies in the odd block at byte k and in the even block 512 bytes on,
    // the same place in a longword: one bit flipped in each changes two bits of that byte and
    // leaves the checksum as it was.
    void changeDataByte(size_t base, size_t k) {
        flipData(base, k * 8 + 6);
        flipData(base, (k + SectorBytes) * 8 + 6);
    }
};

bool appliesTo(const StoredFault& f, uint64_t writesSoFar) {
    return f.writes < 0 || writesSoFar < uint64_t(f.writes);
}

// New flux from edited bits: untouched intervals keep their exact time, edited stretches get
// cells at the local cell width.
Track rebuild(const Track& original, const TrackBits& tb, const std::vector<uint8_t>& touched, uint32_t cellNs) {
    Track t;
    t.lengthNs = original.lengthNs;
    size_t runStart = 0;
    bool runTouched = false;
    for (size_t i = 0; i < tb.bits.size(); ++i) {
        runTouched |= touched[i] != 0;
        if (!tb.bits[i]) continue;
        uint32_t src = tb.intervalOf[i];
        size_t cells = i - runStart + 1;
        // An interval is copied as it was only if the run is untouched and covers that one source
        // interval from its first cell. A removed transition merges two intervals and fails this
        // test.
        bool same = !runTouched && tb.intervalOf[runStart] == src && (runStart == 0 || tb.intervalOf[runStart - 1] != src);
        if (same) {
            t.flux.push_back(original.flux[src]);
        } else {
            // The cell width follows the local speed: 6100 ns at 2000 ns cells is 3 cells of about
            // 2033 ns, so a new 2-cell run becomes 4067 ns.
            double origCells = std::max(1.0, std::round(double(original.flux[src]) / cellNs));
            double width = double(original.flux[src]) / origCells;
            t.flux.push_back(uint32_t(std::lround(double(cells) * width)));
        }
        runStart = i + 1;
        runTouched = false;
    }
    return t;
}

}  // namespace

Track applySectorFaults(const Track& track, uint32_t cellNs, const std::vector<SectorFault>& faults,
                        uint64_t readsSoFar, bool stream, std::mt19937& rng) {
    if (faults.empty() || track.flux.empty()) return track;
    TrackBits tb = trackToBits(track, cellNs);
    auto places = findSectorPlaces(tb);
    Editor ed{tb, tb.bits.size(), std::vector<uint8_t>(tb.bits.size(), 0)};
    bool changed = false;
    for (const SectorFault& f : faults) {
        for (const SectorPlace& p : places) {
            if (p.sector != f.sector) continue;
            size_t base = p.startBit;
            switch (f.kind) {
            case SectorFault::Kind::Bad:
                // One data bit: two at the same place in a longword would cancel in the checksum.
                ed.flipData(base, DataBits / 4);
                changed = true;
                break;
            case SectorFault::Kind::FluxOnly:
                // Timing the board's own decoder cannot follow but the PC's can.
                if (!stream) {
                    ed.flipData(base, DataBits / 5);
                    changed = true;
                }
                break;
            case SectorFault::Kind::Flaky:
                if (readsSoFar < uint64_t(std::max(0, f.reads))) {
                    ed.flipData(base, DataBits / 3);
                    changed = true;
                }
                break;
            case SectorFault::Kind::Weak: {
                // A weak spot: each read a few cells come out differently, and now and then none do.
                std::uniform_int_distribution<size_t> where(0, 63);
                std::uniform_int_distribution<int> flips(0, 3);
                int k = flips(rng);
                for (int j = 0; j < k; ++j) ed.flipData(base, DataBits / 2 + where(rng) * 4);
                changed |= k > 0;
                break;
            }
            case SectorFault::Kind::Missing:
                for (size_t off = SyncBit + 1; off < HeaderBit; off += 2) ed.set(base + off, 0);
                ed.fixClocks(base, SyncBit, HeaderBit);
                changed = true;
                break;
            }
        }
    }
    return changed ? rebuild(track, tb, ed.touched, cellNs) : track;
}

Track applyStoredFaults(const Track& track, uint32_t cellNs, const std::vector<StoredFault>& faults,
                        uint64_t writesSoFar) {
    if (faults.empty() || track.flux.empty()) return track;
    TrackBits tb = trackToBits(track, cellNs);
    auto places = findSectorPlaces(tb);
    Editor ed{tb, tb.bits.size(), std::vector<uint8_t>(tb.bits.size(), 0)};
    bool changed = false;
    for (const StoredFault& f : faults) {
        if (f.kind == StoredFault::Kind::Track || !appliesTo(f, writesSoFar)) continue;
        for (const SectorPlace& p : places) {
            if (p.sector != f.sector) continue;
            if (f.kind == StoredFault::Kind::Byte) {
                ed.changeDataByte(p.startBit, 100);
            } else {
                for (size_t k = 0; k < size_t(SectorBytes); ++k) ed.changeDataByte(p.startBit, k);
            }
            changed = true;
        }
    }
    return changed ? rebuild(track, tb, ed.touched, cellNs) : track;
}

bool storedFaultKeepsTrack(const std::vector<StoredFault>& faults, int trackNumber, uint64_t writesSoFar) {
    for (const StoredFault& f : faults)
        if (f.kind == StoredFault::Kind::Track && f.cylinder * 2 + f.head == trackNumber && appliesTo(f, writesSoFar))
            return true;
    return false;
}

}  // namespace sim
