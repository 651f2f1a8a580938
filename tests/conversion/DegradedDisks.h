#pragma once
// SCP images of a disk as a worn drive would capture it, made from an ADF: each track written
// at its own speed with a splice in its gap, without index alignment (the index falls at a
// random point of each track), read back by a drive that turns off speed, wobbles and moves
// every transition by Gaussian jitter, for one or more revolutions. Tracks may also end as
// the ADF writer leaves them on a board, with a sync worn away, or part written. For the
// decoder's tests and the degraded-corpus benchmark.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "base/TrackGeometry.h"
#include "codec/AdfTrackImage.h"
#include "codec/SectorCodec.h"
#include "imagefile/ScpLayout.h"

namespace Tarvelin::testing {

// How each track was written. The board writes no interval shorter than two cells: where the
// ADF writer's image has a 1 right after a 1 (its gap after a sector that ends in a 1), that 1
// and everything after it land a cell late.
enum class TrackShape {
    Gap,              // sectors, then gap to the end of the revolution with the splice in it
    AdfWriter,        // the ADF writer's whole image from a random point (lead-in, sectors, seven
                      // AA and the last byte) at 290-310 rpm: its end overwrites its start
    AdfWriterAligned, // its image from the index without the lead-in, the rest of the
                      // revolution as the blank disk had it (no flux)
    ScratchedSync,    // Gap, with the sync words of one sector (not the first) worn to gap
    PartlyFormatted,  // the write of Gap stopped after some sector, before the next sync was
                      // whole; unformatted surface (noise or no flux) after it
};

struct Degradation {
    int revolutions = 1;
    TrackShape shape = TrackShape::Gap;
    bool randomCut = false;  // else the index falls in the gap before sector 0
    double jitter = 0;       // standard deviation of each transition, in cells
    double speed = 1.0;      // the reading drive's cell against the written one: 1.1 is 10% slow
    double wobble = 0;       // +- share of speed, as a sine ...
    double wobbleCells = 100000;  // ... over this many cells (100000: once a DD revolution)
    uint32_t seed = 1;
};

// The MFM cells of one written track as a ring: the sectors in order from cell 0, then gap. A
// drive writes at its own speed, so the ring is rarely a whole number of bytes: ringCells
// says where it ends.
struct WrittenRing {
    std::vector<uint8_t> bytes;
    size_t cells = 0;
    // Where the write met its own start, in the gap: the cells after it are out of step with
    // those before by this share of a cell.
    size_t spliceCell = 0;
    double spliceShift = 0;
    size_t indexCell = 0;  // where the index lies when a track is not cut at random
};

// The cells of MFM bytes as the board writes them: no 1 a cell after a 1.
inline std::vector<uint8_t> cellsAsWritten(std::span<const uint8_t> mfm) {
    std::vector<uint8_t> cells;
    cells.reserve(mfm.size() * 8 + 64);
    int last = 0;
    for (size_t i = 0; i < mfm.size() * 8; ++i) {
        const int bit = (mfm[i / 8] >> (7 - i % 8)) & 1;
        if (bit && last) cells.push_back(0);
        cells.push_back(uint8_t(bit));
        last = bit;
    }
    return cells;
}

inline void setCell(std::vector<uint8_t>& ring, size_t cell, int bit) {
    const uint8_t mask = uint8_t(0x80u >> (cell % 8));
    ring[cell / 8] = uint8_t(bit ? ring[cell / 8] | mask : ring[cell / 8] & ~mask);
}

// The ADF writer's image (from the index without its lead-in when aligned) written at
// writeSpeed from cell 0 of a blank track: a stretch longer than the revolution overwrites its
// own start, and the write's end is the splice.
inline WrittenRing adfWriterRing(std::span<const uint8_t> trackData, int cylinder, DiskSurface side, bool hd,
                                 double writeSpeed, bool aligned) {
    AdfTrackImage image(hd);
    image.build(cylinder, side, trackData);
    const std::vector<uint8_t> cells = cellsAsWritten(
        std::span<const uint8_t>(image.sendData(aligned), image.sendLength(aligned)));
    const size_t ringCells = size_t(std::lround((hd ? 200000.0 : 100000.0) / writeSpeed));
    WrittenRing ring{std::vector<uint8_t>((ringCells + 7) / 8, 0), ringCells};
    for (size_t i = 0; i < cells.size(); ++i) setCell(ring.bytes, i % ringCells, cells[i]);
    ring.spliceCell = cells.size() % ringCells;
    return ring;
}

inline WrittenRing writtenRing(std::span<const uint8_t> trackData, int cylinder, DiskSurface side, bool hd,
                               double writeSpeed) {
    const size_t sectors = size_t(geometryFor(hd).sectorsPerTrack);
    const size_t cells = size_t(std::lround((hd ? 200000.0 : 100000.0) / writeSpeed));
    std::vector<uint8_t> ring((cells + 7) / 8, 0xAA);
    uint8_t previous = 0xAA;
    for (size_t s = 0; s < sectors; ++s)
        encodeSector(cylinder, side, hd, int(s), trackData.subspan(s * SectorDataBytes, SectorDataBytes),
                     std::span<uint8_t>(ring).subspan(s * MfmSectorBytes, MfmSectorBytes), previous);
    if (previous & 1) ring[sectors * MfmSectorBytes] = 0x2A;
    return {ring, cells, (sectors * MfmSectorBytes * 8 + cells) / 2, 0, cells - 2000};
}

// The sync words of sector n worn to gap: the sector is lost, the one before it is not.
inline void scratchSync(WrittenRing& ring, size_t n) {
    std::fill_n(ring.bytes.begin() + long(n * MfmSectorBytes + 4), 4, uint8_t(0xAA));
}

// Everything from `cell` on unformatted: random flux of 1 to 10 cells, or none.
inline void unformattedFrom(WrittenRing& ring, size_t cell, bool noise, std::mt19937& random) {
    size_t next = cell + 1 + random() % 10;
    for (size_t i = cell; i < ring.cells; ++i) {
        const bool transition = noise && i == next;
        if (transition) next = i + 1 + random() % 10;
        setCell(ring.bytes, i, transition);
    }
    ring.spliceCell = cell;
}

// The flux of a ring read for d.revolutions turns from an index at cell indexCell, as SCP
// revolutions of 25 ns ticks: each interval belongs to the revolution it ends in, the first
// one measured from the index, the duration is index to index.
struct CapturedRevolution {
    uint32_t duration = 0;
    std::vector<uint16_t> values;
};

inline std::vector<CapturedRevolution> captureRing(const WrittenRing& written, size_t indexCell, double cellNs,
                                                   const Degradation& d, std::mt19937& random) {
    std::normal_distribution<double> jitter(0.0, d.jitter * cellNs);
    const std::vector<uint8_t>& ring = written.bytes;
    const size_t ringCells = written.cells;
    const double pi = std::acos(-1.0);
    std::vector<CapturedRevolution> out(size_t(d.revolutions));
    double clock = 0;
    int64_t lastTick = 0;
    for (size_t r = 0; r < out.size(); ++r) {
        const int64_t revolutionStart = std::llround(clock / ScpBaseTickNs);
        for (size_t k = 0; k < ringCells; ++k) {
            const double cellCount = double(r * ringCells + k);
            clock += cellNs * d.speed * (1.0 + d.wobble * std::sin(2 * pi * cellCount / d.wobbleCells));
            const size_t bit = (indexCell + k) % ringCells;
            if (bit == written.spliceCell) clock += written.spliceShift * cellNs * d.speed;
            if (((ring[bit / 8] >> (7 - bit % 8)) & 1) == 0) continue;
            const double at = clock + (d.jitter > 0 ? jitter(random) : 0.0);
            const int64_t tick = std::max<int64_t>(std::llround(at / ScpBaseTickNs), lastTick + 1);
            for (int64_t value = tick - lastTick; value > 0xFFFF; value -= 0x10000) out[r].values.push_back(0);
            out[r].values.push_back(uint16_t((tick - lastTick) & 0xFFFF));
            lastTick = tick;
        }
        out[r].duration = uint32_t(std::llround(clock / ScpBaseTickNs) - revolutionStart);
    }
    return out;
}

struct CapturedTrack {
    int track;
    std::vector<CapturedRevolution> revolutions;
};

// An SCP image of the tracks given, each with the same number of revolutions.
inline std::vector<uint8_t> scpImageOf(const std::vector<CapturedTrack>& tracks, bool hd) {
    std::vector<uint8_t> image(ScpFirstBlockOffset, 0);
    image[0] = 'S', image[1] = 'C', image[2] = 'P';
    image[ScpOffsetDiskType] = ScpWrittenDiskType;
    image[ScpOffsetRevolutions] = tracks.empty() ? 1 : uint8_t(tracks.front().revolutions.size());
    image[ScpOffsetLastTrack] = tracks.empty() ? 0 : uint8_t(tracks.back().track);
    image[ScpOffsetFlags] = uint8_t(0x03 | (hd ? ScpFlagHighDensity : 0));
    for (const CapturedTrack& t : tracks) {
        const size_t block = image.size();
        scpStore32(image.data() + ScpHeaderBytes + 4 * size_t(t.track), uint32_t(block));
        image.insert(image.end(), {'T', 'R', 'K', uint8_t(t.track)});
        uint32_t dataOffset = uint32_t(ScpBlockTagBytes + ScpRevolutionEntryBytes * t.revolutions.size());
        for (const CapturedRevolution& r : t.revolutions) {
            const size_t entry = image.size();
            image.resize(entry + ScpRevolutionEntryBytes);
            scpStore32(image.data() + entry, r.duration);
            scpStore32(image.data() + entry + 4, uint32_t(r.values.size()));
            scpStore32(image.data() + entry + 8, dataOffset);
            dataOffset += uint32_t(2 * r.values.size());
        }
        for (const CapturedRevolution& r : t.revolutions)
            for (uint16_t v : r.values) image.insert(image.end(), {uint8_t(v >> 8), uint8_t(v)});
    }
    return image;
}

// A sector the image cannot hold: worn away or never written.
struct AbsentSector {
    int track;
    int sector;
};

// The whole image: every track of the ADF, then unformattedTracks tracks of noise, as some
// tools capture a few cylinders past the end of a disk. The sectors the shape leaves off the
// disk are added to absent.
inline std::vector<uint8_t> degradedScp(std::span<const uint8_t> adf, bool hd, const Degradation& d,
                                        int unformattedTracks = 0, std::vector<AbsentSector>* absent = nullptr) {
    const TrackGeometry& g = geometryFor(hd);
    const int tracks = int(adf.size() / g.adfTrackBytes);
    const size_t sectors = size_t(g.sectorsPerTrack);
    std::mt19937 random(d.seed);
    std::vector<CapturedTrack> captured;
    for (int t = 0; t < tracks; ++t) {
        const std::span<const uint8_t> data = adf.subspan(size_t(t) * g.adfTrackBytes, g.adfTrackBytes);
        const DiskSurface side = t % 2 ? DiskSurface::Upper : DiskSurface::Lower;
        const bool writer = d.shape == TrackShape::AdfWriter || d.shape == TrackShape::AdfWriterAligned;
        // Written at 297 to 303 rpm; the ADF writer's tracks at 290 to 310.
        const double writeSpeed = writer ? 0.9675 + 0.067 * double(random() % 1001) / 1000.0
                                         : 0.99 + 0.02 * double(random() % 1001) / 1000.0;
        WrittenRing ring = writer ? adfWriterRing(data, t / 2, side, hd, writeSpeed, d.shape == TrackShape::AdfWriterAligned)
                                  : writtenRing(data, t / 2, side, hd, writeSpeed);
        ring.spliceShift = double(random() % 1000) / 1000.0;
        if (d.shape == TrackShape::AdfWriter) ring.indexCell = random() % ring.cells;
        if (d.shape == TrackShape::ScratchedSync) {
            const size_t n = 1 + random() % (sectors - 1);
            scratchSync(ring, n);
            if (absent) absent->push_back({t, int(n)});
        }
        if (d.shape == TrackShape::PartlyFormatted) {
            // Stopped after sector n, somewhere before the next sector's sync is whole.
            const size_t n = random() % (sectors - 1);
            unformattedFrom(ring, (n + 1) * MfmSectorBytes * 8 + random() % 64, random() % 2 == 0, random);
            for (size_t m = n + 1; m < sectors && absent; ++m) absent->push_back({t, int(m)});
        }
        const size_t indexCell = d.randomCut ? random() % ring.cells : ring.indexCell;
        captured.push_back({t, captureRing(ring, indexCell, hd ? 1000.0 : 2000.0, d, random)});
    }
    const double cellTicks = (hd ? 1000.0 : 2000.0) / ScpBaseTickNs;
    for (int t = tracks; t < tracks + unformattedTracks; ++t) {
        CapturedTrack noise{t, std::vector<CapturedRevolution>(size_t(d.revolutions))};
        for (CapturedRevolution& r : noise.revolutions) {
            for (double time = 0; time < (hd ? 200000 : 100000) * cellTicks;) {
                const uint16_t value = uint16_t(cellTicks * (1.0 + double(random() % 900) / 100.0));
                r.values.push_back(value);
                time += value;
                r.duration += value;
            }
        }
        captured.push_back(std::move(noise));
    }
    return scpImageOf(captured, hd);
}

}  // namespace Tarvelin::testing
