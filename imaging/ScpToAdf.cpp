// An SCP flux image decoded into an ADF file. What is taken from the image (the whole layout
// is drawn in imaging/ScpLayout.h):
//
//   header       checked as for writing it to a disk: "SCP", both heads, a floppy image
//   table[t]     the block of track t = cylinder x 2 + head; 0 = the image lacks the track
//   block        "TRK" t, then per revolution (duration, value count, data offset), values in
//                ticks of (resolution + 1) x 25 ns, a 0 adding 65536 ticks to the next value
//
// The ADF has 80 cylinders, or 82 when cylinder 80 or 81 of the image holds sectors; cylinders
// beyond are left out. A track the image lacks, or whose block is cut off or names another
// track, comes out as missing sectors. Tracks are independent, so several threads decode them; each reads its blocks
// through one lock and writes only its own part of the image and the map.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

#include "base/FileSystem.h"
#include "base/ImageFile.h"
#include "imaging/FluxConversion.h"
#include "imaging/FluxDecoder.h"
#include "imaging/SectorCodec.h"
#include "imaging/TrackFluxDecoder.h"

namespace Tarvelin {
namespace {

constexpr int ExtraCylindersFrom = 80;  // sectors on tracks 160 to 163 make the image 82 cylinders long
constexpr int LongestCylinders = 82;
constexpr unsigned MaxThreads = 8;
// A revolution holds at most 200000 cells, so at most 100000 transitions; a block that claims
// more is not a floppy's.
constexpr uint32_t MaxRevolutionValues = 1u << 18;
constexpr size_t MaxRevolutionsUsed = 8;
constexpr size_t MaxTrackValues = 1u << 20;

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
    uint32_t durationTicks = 0;
};

// The revolutions of track t's block; false when the block does not hold them whole.
bool revolutionsOf(SharedSource& source, uint64_t block, int track, int revolutions,
                   std::vector<RevolutionSpan>& spans) {
    spans.clear();
    uint8_t tag[ScpBlockTagBytes];
    if (!source.read(block, tag) || std::memcmp(tag, "TRK", 3) != 0 || tag[3] != uint8_t(track)) return false;
    std::vector<uint8_t> entries(ScpRevolutionEntryBytes * size_t(revolutions));
    if (!source.read(block + ScpBlockTagBytes, entries)) return false;
    for (int r = 0; r < revolutions; ++r) {
        const uint8_t* entry = entries.data() + ScpRevolutionEntryBytes * size_t(r);
        const RevolutionSpan span{block + scpLoad32(entry + 8), scpLoad32(entry + 4), scpLoad32(entry)};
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

class TrackDecoder {
public:
    TrackDecoder(SharedSource& source, const ScpReader& reader, bool hd)
        : source_(source), reader_(reader), sectorsPerTrack_(geometryFor(hd).sectorsPerTrack), flux_(hd) {}

    // Decodes track t into its part of the image and its map record; false when its block is
    // unreadable. anySector tells whether the flux holds sectors of the track at all.
    bool decode(int t, std::span<uint8_t> trackData, TrackRecord& record, bool& anySector);

private:
    SharedSource& source_;
    const ScpReader& reader_;
    const int sectorsPerTrack_;
    std::vector<RevolutionSpan> spans_;
    std::vector<uint8_t> values_;
    std::vector<uint32_t> intervals_;
    std::vector<size_t> ends_;
    std::vector<FluxRevolution> revolutions_;
    TrackFluxDecoder flux_;
    TrackFluxOutcome outcome_;
};

bool TrackDecoder::decode(int t, std::span<uint8_t> trackData, TrackRecord& record, bool& anySector) {
    record = {};
    record.done = true;
    record.sectors.fill(SectorState::Missing);
    std::fill(trackData.begin(), trackData.end(), 0);
    anySector = false;
    if (!revolutionsOf(source_, reader_.tableEntry(t), t, reader_.header().revolutions, spans_)) return false;

    // Whatever the block claims, at most MaxRevolutionsUsed revolutions of a floppy's length are
    // held: several revolutions may point at one huge area of a small file.
    const uint32_t tickNs = reader_.header().tickNs();
    intervals_.clear();
    ends_.clear();
    size_t total = 0;
    for (const RevolutionSpan& span : spans_) {
        if (span.values > MaxRevolutionValues) return false;
        if (ends_.size() == MaxRevolutionsUsed || total + span.values > MaxTrackValues) break;
        total += span.values;
        values_.resize(2 * size_t(span.values));
        if (!source_.read(span.offset, values_)) return false;
        appendIntervals(values_, tickNs, intervals_);
        ends_.push_back(intervals_.size());
    }
    revolutions_.clear();
    size_t from = 0;
    for (size_t r = 0; r < ends_.size(); ++r) {
        revolutions_.push_back({std::span<const uint32_t>(intervals_).subspan(from, ends_[r] - from),
                                uint64_t(spans_[r].durationTicks) * tickNs});
        from = ends_[r];
    }
    flux_.decode(revolutions_, t / 2, t % 2 ? DiskSurface::Upper : DiskSurface::Lower, outcome_);
    anySector = outcome_.anySector;
    std::copy(outcome_.data.begin(), outcome_.data.end(), trackData.begin());
    for (int n = 0; n < sectorsPerTrack_; ++n) {
        record.sectors[size_t(n)] = outcome_.states[size_t(n)];
        record.origins[size_t(n)] = outcome_.origins[size_t(n)];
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
        if (spans.front().values > MaxRevolutionValues) continue;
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
    int highestCylinder = -1;
    for (int t = 0; t < int(ScpTrackEntries); ++t) {
        if (reader.tableEntry(t) == 0) continue;
        ++out.facts.tracksInImage;
        highestCylinder = t / DiskHeads;
    }
    const int decoded = LongestCylinders * DiskHeads;
    out.facts.revolutions = reader.header().revolutions;
    out.facts.tickNs = reader.header().tickNs();
    if (density == DensityChoice::FromImage) {
        std::vector<uint32_t> intervals;
        out.facts.densityFromFlux = firstIntervals(shared, reader, decoded, intervals);
        out.facts.hd = out.facts.densityFromFlux && looksHighDensity(intervals);
    } else {
        out.facts.hd = density == DensityChoice::HD;
    }

    const TrackGeometry& geometry = geometryFor(out.facts.hd);
    std::vector<TrackRecord> records(static_cast<size_t>(decoded));
    std::vector<uint8_t> holdsSectors(size_t(decoded), 0);
    std::vector<uint8_t> unreadable(size_t(decoded), 0);
    out.adf.assign(size_t(decoded) * geometry.adfTrackBytes, 0);

    std::atomic<int> next{0};
    auto work = [&] {
        TrackDecoder decoder(shared, reader, out.facts.hd);
        for (int t; (t = next.fetch_add(1)) < decoded;) {
            std::span<uint8_t> trackData(out.adf.data() + size_t(t) * geometry.adfTrackBytes, geometry.adfTrackBytes);
            TrackRecord& record = records[size_t(t)];
            bool anySector = false;
            if (reader.tableEntry(t) == 0) {
                record.done = true;  // in the image as zeros
                record.sectors.fill(SectorState::Missing);
            } else if (!decoder.decode(t, trackData, record, anySector)) {
                unreadable[size_t(t)] = 1;
            }
            holdsSectors[size_t(t)] = anySector;
        }
    };
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, MaxThreads);
    std::vector<std::thread> helpers;
    for (unsigned i = 1; i < threads; ++i) helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers) helper.join();

    // Cylinders 80 and 81 belong to the disk only when they hold sectors: other tools capture
    // a few unformatted cylinders past the end.
    const bool longDisk = std::any_of(holdsSectors.begin() + ExtraCylindersFrom * DiskHeads, holdsSectors.end(),
                                      [](uint8_t b) { return b != 0; });
    const int cylinders = longDisk ? LongestCylinders : StandardCylinders;
    if (highestCylinder >= cylinders) {
        out.facts.leftOutFrom = cylinders;
        out.facts.leftOutTo = highestCylinder;
    }
    out.map = SectorMap(out.facts.hd, cylinders);
    for (int t = 0; t < cylinders * DiskHeads; ++t) {
        out.map.track(t) = records[size_t(t)];
        out.facts.unreadableTracks += unreadable[size_t(t)];
    }
    out.adf.resize(size_t(cylinders * DiskHeads) * geometry.adfTrackBytes);
    const SectorTotals totals = out.map.totals();
    out.result = totals.bad + totals.missing > 0 ? ConversionResult::PartialSuccess : ConversionResult::Success;
    return out;
}

ScpToAdfOutcome decodeScpFile(const std::wstring& input, DensityChoice density, MissingFill fill) {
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
    return out;
}

ScpToAdfOutcome convertScpToAdf(const std::wstring& input, const std::wstring& output, DensityChoice density,
                                MissingFill fill) {
    ScpToAdfOutcome out = decodeScpFile(input, density, fill);
    if (out.result != ConversionResult::Success && out.result != ConversionResult::PartialSuccess) return out;

    ImageFileWriter file;
    if (!file.create(output)) {
        out.result = ConversionResult::OutputCreateError;
        return out;
    }
    if (!file.write(out.adf) || !file.keep()) {
        file.discard();
        out.result = ConversionResult::OutputWriteError;
    }
    return out;
}

}  // namespace Tarvelin
