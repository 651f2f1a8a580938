// Flux images converted into ADF files without a board: each fixture (DD and HD, one
// revolution), and three-revolution images made from them here, in this process and as a
// whole Morvane process. Peak memory is the resident high-water mark of the Morvane process,
// as /usr/bin/time reports it (a child of this process would count this process's pages too).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/FluxConversion.h"
#include "imaging/ScpReader.h"
#include "imaging/ScpWriter.h"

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

// Morvane --convert IN OUT --quiet, from start to exit, under /usr/bin/time for its peak.
void BM_ScpToAdfWholeProcess(benchmark::State& state, const char* fixture, bool hd, int revolutions) {
    // The program is looked for beside the benchmark's own executable, whatever the working
    // directory is. /proc/self/exe ties this to Linux.
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "Morvane";
    const fs::path in = inputFor(fixture, hd, revolutions), out = Scratch / "out.adf", peakFile = Scratch / "peak";
    const bool timed = fs::exists("/usr/bin/time");
    std::vector<std::string> words{program.string(), "--convert", in.string(), out.string(), "--quiet"};
    // With time in front, %M writes the peak resident size in kilobytes to its own file, apart
    // from the program's output. Without it the conversion is still timed, but no peak is
    // reported.
    if (timed) words.insert(words.begin(), {"/usr/bin/time", "-f", "%M", "-o", peakFile.string()});
    std::vector<char*> argv;
    // These pointers lead into the strings of words, so words must not change from here until the
    // last spawn.
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    long peakKilobytes = 0;
    for (auto _ : state) {
        pid_t child = 0;
        // posix_spawn does not search PATH, so argv[0] has to be a full path: either time or the
        // program itself.
        if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("Morvane not found beside the benchmark");
            break;
        }
        int status = 0;
        waitpid(child, &status, 0);
        // A child ended by a signal has no exit code, so WIFEXITED is tested before the code is
        // read.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("Morvane failed");
        if (std::FILE* f = timed ? std::fopen(peakFile.c_str(), "r") : nullptr) {
            long kilobytes = 0;
            // The highest value over all iterations is kept, not the last or the mean.
            if (std::fscanf(f, "%ld", &kilobytes) == 1) peakKilobytes = std::max(peakKilobytes, kilobytes);
            std::fclose(f);
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    // Kilobytes become megabytes: 51200 is shown as 50.
    if (timed) state.counters["peak_MB"] = double(peakKilobytes) / 1024.0;
}

// The opposite direction, and stricter than the flux benchmarks: only full success counts.
void BM_AdfToScp(benchmark::State& state, const char* fixture) {
    fs::create_directories(Scratch);
    const fs::path out = Scratch / "out.scp";
    for (auto _ : state)
        if (convertAdfToScp((Fixtures / fixture).wstring(), out.wstring(), DensityChoice::FromImage).result !=
            ConversionResult::Success)
            state.SkipWithError("conversion failed");
}

// Real time is used throughout so that in-process and whole-process results compare; CPU time of
// this process would leave out the work of a spawned child.
BENCHMARK_CAPTURE(BM_ScpToAdfInProcess, DD_1rev, "dd-random.scp", false, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ScpToAdfInProcess, DD_3rev, "dd-random.scp", false, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ScpToAdfInProcess, HD_1rev, "hd-random.scp", true, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ScpToAdfInProcess, HD_3rev, "hd-random.scp", true, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
// This fixture goes through the same path as the others, so its time can be set against DD_1rev.
BENCHMARK_CAPTURE(BM_ScpToAdfInProcess, DD_badsector, "dd-badsector.scp", false, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ScpToAdfWholeProcess, DD_1rev, "dd-random.scp", false, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ScpToAdfWholeProcess, DD_3rev, "dd-random.scp", false, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ScpToAdfWholeProcess, HD_1rev, "hd-random.scp", true, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ScpToAdfWholeProcess, HD_3rev, "hd-random.scp", true, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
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
