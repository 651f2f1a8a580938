#include "imagefile/IpfTrackFlux.h"

#include <algorithm>
#include <limits>

#include "base/TrackGeometry.h"

namespace Tarvelin {
namespace {

constexpr uint16_t NominalTiming = 1000;
constexpr uint64_t NominalCellNs = 2000;

// A weak area after a long stretch without transitions is written as this pattern, so the
// drive sees flux there rather than one very long interval.
constexpr uint32_t LongGapPattern[] = {8000, 8000, 6000, 4000, 5000, 4000, 4000};
constexpr uint64_t LongGapPatternNs = 39000;
constexpr uint32_t LongGapCells = 400;
constexpr uint64_t ShortestWeakIntervalNs = 3750;

// A track whose splice lies within this many cells of the index is written from the index.
// Its length is fitted to the drive's revolution at the splice by the writer, never extended
// past it: a write longer than a revolution overwrites its own start.
constexpr uint32_t SpliceNearIndexCells = 4;

uint32_t saturated(uint64_t ns) {
    return ns > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max() : uint32_t(ns);
}

uint32_t usableLength(const IpfTrackBits& track) {
    return uint32_t(std::min<uint64_t>({track.lengthBits, uint64_t(track.bits.size()) * 8, MaxIpfTrackBits}));
}

uint32_t spliceCell(const IpfTrackBits& track, uint32_t length) {
    return track.overlap < 0 ? 0 : uint32_t(track.overlap) % length;
}

}  // namespace

IpfTrackBits ipfTrackBits(const caps::CapsTrackInfoT2& record) {
    IpfTrackBits track;
    const uint32_t length = record.trackLength;
    uint8_t* const buffer = record.trackBuffer;
    if (!buffer || length == 0 || length > MaxIpfTrackBits) return track;
    const size_t bytes = (size_t(length) + 7) / 8;
    track.bits = {buffer, bytes};
    track.lengthBits = length;
    track.overlap = record.overlap;
    uint32_t* const timing = record.timingBuffer;
    if (timing) track.timing = {timing, std::min<size_t>(record.timingLength, bytes)};
    track.weakAreaCount = std::min<uint32_t>(record.weakCount, MaxIpfWeakAreas);
    return track;
}

std::vector<IpfCell> ipfTrackCells(const IpfTrackBits& track, std::span<const IpfWeakArea> weakAreas) {
    const uint32_t length = usableLength(track);
    if (length == 0) return {};
    const uint32_t start = spliceCell(track, length);
    std::vector<IpfCell> cells(length);
    for (uint32_t j = 0; j < length; ++j) {
        const uint32_t b = (start + j) % length;
        const uint32_t byte = b / 8;
        cells[j].timing = byte < track.timing.size() ? uint16_t(track.timing[byte]) : NominalTiming;
        cells[j].state = (track.bits[byte] >> (7 - b % 8) & 1) ? IpfCellState::Transition : IpfCellState::Empty;
    }

    // Area positions are from the index; cells are from the splice, wrapping at the end.
    auto cell = [&](int64_t fromIndex) -> IpfCellState& {
        int64_t j = (fromIndex - int64_t(start)) % int64_t(length);
        return cells[size_t(j < 0 ? j + length : j)].state;
    };
    // A weak cell ends an interval as a transition does, so a transition next to a weak area
    // is cleared: two transitions one cell apart are too close to read back.
    for (const IpfWeakArea& area : weakAreas.first(std::min<size_t>(weakAreas.size(), MaxIpfWeakAreas))) {
        const int64_t first = area.start;
        const int64_t size = std::min(area.size, length);  // a longer area already covers the track
        int64_t k = 0;
        if (cell(first - 1) == IpfCellState::Transition) {
            cell(first) = IpfCellState::Empty;
            k = 1;
        }
        for (; k < size; ++k) cell(first + k) = IpfCellState::Weak;
        if (cell(first + size) == IpfCellState::Transition) cell(first + size - 1) = IpfCellState::Empty;
    }
    return cells;
}

IpfTrackFlux ipfCellsToFlux(std::span<const IpfCell> cells, uint32_t start) {
    IpfTrackFlux flux;
    if (cells.empty()) return flux;
    std::vector<uint32_t>& out = flux.intervals;
    uint64_t acc = 0;        // since the last written transition
    uint32_t run = 0;        // cells since the last transition or weak cell
    uint64_t indexTime = 0;  // the cells up to the splice
    for (size_t i = 0; i < cells.size(); ++i) {
        const uint64_t cellTime = cells[i].timing * NominalCellNs / NominalTiming;
        acc += cellTime;
        ++run;
        if (cells[i].state == IpfCellState::Transition) {
            out.push_back(saturated(acc));
            acc = 0;
            run = 0;
        } else if (cells[i].state == IpfCellState::Weak) {
            if (run >= LongGapCells) {
                for (; acc > LongGapPatternNs; acc -= LongGapPatternNs)
                    out.insert(out.end(), std::begin(LongGapPattern), std::end(LongGapPattern));
            }
            // What has gathered is written only when it is long enough to read back as an
            // interval; a shorter rest is dropped.
            if (acc >= ShortestWeakIntervalNs) out.push_back(saturated(acc));
            acc = 0;
            run = 0;
        }
        if (i <= size_t(start) + 1) indexTime += cellTime;
    }
    // Nothing to write: the track is erased instead.
    if (out.empty()) {
        flux.kind = IpfTrackWrite::Erase;
        return flux;
    }
    // The cells after the last transition run on into the first interval, which then starts
    // that much earlier; never before the index.
    if (acc != 0) {
        out[0] = saturated(uint64_t(out[0]) + acc);
        indexTime = indexTime > acc ? indexTime - acc : 0;
    }
    flux.kind = IpfTrackWrite::Write;
    if (start > SpliceNearIndexCells && uint64_t(start) + SpliceNearIndexCells < cells.size()) {
        flux.indexOffset = uint32_t(indexTime);
        flux.indexAligned = false;
    } else {
        flux.indexOffset = 0;
        flux.indexAligned = true;
    }
    return flux;
}

IpfTrackFlux ipfTrackFlux(const IpfTrackBits& track, std::span<const IpfWeakArea> weakAreas) {
    const uint32_t length = usableLength(track);
    if (length == 0) return {};
    const std::vector<IpfCell> cells = ipfTrackCells(track, weakAreas);
    return ipfCellsToFlux(cells, spliceCell(track, length));
}

IpfTrackRange ipfTrackRange(const caps::CapsImageInfo& info) {
    IpfTrackRange range;
    range.firstCylinder = info.lowestCylinder;
    range.lastCylinder = std::min<uint32_t>(info.highestCylinder, HighestCylinder);
    range.firstHead = info.lowestHead;
    range.lastHead = std::min<uint32_t>(info.highestHead, DiskHeads - 1);
    return range;
}

}  // namespace Tarvelin
