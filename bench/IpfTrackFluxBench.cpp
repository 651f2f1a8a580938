// One IPF track to flux intervals: a double-density AmigaDOS track built by the virtual
// board's track builder, written from a splice inside the track and from one at the index,
// with and without a weak area and density timing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "imagefile/IpfTrackFlux.h"
#include "sim/AmigaTrack.h"

namespace {

using namespace Tarvelin;

std::vector<uint8_t> amigaTrack() {
    std::vector<uint8_t> data(11 * 512);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 37 + i / 512);
    return sim::buildAmigaTrackMfm(40, false, data.data());
}

void convert(benchmark::State& state, int32_t overlap, bool weakAndTiming) {
    const std::vector<uint8_t> bits = amigaTrack();
    std::vector<uint32_t> timing;
    std::vector<IpfWeakArea> weak;
    if (weakAndTiming) {
        for (size_t i = 0; i < bits.size(); ++i) timing.push_back(uint32_t(990 + i % 21));
        weak.push_back({50000, 1200});
    }
    const IpfTrackBits track{bits, uint32_t(bits.size() * 8), overlap, timing, uint32_t(weak.size())};
    for (auto _ : state) {
        IpfTrackFlux flux = ipfTrackFlux(track, weak);
        benchmark::DoNotOptimize(flux.intervals.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(track.lengthBits));
}

void SpliceInside(benchmark::State& state) { convert(state, 1000, false); }
void SpliceAtIndex(benchmark::State& state) { convert(state, 0, false); }
void SpliceInsideWeakAndTiming(benchmark::State& state) { convert(state, 1000, true); }

BENCHMARK(SpliceInside);
BENCHMARK(SpliceAtIndex);
BENCHMARK(SpliceInsideWeakAndTiming);

}  // namespace
