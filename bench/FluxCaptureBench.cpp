// The PC's work for one track side of an SCP capture: three revolutions streamed, decoded, cut
// out, aligned and turned into SCP values. The board streams at 2,000,000 bit/s (10 bits a byte:
// 5 us a byte) and a revolution takes 200 ms, so the reader must do its share in a small part of
// that time. Figures:
//   pc_cpu_ms_per_side   the reading thread's CPU time (the virtual board's thread is not counted)
//   cpu_per_line_time    that CPU time over the time the line takes to carry the side's bytes
//   cpu_per_revolution_time  the same over 200 ms per revolution captured
// "paced" runs the virtual board at the line rate, as a real board sends; "unpaced" as fast as
// the pseudo-terminal goes; "replay" feeds the bytes of a stream to the capture with no link.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "base/WideText.h"
#include "imagefile/ScpWriter.h"
#include "imaging/RevolutionToScp.h"
#include "sim/VirtualBoard.h"
#include "transfer/FluxCapture.h"

namespace {

using namespace Tarvelin;
using MFMSample = RotationExtractor::MFMSample;

constexpr double LineSecondsPerByte = 10.0 / 2'000'000;
constexpr double RevolutionSeconds = 0.2;

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// What a disk capture keeps per side: the revolutions as SCP values, converted as they come.
struct SideCapture {
    bool hd = false;
    RotationExtractor extractor;
    std::vector<MFMSample> revolution = std::vector<MFMSample>(RotationExtractor::RevolutionRecords);
    RotationSignature signature;
    std::vector<ScpRevolution> scp = std::vector<ScpRevolution>(3);
    size_t stored = 0;
    RevolutionCallback onRevolution = [this](std::span<const MFMSample> r, size_t bits) {
        if (stored >= scp.size()) return false;
        revolutionToScp(r, bits, hd, scp[stored++]);
        return stored < scp.size();
    };
    void newSide() {
        signature.set = false;
        stored = 0;
    }
};

void report(benchmark::State& state, double cpu, double streamBytes, size_t sides, size_t revolutions) {
    if (sides == 0) return;
    state.counters["pc_cpu_ms_per_side"] = 1000.0 * cpu / double(sides);
    state.counters["stream_kbytes_per_side"] = streamBytes / 1000.0 / double(sides);
    state.counters["cpu_per_line_time"] = cpu / (streamBytes * LineSecondsPerByte);
    state.counters["cpu_per_revolution_time"] = cpu / (double(revolutions) * RevolutionSeconds);
}

void BM_CaptureFromBoard(benchmark::State& state, const char* fixture, bool hd, uint8_t features, bool paced) {
    sim::BoardConfig config;
    config.realtime = paced;
    config.firmware.features = features;
    sim::VirtualBoard board(config);
    ArduinoLink link;
    if (!board.loadScp(std::string(MORVANE_FIXTURES_DIR) + "/" + fixture) || !board.start() ||
        link.openPort(fromUtf8(board.devicePath()), true) != LinkResult::Ok ||
        link.enableReading(true, true) != LinkResult::Ok || link.setDiskDensity(hd) != LinkResult::Ok ||
        link.selectTrack(40) != LinkResult::Ok) {
        state.SkipWithError("virtual board not ready");
        return;
    }
    SideCapture side;
    side.hd = hd;
    double cpu = 0;
    size_t sides = 0, revolutions = 0;
    const uint64_t bytesBefore = board.bytesToPc();
    for (auto _ : state) {
        side.newSide();
        const double before = threadCpuSeconds();
        const LinkResult result =
            readFluxStream(link, side.extractor, side.revolution, side.signature, side.onRevolution);
        cpu += threadCpuSeconds() - before;
        if (result != LinkResult::Ok || side.stored != 3) state.SkipWithError("capture failed");
        ++sides;
        revolutions += side.stored;
    }
    report(state, cpu, double(board.bytesToPc() - bytesBefore), sides, revolutions);
}

BENCHMARK_CAPTURE(BM_CaptureFromBoard, DD/paced, "dd-random.scp", false, 0x08, true)
    ->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();
BENCHMARK_CAPTURE(BM_CaptureFromBoard, DD_highAccuracy/paced, "dd-random.scp", false, 0x09, true)
    ->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();
BENCHMARK_CAPTURE(BM_CaptureFromBoard, HD/paced, "hd-random.scp", true, 0x09, true)
    ->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();
BENCHMARK_CAPTURE(BM_CaptureFromBoard, DD/unpaced, "dd-random.scp", false, 0x08, false)
    ->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK_CAPTURE(BM_CaptureFromBoard, HD/unpaced, "hd-random.scp", true, 0x09, false)
    ->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// A side's stream in the double-density form, made here from a disk of 2 us cells: a pre-index
// stretch, five turns with their index pulses, each interval rounded to its cell count.
std::vector<uint8_t> ddStreamOfRandomDisk() {
    std::vector<unsigned> cells;
    uint32_t seed = 7;
    while (cells.size() < 40000) {
        seed = seed * 1103515245 + 12345;
        cells.push_back(2 + (seed >> 16) % 3);
    }
    std::vector<uint8_t> bytes;
    constexpr size_t PreIndex = 9000;
    for (size_t n = 0; n < PreIndex + 5 * cells.size(); n += 2) {
        const bool pulse = n >= PreIndex && (n - PreIndex) % cells.size() == 0;
        const unsigned a = cells[n % cells.size()] - 1, b = cells[(n + 1) % cells.size()] - 1;
        bytes.push_back(uint8_t((pulse ? 0x80 : 0) | a << 5 | b << 3 | 4));
    }
    return bytes;
}

void BM_CaptureReplay(benchmark::State& state) {
    const std::vector<uint8_t> bytes = ddStreamOfRandomDisk();
    SideCapture side;
    double cpu = 0, streamBytes = 0;
    size_t sides = 0, revolutions = 0;
    for (auto _ : state) {
        side.newSide();
        const double before = threadCpuSeconds();
        FluxStreamCapture capture(FluxStreamKind::DoubleDensity, side.extractor, side.revolution, side.signature,
                                  side.onRevolution);
        size_t taken = 0;
        while (taken < bytes.size() && capture.takeByte(bytes[taken])) ++taken;
        cpu += threadCpuSeconds() - before;
        if (side.stored != 3) state.SkipWithError("capture failed");
        streamBytes += double(taken + 1);
        ++sides;
        revolutions += side.stored;
    }
    report(state, cpu, streamBytes, sides, revolutions);
}

BENCHMARK(BM_CaptureReplay)->Name("captureReplay/DD")->Unit(benchmark::kMillisecond);

}  // namespace
