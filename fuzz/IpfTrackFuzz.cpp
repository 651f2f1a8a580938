// One IPF track record as the CAPS library hands it over, turned into the intervals the flux
// write takes. The record is outside input: its lengths, splice, weak-area count and the weak
// areas themselves are fuzzed, and its buffers are exactly as long as the library's contract
// makes them (trackLength bits of cells, in place at the end of the input; timingLength timing
// entries), so that any read past what the record allows is caught.
//
// Input: a 20-byte record head (track length, timing length, overlap, weak count, flags:
// bit 0 no track buffer, bit 1 no timing buffer, bit 2 pass every weak area given, not only
// the record's count), the number of weak areas given (1 byte) and 8 bytes for each, then
// timing entries (2 bytes each, as many as the record says and the input holds), then the
// cells. A track length past the limit is kept as it is: such a record is refused unread.
//
// Holds: the views are clipped to what the record allows; no data gives NoData and nothing
// else does; a written track has intervals, lasts no longer than its cells (it is never
// extended past its revolution), starts at the index with offset 0 when it is index aligned
// and within its cells otherwise; the interval count stays within one per cell and the
// long-gap patterns.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "FuzzCheck.h"
#include "imagefile/IpfTrackFlux.h"

using namespace Tarvelin;

namespace {

constexpr size_t HeadBytes = 21;
constexpr uint64_t LongGapPatternNs = 39000;
constexpr size_t LongGapPatternIntervals = 7;

uint32_t load32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < HeadBytes) return 0;
    const uint32_t trackLength = load32(data);
    const uint32_t timingLength = load32(data + 4);
    const int32_t overlap = int32_t(load32(data + 8));
    const uint32_t weakCount = load32(data + 12);
    const uint8_t flags = data[16];
    const size_t areasGiven = data[20];
    size_t at = HeadBytes;

    std::vector<IpfWeakArea> areas;
    for (size_t i = 0; i < areasGiven && at + 8 <= size; ++i, at += 8) areas.push_back({load32(data + at), load32(data + at + 4)});

    // The cells are the input's last bytes; the timing entries come before them.
    const size_t rest = size - at;
    const bool lengthUsable = trackLength > 0 && trackLength <= MaxIpfTrackBits;
    const size_t cellBytes = lengthUsable ? std::min<size_t>((size_t(trackLength) + 7) / 8, rest) : rest;
    const uint32_t cellBits = lengthUsable ? uint32_t(std::min<uint64_t>(trackLength, uint64_t(cellBytes) * 8)) : trackLength;
    const size_t timingAvailable = (rest - cellBytes) / 2;
    std::vector<uint32_t> timing(std::min<size_t>(timingLength, timingAvailable));
    for (size_t i = 0; i < timing.size(); ++i) timing[i] = uint32_t(data[at + 2 * i]) | uint32_t(data[at + 2 * i + 1]) << 8;
    // The cells end where the input ends, so a read past them leaves the fuzzer's own buffer.
    const std::span<const uint8_t> cells(data + size - cellBytes, cellBytes);

    caps::CapsTrackInfoT2 record{};
    record.type = 2;
    record.trackBuffer = (flags & 1) ? nullptr : const_cast<uint8_t*>(cells.data());
    record.trackLength = cellBits;
    record.timingLength = uint32_t(timing.size());
    record.timingBuffer = (flags & 2) ? nullptr : timing.data();
    record.overlap = overlap;
    record.weakCount = weakCount;

    const IpfTrackBits track = ipfTrackBits(record);
    const bool hasData = record.trackBuffer && cellBits > 0 && cellBits <= MaxIpfTrackBits;
    FUZZ_CHECK(track.bits.empty() != hasData);
    if (hasData) {
        FUZZ_CHECK(track.bits.data() == cells.data() && track.bits.size() == (size_t(cellBits) + 7) / 8);
        FUZZ_CHECK(track.lengthBits == cellBits && track.bits.size() <= cells.size());
        FUZZ_CHECK(track.timing.size() <= timing.size() && track.timing.size() <= track.bits.size());
        FUZZ_CHECK(track.weakAreaCount == std::min(weakCount, MaxIpfWeakAreas));
    }

    // The job reads the record's count of weak areas from the library; a damaged library may
    // give more than the count says.
    const size_t passed = (flags & 4) ? areas.size() : std::min<size_t>(areas.size(), track.weakAreaCount);
    const IpfTrackFlux flux = ipfTrackFlux(track, std::span<const IpfWeakArea>(areas.data(), passed));
    FUZZ_CHECK((flux.kind == IpfTrackWrite::NoData) == !hasData);
    if (flux.kind != IpfTrackWrite::Write) {
        FUZZ_CHECK(flux.intervals.empty());
        return 0;
    }

    FUZZ_CHECK(!flux.intervals.empty());
    uint64_t trackNs = 0;
    for (uint32_t j = 0; j < cellBits; ++j) {
        const uint32_t byte = j / 8;
        trackNs += (byte < track.timing.size() ? uint16_t(track.timing[byte]) : 1000u) * 2000ull / 1000;
    }
    uint64_t writtenNs = 0;
    for (uint32_t ns : flux.intervals) writtenNs += ns;
    const size_t mostIntervals = cellBits + LongGapPatternIntervals * (trackNs / LongGapPatternNs + 1);
    FUZZ_CHECK(writtenNs <= trackNs);
    FUZZ_CHECK(flux.intervals.size() <= mostIntervals);
    if (flux.indexAligned)
        FUZZ_CHECK(flux.indexOffset == 0);
    else
        FUZZ_CHECK(flux.indexOffset <= trackNs);
    return 0;
}
