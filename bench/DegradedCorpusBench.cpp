// Flux images of worn drives (tests/conversion/DegradedDisks.h) made from the fixtures' ADFs,
// decoded into ADFs in this process. Besides the time, per image, of the sectors the disk holds
// (a worn sync or a track written part way leaves some off it):
//   wrong       sectors not taken as good with the source's data: bad, missing, or wrong
//   wrongGood   sectors taken as good whose data is not the source's: must stay 0
//   badRight    sectors called bad whose data is the source's: a sound sector lost
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "imaging/FluxConversion.h"
#include "tests/conversion/DegradedDisks.h"

namespace {

using namespace Tarvelin;
using testing::Degradation;
using testing::TrackShape;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const fs::path Fixtures = MORVANE_FIXTURES_DIR;

// Reads a fixture the first time it is asked for and hands out the kept copy after that. The
// reference stays good while other fixtures are added, because a std::map does not move its
// elements. A file that cannot be read leaves an empty entry, so the next call tries it again and
// the caller has to check for empty.
const Bytes& adfOf(const char* fixture) {
    static std::map<std::string, Bytes> cache;
    Bytes& bytes = cache[fixture];
    if (bytes.empty()) {
        std::ifstream in(Fixtures / fixture, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    return bytes;
}

// Builds the worn image once, outside the timed loop, so the time is that of decoding alone. The
// sectors are then scored from the outcome of the last round, against the same ADF the image was
// made from.
void BM_DegradedImage(benchmark::State& state, const char* fixture, bool hd, Degradation d) {
    const Bytes& adf = adfOf(fixture);
    if (adf.empty()) {
        state.SkipWithError("fixture missing");
        return;
    }
    // Filled by degradedScp with the sectors the worn disk does not hold; the scoring needs it to
    // leave them out.
    std::vector<testing::AbsentSector> absent;
    const Bytes image = testing::degradedScp(adf, hd, d, 0, &absent);
    ScpToAdfOutcome out;
    for (auto _ : state) {
        ScpMemorySource source(image);
        // The density comes from the case and is not left to be found from the worn image.
        out = scpToAdf(source, hd ? DensityChoice::HD : DensityChoice::DD);
    }
    int wrong = 0, wrongGood = 0, badRight = 0;
    const int sectors = geometryFor(hd).sectorsPerTrack;
    for (int t = 0; t < 160; ++t) {
        for (int s = 0; s < sectors; ++s) {
            // A sector that is not on the disk counts neither for nor against the decoder; it
            // shows only in the absent counter.
            if (std::any_of(absent.begin(), absent.end(), [&](const auto& a) { return a.track == t && a.sector == s; }))
                continue;
            // Sectors lie one after another, track by track: with 11 to a track, sector 3 of track
            // 2 is number 2 * 11 + 3 = 25 and starts at 25 * SectorDataBytes, in the source and in
            // the outcome alike.
            const size_t at = (size_t(t) * size_t(sectors) + size_t(s)) * SectorDataBytes;
            // A short or empty outcome has no bytes to compare here, so the sector is wrong; this
            // also keeps the comparison below within out.adf.
            if (at + SectorDataBytes > out.adf.size()) {
                ++wrong;
                continue;
            }
            const SectorState found = out.map.track(t).sectors[size_t(s)];
            const bool good = found == SectorState::Good;
            const auto from = adf.begin() + long(at);
            const bool same = std::equal(from, from + long(SectorDataBytes), out.adf.begin() + long(at));
            // The counts overlap: a good sector with other data adds to wrong and wrongGood, one
            // with a bad checksum but the source's data to wrong and badRight. A sector in another
            // state adds to wrong alone, even if its bytes happen to match.
            wrong += !(good && same);
            wrongGood += good && !same;
            badRight += found == SectorState::BadChecksum && same;
        }
    }
    // Plain values set after the loop, so they are per image and not summed over the rounds.
    state.counters["wrong"] = wrong;
    state.counters["wrongGood"] = wrongGood;
    state.counters["badRight"] = badRight;
    state.counters["image_MB"] = double(image.size()) / (1024.0 * 1024.0);
    state.counters["absent"] = double(absent.size());
}

// Braces do not shield commas from the preprocessor, so the field list travels as __VA_ARGS__. The
// fields have to be named in the order Degradation declares them. The number of rounds is fixed at
// three decodes.
#define DEGRADED(name, fixture, hd, ...)                                                      \
    BENCHMARK_CAPTURE(BM_DegradedImage, name, fixture, hd, Degradation{__VA_ARGS__})         \
        ->Unit(benchmark::kMillisecond)                                                        \
        ->UseRealTime()                                                                        \
        ->Iterations(3)

DEGRADED(clean_index_aligned, "dd-random.adf", false, .revolutions = 1);
DEGRADED(rev1_random_cut, "dd-random.adf", false, .revolutions = 1, .randomCut = true);
DEGRADED(rev1_random_cut_jitter06, "dd-random.adf", false, .revolutions = 1, .randomCut = true, .jitter = 0.06);
DEGRADED(jitter08, "dd-random.adf", false, .jitter = 0.08);
DEGRADED(jitter10, "dd-random.adf", false, .jitter = 0.10);
DEGRADED(jitter12, "dd-random.adf", false, .jitter = 0.12);
// In these names a speed above 1 is a slow drive and one below 1 a fast drive.
DEGRADED(slow10_jitter10, "dd-random.adf", false, .jitter = 0.10, .speed = 1.10);
DEGRADED(fast10_jitter08, "dd-random.adf", false, .jitter = 0.08, .speed = 0.90);
DEGRADED(wobble5_jitter08, "dd-random.adf", false, .jitter = 0.08, .wobble = 0.05);
DEGRADED(wobble3_fast_jitter06, "dd-random.adf", false, .jitter = 0.06, .wobble = 0.03, .wobbleCells = 5000);
DEGRADED(rev3_random_cut_jitter12, "dd-random.adf", false, .revolutions = 3, .randomCut = true, .jitter = 0.12);
DEGRADED(rev5_random_cut_jitter14, "dd-random.adf", false, .revolutions = 5, .randomCut = true, .jitter = 0.14);
DEGRADED(zeros_jitter10, "dd-formatted.adf", false, .jitter = 0.10);
DEGRADED(zeros_rev3_jitter12, "dd-formatted.adf", false, .revolutions = 3, .randomCut = true, .jitter = 0.12);
DEGRADED(hd_random_cut_jitter08, "hd-random.adf", true, .revolutions = 1, .randomCut = true, .jitter = 0.08);
DEGRADED(hd_rev3_jitter10_slow, "hd-random.adf", true, .revolutions = 3, .randomCut = true, .jitter = 0.10,
         .speed = 1.03);
// Tracks that end without a sync after their last sector, or without one after some sector.
DEGRADED(adf_writer, "dd-random.adf", false, .shape = TrackShape::AdfWriter);
DEGRADED(adf_writer_aligned_jitter08, "dd-random.adf", false, .shape = TrackShape::AdfWriterAligned, .jitter = 0.08);
DEGRADED(adf_writer_rev3_jitter12, "dd-random.adf", false, .revolutions = 3, .shape = TrackShape::AdfWriter,
         .jitter = 0.12);
DEGRADED(zeros_adf_writer_jitter10, "dd-formatted.adf", false, .shape = TrackShape::AdfWriter, .jitter = 0.10);
DEGRADED(hd_adf_writer_aligned_jitter06, "hd-random.adf", true, .shape = TrackShape::AdfWriterAligned, .jitter = 0.06);
DEGRADED(scratched_sync_jitter08, "dd-random.adf", false, .shape = TrackShape::ScratchedSync, .jitter = 0.08);
DEGRADED(zeros_scratched_sync_jitter10, "dd-formatted.adf", false, .shape = TrackShape::ScratchedSync, .jitter = 0.10);
DEGRADED(part_formatted_jitter08, "dd-random.adf", false, .shape = TrackShape::PartlyFormatted, .jitter = 0.08);
DEGRADED(zeros_part_formatted_jitter10, "dd-formatted.adf", false, .shape = TrackShape::PartlyFormatted,
         .jitter = 0.10);

}  // namespace
