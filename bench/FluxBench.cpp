// The flux pieces per track side: a captured stream decoded and cut into three aligned
// revolutions (a side streams for about 200 ms per revolution, so this has to stay far below
// that), the revolutions turned into SCP values, an image's track read back, and the flux
// write's conversion of one track, and the finding of its gap and fit at the splice that an
// SCP write runs before it (while the board waits). "noisy" streams differ from revolution to revolution in 1 %
// of their samples, so the alignment never finds a perfect match and searches its full reach.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "codec/FluxSplice.h"
#include "codec/FluxWriteEncoder.h"
#include "codec/TrackGap.h"
#include "imagefile/ScpReader.h"
#include "imagefile/ScpWriter.h"
#include "imaging/RevolutionToScp.h"
#include "transfer/FluxStreamDecoder.h"
#include "transfer/RotationExtractor.h"

namespace {

using namespace Tarvelin;

constexpr size_t DdRevolutionSamples = 37000;  // about 200 ms of double-density intervals
constexpr size_t HdRevolutionSamples = 72000;
// Samples before the first index pulse. It has to be even, as do the double-density period and the
// pulse offset in sideStream, because the double-density form looks for a pulse only at even
// sample numbers.
constexpr size_t FirstIndex = 8000;

// Draws codes 0, 1, 2 and 3 with weights 10, 6, 3 and 1 out of 20. The generator is seeded, so the
// same seed gives the same disk on every run.
std::vector<uint8_t> diskCodes(size_t count, uint32_t seed) {
    std::vector<uint8_t> codes(count);
    std::mt19937 random(seed);
    for (uint8_t& c : codes) {
        const unsigned r = random() % 20;
        c = uint8_t(r < 10 ? 0 : r < 16 ? 1 : r < 19 ? 2 : 3);
    }
    return codes;
}

// One side's stream: the pre-index run, three revolutions and what follows the last pulse.
std::vector<uint8_t> sideStream(bool hd, bool noisy) {
    // The same codes repeat with an exact period, as a turning disk would give them, while the
    // index pulses and the noise are laid over them. A double-density stream comes to 8000 + 3 *
    // 37000 + 8000 = 127000 samples.
    const size_t period = hd ? HdRevolutionSamples : DdRevolutionSamples;
    std::vector<uint8_t> codes = diskCodes(period, 1);
    const size_t total = FirstIndex + 3 * period + 8000;
    std::set<size_t> pulses;
    // Four pulses bound three revolutions. The odd ones come 12 samples late, at 8000, 45012,
    // 82000 and 119012 for double density, so the distance between pulses is 37012 or 36988 while
    // the data repeats after 37000.
    for (size_t k = 0; k <= 3; ++k) pulses.insert(FirstIndex + k * period + (k % 2 ? 12 : 0));
    std::mt19937 random(2);
    auto codeAt = [&](size_t n) {
        uint8_t c = codes[n % period];
        // About one sample in 100 changes to another code: 0 to 1, 1 to 2, 2 to 0 and 3 to 1. The
        // draw is made afresh for each sample, so the turns differ from one another.
        if (noisy && random() % 100 == 0) c = uint8_t((c + 1) % 3);
        return c;
    };
    std::vector<uint8_t> bytes;
    if (hd) {
        for (size_t n = 0; n < total; n += 4) {
            uint8_t byte = 0;
            for (size_t k = 0; k < 4; ++k) {
                // High density packs four two-bit fields into a byte, the first sample in the top
                // bits. The value 3 marks an index pulse and takes the place of the sample's code,
                // which is why codes are capped at 2. Codes 0, 1, 2, 0 without a pulse give 0x18.
                const unsigned field = pulses.count(n + k) ? 3u : std::min<unsigned>(codeAt(n + k), 2);
                byte = uint8_t(byte | field << (6 - 2 * k));
            }
            bytes.push_back(byte);
        }
    } else {
        // Double density packs two samples into a byte: the pulse flag in bit 7, the fields in
        // bits 6-5 and 4-3, and random low bits, even in a stream that is not noisy. Codes 0 to 2
        // are sent as 1 to 3 and code 3 as 0, so codes 0 and 2 without a pulse give 0x38 plus the
        // random part.
        auto field = [](uint8_t c) { return c == 3 ? 0u : c + 1u; };
        for (size_t n = 0; n < total; n += 2)
            bytes.push_back(uint8_t((pulses.count(n) ? 0x80 : 0) | field(codeAt(n)) << 5 | field(codeAt(n + 1)) << 3 |
                                    unsigned(random() % 8)));
    }
    return bytes;
}

// Runs one side's stream through decoder and extractor. The extractor and the arrays are members,
// so that they are kept from run to run; revolution holds just the latest extraction, since each
// one overwrites the last.
struct SideCapture {
    RotationExtractor extractor;
    std::vector<RotationExtractor::MFMSample> revolution =
        std::vector<RotationExtractor::MFMSample>(RotationExtractor::RevolutionRecords);
    std::vector<ScpRevolution> scp = std::vector<ScpRevolution>(3);

    // Returns the revolutions captured; with toScp each is converted as it arrives.
    size_t run(const std::vector<uint8_t>& bytes, bool hd, bool toScp) {
        // Every run starts from a default signature, not from the one the previous run ended with.
        RotationSignature signature;
        extractor.startTrack(hd, signature);
        FluxStreamDecoder decoder(hd ? FluxStreamKind::HighDensity : FluxStreamKind::DoubleDensity);
        size_t got = 0;
        decoder.decode(bytes, [&](std::span<const StreamSample> samples) {
            for (const StreamSample& s : samples) extractor.submitSample(s.sample, s.isIndex);
            // True asks the decoder for more samples. This is tested once per span, after all of
            // its samples are submitted, so a span yields at most one revolution.
            if (!extractor.canExtract()) return true;
            size_t bits = 0;
            if (extractor.extractRevolution(revolution, bits)) {
                if (toScp) revolutionToScp(revolution, bits, hd, scp[got]);
                signature = extractor.signature();
                ++got;
            }
            // Stops the decoding after the third revolution; scp has three slots, and got is the
            // index into them.
            return got < 3;
        });
        return got;
    }
};

template <bool HD, bool Noisy, bool ToScp>
void BM_CaptureSide(benchmark::State& state) {
    const std::vector<uint8_t> bytes = sideStream(HD, Noisy);
    // Static, so the buffers are set up once per template combination and stay out of the timed
    // loop, as does the building of the stream.
    static SideCapture capture;
    size_t revolutions = 0;
    for (auto _ : state) {
        revolutions = capture.run(bytes, HD, ToScp);
        benchmark::DoNotOptimize(capture.revolution.data());
    }
    state.counters["revolutions"] = double(revolutions);
    // The rate counts the whole stream, including the samples after the last pulse, whether or not
    // the capture reads that far.
    state.counters["stream_bytes/s"] =
        benchmark::Counter(double(bytes.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel("per track side; budget 600 ms of streaming");
}

BENCHMARK(BM_CaptureSide<false, false, false>)->Name("streamToRevolutions/DD")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureSide<false, true, false>)->Name("streamToRevolutions/DD/noisy")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureSide<true, false, false>)->Name("streamToRevolutions/HD")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureSide<true, true, false>)->Name("streamToRevolutions/HD/noisy")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureSide<false, true, true>)->Name("streamToScp/DD/noisy")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureSide<true, true, true>)->Name("streamToScp/HD/noisy")->Unit(benchmark::kMillisecond);

// Three revolutions of a side into SCP values.
template <bool HD>
void BM_RevolutionsToScp(benchmark::State& state) {
    static SideCapture capture;
    const std::vector<uint8_t> bytes = sideStream(HD, false);
    capture.run(bytes, HD, false);
    // run does not return the bit length, so it is recovered as one past the last nonzero timing.
    // If that is timing 2 of record 5, i is 42 and bits becomes 43.
    size_t bits = 0;
    // The last revolution extracted is still in the array; convert it three times.
    for (size_t i = 0; i < capture.revolution.size() * 8; ++i)
        if (capture.revolution[i / 8].bitTimings[i % 8] != 0) bits = i + 1;
    for (auto _ : state) {
        for (ScpRevolution& r : capture.scp) revolutionToScp(capture.revolution, bits, HD, r);
        benchmark::DoNotOptimize(capture.scp[2].values.data());
    }
    state.counters["values"] = double(capture.scp[0].values.size());
    state.SetLabel("3 revolutions, one track side");
}

BENCHMARK(BM_RevolutionsToScp<false>)->Name("revolutionsToScp/DD")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RevolutionsToScp<true>)->Name("revolutionsToScp/HD")->Unit(benchmark::kMicrosecond);

// Reads in 64 KB pieces until fread returns nothing. A file that cannot be opened gives an empty
// vector.
std::vector<uint8_t> fixtureBytes(const std::string& name) {
    std::vector<uint8_t> bytes;
    if (std::FILE* file = std::fopen((std::string(MORVANE_FIXTURES_DIR) + "/" + name).c_str(), "rb")) {
        uint8_t buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(file);
    }
    return bytes;
}

std::vector<uint32_t> fixtureIntervals(const std::string& name, int track) {
    const std::vector<uint8_t> bytes = fixtureBytes(name);
    ScpMemorySource source(bytes);
    ScpReader reader(source);
    std::vector<uint32_t> intervals;
    if (reader.readHeader() == ScpReadResult::Success && reader.readOffsetTable() == ScpReadResult::Success)
        reader.readTrackIntervals(track, intervals);
    return intervals;
}

void BM_ScpTrackRead(benchmark::State& state) {
    const std::vector<uint8_t> bytes = fixtureBytes("dd-random.scp");
    ScpMemorySource source(bytes);
    ScpReader reader(source);
    reader.readHeader();
    reader.readOffsetTable();
    std::vector<uint32_t> intervals;
    // Header and offset table are read once above, so the loop times the reading of the track
    // alone.
    for (auto _ : state) {
        reader.readTrackIntervals(40, intervals);
        benchmark::DoNotOptimize(intervals.data());
    }
    state.counters["intervals"] = double(intervals.size());
}

BENCHMARK(BM_ScpTrackRead)->Name("scpTrackIntervals/DD/fixture")->Unit(benchmark::kMicrosecond);

void BM_FluxWrite(benchmark::State& state) {
    const std::vector<uint32_t> intervals = fixtureIntervals("dd-random.scp", 40);
    FluxWriteRequest request;
    request.intervals = intervals;
    request.fitToRevolution = state.range(0) != 0;
    // Benchmark arguments are integers, so the speed is passed in hundredths: 30600 means 306 rpm,
    // a turn of about 196.1 ms against 200 ms at 300 rpm, and 29400 means 294 rpm, about 204.1 ms.
    request.rpm = float(state.range(1)) / 100;
    FluxWriteBytes out;
    FluxWritePlan plan = FluxWritePlan::Erase;
    for (auto _ : state) {
        plan = encodeFluxWrite(request, out);
        benchmark::DoNotOptimize(out.data.data());
    }
    state.counters["bytes"] = double(out.data.size());
    // Tells a real conversion from a run where the encoder chose another plan, whose time would
    // not be comparable.
    state.counters["written"] = plan == FluxWritePlan::Write ? 1 : 0;
}

// Fitted at 300 rpm, at a fast drive (the track is too long) and a slow one (too short), and as is.
BENCHMARK(BM_FluxWrite)
    ->Name("fluxWrite/DD/fixture")
    ->Args({1, 30000})
    ->Args({1, 30600})
    ->Args({1, 29400})
    ->Args({0, 30000})
    ->ArgNames({"fit", "rpm_x100"})
    ->Unit(benchmark::kMicrosecond);


// The fixture's track 40 holds its gap at the index; the splice goes to the middle of it.
void BM_SpliceInTheGap(benchmark::State& state) {
    const std::vector<uint32_t> intervals = fixtureIntervals("dd-random.scp", 40);
    size_t written = 0;
    for (auto _ : state) {
        const FluxSectors sectors = decodeFluxSectors(intervals, 0, 20, DiskSurface::Lower);
        const std::optional<TrackGap> gap = findTrackGap(sectors);
        if (!gap) continue;
        const size_t splice = (gap->first + gap->count / 2) % intervals.size();
        const SplicedTrack track =
            fitAtSplice(turnedToStartAt(intervals, splice), gap->count - gap->count / 2, gap->count / 2, 310);
        written = track.intervals.size();
        benchmark::DoNotOptimize(track.intervals.data());
    }
    state.counters["intervals"] = double(written);
}

BENCHMARK(BM_SpliceInTheGap)->Name("spliceInTheGap/DD/fixture")->Unit(benchmark::kMillisecond);

}  // namespace
