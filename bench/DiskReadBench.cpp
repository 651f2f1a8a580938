// A whole disk read into an ADF file from the virtual board, 80 cylinders of a fixture. The
// figure that matters is the PC side's CPU time per track side: it is taken with the calling
// thread's CPU clock, so the virtual board's own thread is not counted.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "imaging/DiskImager.h"
#include "sim/VirtualBoard.h"

namespace {

using namespace Tarvelin;

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_DiskToAdf(benchmark::State& state, const char* fixture, bool hd) {
    sim::VirtualBoard board;
    if (!board.loadScp(std::string(MORVANE_FIXTURES_DIR) + "/" + fixture) || !board.start()) {
        state.SkipWithError("virtual board did not start");
        return;
    }
    DiskImager imager;
    std::string path = board.devicePath();
    if (!imager.openAndPrepareDrive(std::wstring(path.begin(), path.end()))) {
        state.SkipWithError("drive not ready");
        return;
    }
    auto out = std::filesystem::temp_directory_path() / ("morvane-bench-" + std::to_string(::getpid()) + ".adf");
    constexpr int Cylinders = 80;
    double cpu = 0, wall = 0;
    int tracks = 0;
    for (auto _ : state) {
        double before = threadCpuSeconds();
        auto started = std::chrono::steady_clock::now();
        ReadDiskResult result = imager.diskToADF(out.wstring(), hd, Cylinders, ReadCallback{});
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        cpu += threadCpuSeconds() - before;
        tracks += 2 * Cylinders;
        if (result != ReadDiskResult::Success) state.SkipWithError("read failed");
    }
    std::filesystem::remove(out);
    state.counters["pc_cpu_ms_per_track"] = tracks ? 1000.0 * cpu / tracks : 0;
    state.counters["wall_ms_per_track"] = tracks ? 1000.0 * wall / tracks : 0;
}

BENCHMARK_CAPTURE(BM_DiskToAdf, DD, "dd-random.scp", false)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK_CAPTURE(BM_DiskToAdf, HD, "hd-random.scp", true)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
