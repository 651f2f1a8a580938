// An SCP flux image decoded into an ADF file. What is taken from the image (the whole layout
// is drawn in imagefile/ScpLayout.h):
//
//   header       checked as for writing it to a disk: "SCP", both heads, a floppy image
//   table[t]     the block of track t = cylinder x 2 + head; 0 = the image lacks the track
//   block        "TRK" t, then per revolution (duration, value count, data offset), values in
//                ticks of (resolution + 1) x 25 ns, a 0 adding 65536 ticks to the next value
//
// The ADF has 80 cylinders, or 82 when cylinder 80 or 81 of the image holds sectors; cylinders
// beyond are left out. A track the image lacks, or whose block is cut off or names another
// track, comes out as missing sectors. Tracks are independent, so several threads decode them
// when there are enough to share; each reads its block itself (a file at an offset of its own,
// so no thread waits for another's read: the tag and entries in one read, the values of the
// revolutions in one more when they lie in a row) and writes only its own part of the image
// and the map.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/FileSystem.h"
#include "base/Processors.h"
#include "codec/FluxDecoder.h"
#include "codec/SectorCodec.h"
#include "codec/TrackFluxDecoder.h"
#include "imagefile/ImageFile.h"
#include "imaging/FluxConversion.h"

namespace Tarvelin {
namespace {

constexpr int ExtraCylindersFrom = 80;  // sectors on tracks 160 to 163 make the image 82 cylinders long
constexpr int LongestCylinders = 82;
constexpr unsigned MaxThreads = 8;
constexpr int TracksPerThread = 8;  // a clean track takes some 30 us: fewer are not worth a thread
// A revolution holds at most 200000 cells, so at most 100000 transitions; a block that claims
// more is not a floppy's.
constexpr uint32_t MaxRevolutionValues = 1u << 18;
constexpr size_t MaxRevolutionsUsed = 8;
constexpr size_t MaxTrackValues = 1u << 20;

// The source shared by the decoding threads: read at once where it allows, else in turn.
class SharedSource {
public:
    explicit SharedSource(ScpSource& source)
        : source_(source), size_(source.size()), concurrent_(source.concurrentReads()) {}
    bool read(uint64_t offset, std::span<uint8_t> out) {
        if (offset > size_ || out.size() > size_ - offset) return false;
        if (concurrent_) return source_.read(offset, out);
        const std::lock_guard<std::mutex> lock(mutex_);
        return source_.read(offset, out);
    }
    uint64_t size() const { return size_; }

private:
    ScpSource& source_;
    const uint64_t size_;
    const bool concurrent_;
    std::mutex mutex_;
};

struct RevolutionSpan {
    uint64_t offset = 0;  // of its first value in the file
    uint32_t values = 0;
    uint32_t durationTicks = 0;
};

// The revolutions of track t's block, read with its tag in one go; false when the block does
// not hold them whole.
bool revolutionsOf(SharedSource& source, uint64_t block, int track, int revolutions, std::vector<uint8_t>& head,
                   std::vector<RevolutionSpan>& spans) {
    spans.clear();
    head.resize(ScpBlockTagBytes + ScpRevolutionEntryBytes * size_t(revolutions));
    if (!source.read(block, head) || std::memcmp(head.data(), "TRK", 3) != 0 || head[3] != uint8_t(track))
        return false;
    for (int r = 0; r < revolutions; ++r) {
        const uint8_t* entry = head.data() + ScpBlockTagBytes + ScpRevolutionEntryBytes * size_t(r);
        const RevolutionSpan span{block + scpLoad32(entry + 8), scpLoad32(entry + 4), scpLoad32(entry)};
        if (span.offset > source.size() || 2 * uint64_t(span.values) > source.size() - span.offset) return false;
        spans.push_back(span);
    }
    return true;
}

// The intervals (ns) of big-endian tick values, written to out; their sum is added to sum.
// Flux values are never 0 but as markers of long intervals, which few images have: the plain
// loop goes first and the careful one only runs when it met a 0. On a little-endian machine
// the plain loop takes four values a load, their bytes swapped side by side.
size_t toIntervals(const uint8_t* in, size_t count, uint32_t tickNs, uint32_t* out, uint64_t& sum) {
    constexpr uint64_t LowBytes = 0x00FF00FF00FF00FFu, Ones = 0x0001000100010001u, Tops = 0x8000800080008000u;
    constexpr uint64_t LowHalves = 0x0000FFFF0000FFFFu;
    uint64_t zeros = 0, ticks = 0;
    size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 4 <= count; i += 4) {
            uint64_t word;
            std::memcpy(&word, in + 2 * i, 8);
            word = (word & LowBytes) << 8 | ((word >> 8) & LowBytes);  // four values, the first lowest
            zeros |= (word - Ones) & ~word & Tops;
            const uint64_t pairs = (word & LowHalves) + ((word >> 16) & LowHalves);
            ticks += (pairs & 0xFFFFFFFFu) + (pairs >> 32);
            out[i] = uint32_t(word & 0xFFFF) * tickNs;
            out[i + 1] = uint32_t((word >> 16) & 0xFFFF) * tickNs;
            out[i + 2] = uint32_t((word >> 32) & 0xFFFF) * tickNs;
            out[i + 3] = uint32_t(word >> 48) * tickNs;
        }
    }
    for (; i < count; ++i) {
        const uint32_t value = uint32_t(in[2 * i]) << 8 | in[2 * i + 1];
        zeros |= value == 0;
        ticks += value;
        out[i] = value * tickNs;  // at most 65535 x 6400 ns: no overflow
    }
    if (zeros == 0) {
        sum += ticks * tickNs;
        return count;
    }
    size_t written = 0;
    uint64_t carry = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t value = uint32_t(in[2 * i]) << 8 | in[2 * i + 1];
        if (value == 0) {
            carry += ScpValueCarry;
            continue;
        }
        const uint64_t ns = std::min<uint64_t>((carry + value) * tickNs, std::numeric_limits<uint32_t>::max());
        out[written++] = uint32_t(ns);
        sum += ns;
        carry = 0;
    }
    return written;
}

class TrackDecoder {
public:
    TrackDecoder(SharedSource& source, const ScpReader& reader, bool hd)
        : source_(source), reader_(reader), sectorsPerTrack_(geometryFor(hd).sectorsPerTrack), flux_(hd) {}

    // Decodes track t into its part of the image and its map record; false when its block is
    // unreadable. anySector tells whether the flux holds sectors of the track at all.
    bool decode(int t, std::span<uint8_t> trackData, TrackRecord& record, bool& anySector);

private:
    bool load(size_t count);

    SharedSource& source_;
    const ScpReader& reader_;
    const int sectorsPerTrack_;
    std::vector<uint8_t> head_;
    std::vector<RevolutionSpan> spans_;
    std::vector<uint8_t> values_;      // only grows: it is not filled again for every track
    std::vector<uint32_t> intervals_;  // likewise
    std::vector<FluxRevolution> revolutions_;
    TrackFluxDecoder flux_;
    TrackFluxOutcome outcome_;
};

// The values of the first `count` spans, as intervals.
bool TrackDecoder::load(size_t count) {
    size_t total = 0;
    bool inARow = true;
    for (size_t r = 0; r < count; ++r) {
        total += spans_[r].values;
        if (r > 0) inARow &= spans_[r].offset == spans_[r - 1].offset + 2 * uint64_t(spans_[r - 1].values);
    }
    if (values_.size() < 2 * total) values_.resize(2 * total);
    if (intervals_.size() < total) intervals_.resize(total);
    if (count > 0 && inARow && !source_.read(spans_[0].offset, std::span(values_).first(2 * total))) return false;
    const uint32_t tickNs = reader_.header().tickNs();
    revolutions_.clear();
    size_t from = 0, at = 0;
    for (size_t r = 0; r < count; ++r) {
        const size_t bytes = 2 * size_t(spans_[r].values);
        if (!inARow && !source_.read(spans_[r].offset, std::span(values_).subspan(from, bytes))) return false;
        uint64_t sum = 0;
        const size_t written = toIntervals(values_.data() + from, spans_[r].values, tickNs, intervals_.data() + at, sum);
        revolutions_.push_back({std::span<const uint32_t>(intervals_).subspan(at, written),
                                uint64_t(spans_[r].durationTicks) * tickNs, sum});
        from += bytes;
        at += written;
    }
    return true;
}

bool TrackDecoder::decode(int t, std::span<uint8_t> trackData, TrackRecord& record, bool& anySector) {
    record = {};
    record.done = true;
    record.sectors.fill(SectorState::Missing);
    std::fill(trackData.begin(), trackData.end(), 0);
    anySector = false;
    if (!revolutionsOf(source_, reader_.tableEntry(t), t, reader_.header().revolutions, head_, spans_)) return false;

    // Whatever the block claims, at most MaxRevolutionsUsed revolutions of a floppy's length are
    // held: several revolutions may point at one huge area of a small file.
    size_t used = 0, total = 0;
    for (const RevolutionSpan& span : spans_) {
        if (span.values > MaxRevolutionValues) return false;
        if (used == MaxRevolutionsUsed || total + span.values > MaxTrackValues) break;
        total += span.values;
        ++used;
    }
    if (!load(used)) return false;
    flux_.decode(revolutions_, t / 2, t % 2 ? DiskSurface::Upper : DiskSurface::Lower, outcome_);
    anySector = outcome_.anySector;
    std::copy(outcome_.data.begin(), outcome_.data.end(), trackData.begin());
    for (int n = 0; n < sectorsPerTrack_; ++n) {
        record.sectors[size_t(n)] = outcome_.states[size_t(n)];
        record.origins[size_t(n)] = outcome_.origins[size_t(n)];
    }
    return true;
}

// The intervals of the first readable revolution in the image, for telling the density; the
// track they are of, -1 when there is none.
int firstIntervals(SharedSource& source, const ScpReader& reader, int tracks, std::vector<uint32_t>& intervals) {
    std::vector<uint8_t> head, values;
    std::vector<RevolutionSpan> spans;
    for (int t = 0; t < tracks; ++t) {
        if (reader.tableEntry(t) == 0 ||
            !revolutionsOf(source, reader.tableEntry(t), t, reader.header().revolutions, head, spans))
            continue;
        if (spans.front().values > MaxRevolutionValues) continue;
        values.resize(2 * size_t(spans.front().values));
        if (!source.read(spans.front().offset, values)) continue;
        intervals.resize(spans.front().values);
        uint64_t sum = 0;
        intervals.resize(toIntervals(values.data(), spans.front().values, reader.header().tickNs(), intervals.data(), sum));
        if (!intervals.empty()) return t;
    }
    return -1;
}

// The density of the image from the intervals of the first readable track. Where the share of
// short intervals says little either way, it is the density at which that track's decoding
// finds sectors of it.
bool highDensityFrom(std::span<const uint32_t> intervals, int track) {
    const bool guessed = looksHighDensity(intervals);
    if (densityIsPlain(intervals)) return guessed;
    auto findsSectors = [&](bool hd) {
        TrackFluxDecoder decoder(hd);
        TrackFluxOutcome outcome;
        const FluxRevolution revolution{intervals, 0};
        decoder.decode({&revolution, 1}, track / 2, track % 2 ? DiskSurface::Upper : DiskSurface::Lower, outcome);
        return outcome.anySector;
    };
    return !findsSectors(guessed) && findsSectors(!guessed) ? !guessed : guessed;
}

ConversionResult readResult(ScpReadResult r) {
    return r == ScpReadResult::BadFile ? ConversionResult::BadScpFile : ConversionResult::InputReadError;
}

}  // namespace

ScpToAdfOutcome scpToAdf(ScpSource& source, DensityChoice density) {
    ScpToAdfOutcome out;
    ScpReader reader(source);
    for (ScpReadResult r : {reader.readHeader(), reader.checkHeader(), reader.readOffsetTable()}) {
        if (r != ScpReadResult::Success) {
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
        const int first = firstIntervals(shared, reader, decoded, intervals);
        out.facts.densityFromFlux = first >= 0;
        out.facts.hd = out.facts.densityFromFlux && highDensityFrom(intervals, first);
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
    // A thread that cannot be made leaves its tracks to the others.
    const unsigned threads = std::clamp(std::min(usableProcessors(), unsigned(out.facts.tracksInImage / TracksPerThread)),
                                        1u, MaxThreads);
    std::vector<std::thread> helpers;
    try {
        for (unsigned i = 1; i < threads; ++i) helpers.emplace_back(work);
    } catch (const std::system_error&) {
    }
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
