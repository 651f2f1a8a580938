// Flux images converted into ADF files without a board: each fixture (DD and HD, one
// revolution), and three-revolution images made from them here, in this process and as a
// whole Morvane process, on every processor and held to one. Peak memory is the resident
// high-water mark of the Morvane process, as /usr/bin/time reports it in a run of its own (a
// child of this process would count this process's pages too).
//
// To compare with another build of the converter (an older commit's, say), name its program
// in MORVANE_CONVERT_BENCH_OTHER: every whole-process case is then run with both, side by
// side. On a shared machine take medians with the cases in turns:
//
//   MORVANE_CONVERT_BENCH_OTHER=/path/to/old/Morvane build/ConvertBench --benchmark_filter=Whole
//       --benchmark_repetitions=11 --benchmark_enable_random_interleaving=true
//       --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "imagefile/ScpReader.h"
#include "imagefile/ScpWriter.h"
#include "imaging/FluxConversion.h"

// POSIX leaves this declaration to the program; it hands the benchmark's own environment on to the
// spawned process.
extern char** environ;

namespace {

using namespace Tarvelin;
namespace fs = std::filesystem;

const fs::path Fixtures = MORVANE_FIXTURES_DIR;
// The process id keeps benchmark runs that overlap from sharing or deleting each other's files.
const fs::path Scratch = fs::temp_directory_path() / ("morvane-convert-bench-" + std::to_string(::getpid()));

// Gives the reader random access to a file on disk. It owns the stream, so it cannot be shared
// between two readers that seek independently.
class FileSource : public ScpSource {
public:
    // When the file cannot be opened the size stays 0 and every read fails, so the constructor
    // itself reports nothing.
    explicit FileSource(const fs::path& path) : file_(std::fopen(path.c_str(), "rb")) {
        if (file_ && std::fseek(file_, 0, SEEK_END) == 0) size_ = uint64_t(std::ftell(file_));
    }
    ~FileSource() override {
        if (file_) std::fclose(file_);
    }
    uint64_t size() const override { return size_; }
    // Seeks on every call, so reads may come in any order. A short read counts as failure, even if
    // part of the span was filled.
    bool read(uint64_t offset, std::span<uint8_t> out) override {
        return file_ && std::fseek(file_, long(offset), SEEK_SET) == 0 &&
               std::fread(out.data(), 1, out.size(), file_) == out.size();
    }

private:
    std::FILE* file_;
    uint64_t size_ = 0;
};

// The writing counterpart of FileSource: each write seeks to its own offset first, so earlier
// parts of the file can be filled in later.
class FileSink : public ScpSink {
public:
    explicit FileSink(const fs::path& path) : file_(std::fopen(path.c_str(), "wb")) {}
    ~FileSink() override {
        if (file_) std::fclose(file_);
    }
    bool writeAt(uint64_t offset, std::span<const uint8_t> bytes) override {
        return file_ && std::fseek(file_, long(offset), SEEK_SET) == 0 &&
               std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
    }

private:
    std::FILE* file_;
};

// The fixture with each track's revolution three times over, as a capture of three turns.
fs::path threeRevolutionsOf(const char* fixture, bool hd) {
    const fs::path out = Scratch / (std::string("3rev-") + fixture);
    // Several benchmarks, and repeated calls of one, share the same made image, so it is built
    // once per process.
    if (fs::exists(out)) return out;
    fs::create_directories(Scratch);
    FileSource source(Fixtures / fixture);
    ScpReader reader(source);
    reader.readHeader();
    reader.readOffsetTable();
    FileSink sink(out);
    ScpImageWriter writer(sink, 80, hd);
    writer.begin();
    std::vector<uint32_t> intervals;
    std::vector<ScpRevolution> revolutions(3);
    // 80 cylinders with two heads make 160 tracks, matching the cylinder count given to the
    // writer.
    for (int t = 0; t < 160; ++t) {
        reader.readTrackIntervals(t, intervals);
        ScpRevolution one;
        for (uint32_t ns : intervals) {
            // Intervals arrive in nanoseconds and are stored in ticks. The duration adds up the
            // same rounded-down ticks, so it equals the sum of the stored values.
            one.values.push_back(uint16_t(ns / ScpBaseTickNs));
            one.duration += ns / ScpBaseTickNs;
        }
        revolutions.assign(3, one);
        writer.writeTrack(t, revolutions);
    }
    writer.finish();
    return out;
}

fs::path inputFor(const char* fixture, bool hd, int revolutions) {
    return revolutions == 1 ? Fixtures / fixture : threeRevolutionsOf(fixture, hd);
}

void BM_ScpToAdfInProcess(benchmark::State& state, const char* fixture, bool hd, int revolutions) {
    // The input is prepared before the timed loop, so building a three-revolution image does not
    // count towards the result.
    const fs::path in = inputFor(fixture, hd, revolutions), out = Scratch / "out.adf";
    // A one-revolution input comes straight from the fixtures and creates no scratch directory, so
    // it is made here for the output.
    fs::create_directories(Scratch);
    for (auto _ : state) {
        // Partial success is accepted too, so an image that converts only in part can still be
        // timed.
        const ConversionResult r = convertScpToAdf(in.wstring(), out.wstring(), DensityChoice::FromImage).result;
        if (r != ConversionResult::Success && r != ConversionResult::PartialSuccess) state.SkipWithError("conversion failed");
    }
    state.counters["input_MB"] = double(fs::file_size(in)) / (1024.0 * 1024.0);
}

// Runs words[0] with the rest as its arguments, its output to /dev/null; false unless it exits
// with 0.
bool runToEnd(const std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const bool spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return spawned && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// This thread (and so what it starts) held to the processor it runs on, while it lives.
class OneProcessor {
public:
    OneProcessor() {
        const int cpu = sched_getcpu();
        if (cpu < 0 || sched_getaffinity(0, sizeof all_, &all_) != 0) return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        held_ = sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~OneProcessor() {
        if (held_) sched_setaffinity(0, sizeof all_, &all_);
    }
    bool held() const { return held_; }

private:
    cpu_set_t all_{};
    bool held_ = false;
};

// Morvane --convert IN OUT --quiet, from start to exit, with program (this build's beside the
// benchmark, or the other one).
void BM_ScpToAdfWholeProcess(benchmark::State& state, std::string program, const char* fixture, bool hd,
                             int revolutions, bool oneProcessor) {
    fs::create_directories(Scratch);
    const fs::path in = inputFor(fixture, hd, revolutions), out = Scratch / "out.adf", peakFile = Scratch / "peak";
    const std::vector<std::string> words{program, "--convert", in.string(), out.string(), "--quiet"};
    {
        std::optional<OneProcessor> held;
        if (oneProcessor) held.emplace();
        if (held && !held->held()) state.SkipWithError("cannot hold the process to one processor");
        for (auto _ : state)
            if (!runToEnd(words)) {
                state.SkipWithError(("cannot run " + program).c_str());
                break;
            }
    }
    // The peak, in a run of its own: /usr/bin/time adds a process to every run it is in.
    if (fs::exists("/usr/bin/time")) {
        std::vector<std::string> timed{"/usr/bin/time", "-f", "%M", "-o", peakFile.string()};
        timed.insert(timed.end(), words.begin(), words.end());
        long kilobytes = 0;
        if (runToEnd(timed))
            if (std::FILE* f = std::fopen(peakFile.c_str(), "r")) {
                if (std::fscanf(f, "%ld", &kilobytes) != 1) kilobytes = 0;
                std::fclose(f);
            }
        state.counters["peak_MB"] = double(kilobytes) / 1024.0;
    }
}

// The whole-process cases, for this build's Morvane and, when named, the other one.
const bool WholeProcessCases = [] {
    struct Image {
        const char* name;
        const char* fixture;
        bool hd;
        int revolutions;
    };
    const Image images[] = {{"DD_1rev", "dd-random.scp", false, 1},
                            {"DD_3rev", "dd-random.scp", false, 3},
                            {"HD_1rev", "hd-random.scp", true, 1},
                            {"HD_3rev", "hd-random.scp", true, 3}};
    std::vector<std::pair<std::string, std::string>> programs{
        {"this", (fs::read_symlink("/proc/self/exe").parent_path() / "Morvane").string()}};
    if (const char* other = std::getenv("MORVANE_CONVERT_BENCH_OTHER"); other && *other) programs.push_back({"other", other});
    for (const Image& image : images)
        for (bool one : {false, true})
            for (const auto& [which, path] : programs)
                benchmark::RegisterBenchmark(("BM_ScpToAdfWholeProcess/" + std::string(image.name) + "/" +
                                              (one ? "one_core/" : "all_cores/") + which)
                                                 .c_str(),
                                             BM_ScpToAdfWholeProcess, path, image.fixture, image.hd,
                                             image.revolutions, one)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
    return true;
}();

// The opposite direction, and stricter than the flux benchmarks: only full success counts.
void BM_AdfToScp(benchmark::State& state, const char* fixture) {
    fs::create_directories(Scratch);
    const fs::path out = Scratch / "out.scp";
    for (auto _ : state)
        if (convertAdfToScp((Fixtures / fixture).wstring(), out.wstring(), DensityChoice::FromImage).result !=
            ConversionResult::Success)
            state.SkipWithError("conversion failed");
}

BENCHMARK_CAPTURE(BM_ScpToAdfInProcess, DD_1rev, "dd-random.scp", false, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ScpToAdfInProcess, DD_3rev, "dd-random.scp", false, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ScpToAdfInProcess, HD_1rev, "hd-random.scp", true, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ScpToAdfInProcess, HD_3rev, "hd-random.scp", true, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ScpToAdfInProcess, DD_badsector, "dd-badsector.scp", false, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_AdfToScp, DD, "dd-random.adf")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_AdfToScp, HD, "hd-random.adf")->Unit(benchmark::kMillisecond)->UseRealTime();

// The scratch files go with the process.
struct ScratchCleaner {
    // Runs at normal process exit. The object is defined after Scratch in the same source, so it
    // is destroyed first and the path is still valid. The error code overload keeps a failed
    // removal from throwing out of a destructor.
    ~ScratchCleaner() {
        std::error_code ignored;
        fs::remove_all(Scratch, ignored);
    }
} cleaner;

}  // namespace
