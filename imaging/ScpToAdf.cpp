// An SCP flux image decoded into an ADF file. What is taken from the image (the whole layout
// is drawn in imaging/ScpLayout.h):
//
//   header       checked as for writing it to a disk: "SCP", both heads, a floppy image
//   table[t]     the block of track t = cylinder x 2 + head; 0 = the image lacks the track
//   block        "TRK" t, then per revolution (duration, value count, data offset), values in
//                ticks of (resolution + 1) x 25 ns, a 0 adding 65536 ticks to the next value
//
// The ADF has 80 cylinders, or 82 when the image holds tracks of cylinder 80 or 81. A track
// the image lacks, or whose block is cut off or names another track, comes out as missing
// sectors. Tracks are independent, so several threads decode them; each reads its blocks
// through one lock and writes only its own part of the image and the map.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

#include "base/FileSystem.h"
#include "base/ReplacingFile.h"
#include "imaging/FluxConversion.h"
#include "imaging/FluxDecoder.h"
#include "imaging/SectorCodec.h"

namespace Tarvelin {
namespace {

constexpr int ExtraCylindersFrom = 80;  // tracks 160 to 163 make the image 82 cylinders long
constexpr int LongestCylinders = 82;
constexpr unsigned MaxThreads = 8;
constexpr size_t VoteFrom = 3;  // copies needed before a vote can make a sector good

// The source shared by the decoding threads.
class SharedSource {
public:
    explicit SharedSource(ScpSource& source) : source_(source), size_(source.size()) {}
    bool read(uint64_t offset, std::span<uint8_t> out) {
        if (offset > size_ || out.size() > size_ - offset) return false;
        const std::lock_guard<std::mutex> lock(mutex_);
        return source_.read(offset, out);
    }
    uint64_t size() const { return size_; }

private:
    ScpSource& source_;
    const uint64_t size_;
    std::mutex mutex_;
};

struct RevolutionSpan {
    uint64_t offset = 0;  // of its first value in the file
    uint32_t values = 0;
};

// The revolutions of track t's block; empty when the block does not hold them whole.
bool revolutionsOf(SharedSource& source, uint64_t block, int track, int revolutions,
                   std::vector<RevolutionSpan>& spans) {
    spans.clear();
    uint8_t tag[ScpBlockTagBytes];
    if (!source.read(block, tag) || std::memcmp(tag, "TRK", 3) != 0 || tag[3] != uint8_t(track)) return false;
    std::vector<uint8_t> entries(ScpRevolutionEntryBytes * size_t(revolutions));
    if (!source.read(block + ScpBlockTagBytes, entries)) return false;
    for (int r = 0; r < revolutions; ++r) {
        const uint8_t* entry = entries.data() + ScpRevolutionEntryBytes * size_t(r);
        const RevolutionSpan span{block + scpLoad32(entry + 8), scpLoad32(entry + 4)};
        if (span.offset > source.size() || 2 * uint64_t(span.values) > source.size() - span.offset) return false;
        spans.push_back(span);
    }
    return true;
}

// Appends the intervals (ns) of big-endian tick values. Flux values are never 0 but as
// markers of long intervals, which few images have: the plain loop, which the compiler turns
// into vector code, goes first and the careful one only runs when it met a 0.
void appendIntervals(std::span<const uint8_t> values, uint32_t tickNs, std::vector<uint32_t>& intervals) {
    const size_t first = intervals.size(), count = values.size() / 2;
    intervals.resize(first + count);
    uint32_t* out = intervals.data() + first;
    const uint8_t* in = values.data();
    uint32_t zeros = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t value = uint32_t(in[2 * i]) << 8 | in[2 * i + 1];
        zeros |= value == 0;
        out[i] = value * tickNs;  // at most 65535 x 6400 ns: no overflow
    }
    if (!zeros) return;

    size_t written = 0;
    uint64_t carry = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t value = uint32_t(in[2 * i]) << 8 | in[2 * i + 1];
        if (value == 0) {
            carry += ScpValueCarry;
            continue;
        }
        const uint64_t ns = (carry + value) * tickNs;
        out[written++] = uint32_t(std::min<uint64_t>(ns, std::numeric_limits<uint32_t>::max()));
        carry = 0;
    }
    intervals.resize(first + written);
}

// A bitwise vote over the bad copies of one sector (a bit is set when at least half the copies
// have it); true, with the voted data, when it gives the checksum the copies stored.
bool voteOverCopies(const std::vector<DecodedSector>& copies, std::array<uint8_t, SectorDataBytes>& data) {
    if (copies.size() < VoteFrom) return false;
    const size_t half = (copies.size() + 1) / 2;
    auto majority = [&](auto bitOf) {
        uint32_t word = 0;
        for (int bit = 0; bit < 32; ++bit) {
            size_t set = 0;
            for (const DecodedSector& copy : copies) set += bitOf(copy, bit);
            if (set >= half) word |= 1u << bit;
        }
        return word;
    };
    const uint32_t stored = majority([](const DecodedSector& s, int bit) { return (s.dataChecksum >> bit) & 1u; });
    for (size_t i = 0; i < SectorDataBytes; i += 4) {
        const uint32_t word = majority([i](const DecodedSector& s, int bit) {
            return (uint32_t(s.data[i + size_t(bit) / 8]) >> (bit % 8)) & 1u;
        });
        for (size_t b = 0; b < 4; ++b) data[i + b] = uint8_t(word >> (8 * b));
    }
    std::array<uint8_t, 2 * SectorDataBytes> encoded{};
    return encodeOddEven(data, encoded) == stored;
}

class TrackDecoder {
public:
    TrackDecoder(SharedSource& source, const ScpReader& reader, bool hd)
        : source_(source),
          reader_(reader),
          hd_(hd),
          cellNs_(hd ? HdCellNs : DdCellNs),
          sectorsPerTrack_(geometryFor(hd).sectorsPerTrack) {}

    // Decodes track t into its part of the image and its map record; false when its block is
    // unreadable.
    bool decode(int t, std::span<uint8_t> trackData, TrackRecord& record);

private:
    bool load(const RevolutionSpan& span) {
        values_.resize(2 * size_t(span.values));
        if (!source_.read(span.offset, values_)) return false;
        appendIntervals(values_, reader_.header().tickNs(), intervals_);
        return true;
    }
    // The quick steady decoding first; when that leaves sectors bad or missing, the clock
    // that follows the flux, with the good ones kept and the bad copies of the quick pass
    // forgotten (the clock finds them again, and a copy must not count twice in a vote).
    void findIn(int t) {
        const DiskSurface side = t % 2 ? DiskSurface::Upper : DiskSurface::Lower;
        steadyFluxToMfm(intervals_, cellNs_, mfm_);
        findSectors(mfm_, hd_, t / 2, side, store_, false);
        if (int(store_.good.size()) >= sectorsPerTrack_) return;
        forgetBadCopies();
        fluxToMfm(intervals_, cellNs_, mfm_);
        findSectors(mfm_, hd_, t / 2, side, store_, false);
    }

    void forgetBadCopies() {
        for (auto& copies : store_.candidates) copies.clear();
    }

    SharedSource& source_;
    const ScpReader& reader_;
    const bool hd_;
    const uint32_t cellNs_;
    const int sectorsPerTrack_;
    std::vector<RevolutionSpan> spans_;
    std::vector<uint8_t> values_;
    std::vector<uint32_t> intervals_;
    std::vector<uint8_t> mfm_;
    SectorStore store_;
};

bool TrackDecoder::decode(int t, std::span<uint8_t> trackData, TrackRecord& record) {
    record = {};
    record.done = true;
    record.sectors.fill(SectorState::Missing);
    std::fill(trackData.begin(), trackData.end(), 0);
    store_.clear();
    if (!revolutionsOf(source_, reader_.tableEntry(t), t, reader_.header().revolutions, spans_)) return false;

    intervals_.clear();
    if (!load(spans_.front())) return false;
    findIn(t);
    if (int(store_.good.size()) < sectorsPerTrack_ && spans_.size() > 1) {
        // All revolutions in a row, as the drive turned: a sector across the index is whole.
        intervals_.clear();
        for (const RevolutionSpan& span : spans_)
            if (!load(span)) return false;
        forgetBadCopies();
        findIn(t);
    }

    for (const DecodedSector& sector : store_.good) {
        const size_t n = size_t(sector.sectorNumber());
        std::copy(sector.data.begin(), sector.data.end(), trackData.begin() + long(n * SectorDataBytes));
        record.sectors[n] = SectorState::Good;
    }
    std::array<uint8_t, SectorDataBytes> voted{};
    for (int n = 0; n < sectorsPerTrack_; ++n) {
        const auto& copies = store_.candidates[size_t(n)];
        if (record.sectors[size_t(n)] == SectorState::Good || copies.empty()) continue;
        const bool recovered = voteOverCopies(copies, voted);
        const auto& data = recovered ? voted : copies.front().data;
        std::copy(data.begin(), data.end(), trackData.begin() + long(size_t(n) * SectorDataBytes));
        record.sectors[size_t(n)] = recovered ? SectorState::Good : SectorState::BadChecksum;
    }
    return true;
}

// The intervals of the first readable revolution in the image, for telling the density.
bool firstIntervals(SharedSource& source, const ScpReader& reader, int tracks, std::vector<uint32_t>& intervals) {
    std::vector<RevolutionSpan> spans;
    std::vector<uint8_t> values;
    for (int t = 0; t < tracks; ++t) {
        if (reader.tableEntry(t) == 0 || !revolutionsOf(source, reader.tableEntry(t), t, reader.header().revolutions, spans))
            continue;
        values.resize(2 * size_t(spans.front().values));
        if (!source.read(spans.front().offset, values)) continue;
        intervals.clear();
        appendIntervals(values, reader.header().tickNs(), intervals);
        if (!intervals.empty()) return true;
    }
    return false;
}

ConversionResult readResult(WriteDiskResult r) {
    return r == WriteDiskResult::BadSCPFile ? ConversionResult::BadScpFile : ConversionResult::InputReadError;
}

}  // namespace

ScpToAdfOutcome scpToAdf(ScpSource& source, DensityChoice density) {
    ScpToAdfOutcome out;
    ScpReader reader(source);
    for (WriteDiskResult r : {reader.readHeader(), reader.checkHeader(), reader.readOffsetTable()}) {
        if (r != WriteDiskResult::Success) {
            out.result = readResult(r);
            return out;
        }
    }
    SharedSource shared(source);
    int cylinders = StandardCylinders;
    for (int t = 0; t < LongestCylinders * DiskHeads; ++t) {
        if (reader.tableEntry(t) == 0) continue;
        ++out.facts.tracksInImage;
        if (t >= ExtraCylindersFrom * DiskHeads) cylinders = LongestCylinders;
    }
    const int tracks = cylinders * DiskHeads;
    out.facts.revolutions = reader.header().revolutions;
    out.facts.tickNs = reader.header().tickNs();
    if (density == DensityChoice::FromImage) {
        std::vector<uint32_t> intervals;
        out.facts.densityFromFlux = firstIntervals(shared, reader, tracks, intervals);
        out.facts.hd = out.facts.densityFromFlux && looksHighDensity(intervals);
    } else {
        out.facts.hd = density == DensityChoice::HD;
    }

    const TrackGeometry& geometry = geometryFor(out.facts.hd);
    out.map = SectorMap(out.facts.hd, cylinders);
    out.adf.assign(size_t(tracks) * geometry.adfTrackBytes, 0);

    std::atomic<int> next{0};
    std::atomic<int> unreadable{0};
    auto work = [&] {
        TrackDecoder decoder(shared, reader, out.facts.hd);
        for (int t; (t = next.fetch_add(1)) < tracks;) {
            std::span<uint8_t> trackData(out.adf.data() + size_t(t) * geometry.adfTrackBytes, geometry.adfTrackBytes);
            TrackRecord& record = out.map.track(t);
            if (reader.tableEntry(t) == 0) {
                record.done = true;  // in the image as zeros
                record.sectors.fill(SectorState::Missing);
            } else if (!decoder.decode(t, trackData, record)) {
                ++unreadable;
            }
        }
    };
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, MaxThreads);
    std::vector<std::thread> helpers;
    for (unsigned i = 1; i < threads; ++i) helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers) helper.join();

    out.facts.unreadableTracks = unreadable;
    const SectorTotals totals = out.map.totals();
    out.result = totals.bad + totals.missing > 0 ? ConversionResult::PartialSuccess : ConversionResult::Success;
    return out;
}

ScpToAdfOutcome convertScpToAdf(const std::wstring& input, const std::wstring& output, DensityChoice density,
                                MissingFill fill) {
    ScpToAdfOutcome out;
    FileHandle in = openFile(input, FileAccess::ReadExisting);
    if (!in) {
        out.result = ConversionResult::InputOpenError;
        return out;
    }
    ScpFileSource source(in.get());
    source.measure();  // a size that cannot be had reads as an empty file
    out = scpToAdf(source, density);
    if (out.result != ConversionResult::Success && out.result != ConversionResult::PartialSuccess) return out;
    if (fill == MissingFill::BadSectorFiller) fillMissingSectors(out.adf, out.map);

    ReplacingFile file;
    if (!file.create(output)) {
        out.result = ConversionResult::OutputCreateError;
        return out;
    }
    if (std::fwrite(out.adf.data(), 1, out.adf.size(), file.stream()) != out.adf.size() || !file.keep()) {
        file.discard();
        out.result = ConversionResult::OutputWriteError;
    }
    return out;
}

}  // namespace Tarvelin
