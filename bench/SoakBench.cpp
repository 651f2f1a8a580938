// Soak: the whole disk read and written again and again in real time, with flaky sectors on
// the way, over one open link. Prints the process's resident memory and open descriptors at
// the start and at the end of the run: neither may grow from one round to the next.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/DiskImager.h"
#include "sim/VirtualBoard.h"

namespace {

using namespace Tarvelin;

constexpr int Rounds = 10;
constexpr int Cylinders = 80;

long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

int openDescriptors() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
        closedir(dir);
    }
    return count - 1;  // the listing's own
}

std::vector<uint8_t> bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Sectors that fail the next two reads of their tracks, spread over the disk. The board counts
// the reads of a track from the start, so every round sets them up afresh.
std::vector<sim::SectorFault> flakySectors(const sim::VirtualBoard& board) {
    std::vector<sim::SectorFault> faults;
    for (int cylinder = 3; cylinder < Cylinders; cylinder += 11) {
        const int head = cylinder % 2;
        const int reads = int(board.readsOfTrack(cylinder, head)) + 2;
        faults.push_back({cylinder, head, cylinder % 11, sim::SectorFault::Kind::Flaky, reads});
    }
    return faults;
}

void BM_SoakReadWrite(benchmark::State& state) {
    const std::filesystem::path source = std::filesystem::path(MORVANE_FIXTURES_DIR) / "dd-random.adf";
    const std::vector<uint8_t> sourceBytes = bytesOf(source);
    const std::filesystem::path readBack =
        std::filesystem::temp_directory_path() / ("morvane-soak-" + std::to_string(::getpid()) + ".adf");

    for (auto _ : state) {
        sim::BoardConfig config;
        config.realtime = state.range(0) != 0;
        sim::VirtualBoard board(config);
        if (!board.loadAdf(source.string()) || !board.start()) {
            state.SkipWithError("virtual board did not start");
            return;
        }
        DiskImager imager;
        const std::string port = board.devicePath();
        if (!imager.openAndPrepareDrive(std::wstring(port.begin(), port.end()))) {
            state.SkipWithError("drive not ready");
            return;
        }
        int retries = 0;
        const ReadCallback countRetries = [&](int, DiskSurface, int retry, int, int, int, CallbackOperation) {
            retries += retry > 0;
            return WriteResponse::Continue;
        };
        int reverifies = 0;
        const WriteCallback keepGoing = [&](int, DiskSurface, bool verifyError, CallbackOperation operation) {
            reverifies += operation == CallbackOperation::ReverifyingCylinder;
            return verifyError ? WriteResponse::Retry : WriteResponse::Continue;
        };
        const auto renewFaults = [&] {
            sim::DriveFaults faults = board.config().drive;
            faults.sectors = flakySectors(board);
            board.setDriveFaults(faults);
        };

        const long rssStart = residentKilobytes();
        const int fdsStart = openDescriptors();
        std::printf("start: RSS %ld kB, %d open descriptors\n", rssStart, fdsStart);
        long rssAfterFirst = 0;
        int failures = 0;
        const auto began = std::chrono::steady_clock::now();
        for (int round = 0; round < Rounds; ++round) {
            // The board logs every byte of the wire; that memory is the test bench's, not the
            // program's, so it is let go between rounds.
            board.clearWireLog();
            renewFaults();
            const WriteDiskResult written = imager.adfToDisk(source.wstring(), false, Verify{true}, Precomp{true},
                                                             EraseFirst{false}, IndexAlign{true}, keepGoing);
            renewFaults();
            const ReadDiskResult read = imager.diskToADF(readBack.wstring(), false, Cylinders, countRetries);
            const bool good = written == WriteDiskResult::Success && read == ReadDiskResult::Success &&
                              bytesOf(readBack) == sourceBytes;
            failures += !good;
            if (round == 0) rssAfterFirst = residentKilobytes();
            std::printf("round %d: write %d, read %d, %s, RSS %ld kB, %d open descriptors, %.0f s\n", round + 1,
                        int(written), int(read), good ? "content right" : "CONTENT WRONG", residentKilobytes(),
                        openDescriptors(),
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
            std::fflush(stdout);
        }
        const long rssEnd = residentKilobytes();
        const int fdsEnd = openDescriptors();
        std::printf("end: RSS %ld kB, %d open descriptors; %d re-reads, %d re-verifies, %d failed rounds\n", rssEnd,
                    fdsEnd, retries, reverifies, failures);
        state.counters["rss_start_kB"] = double(rssStart);
        state.counters["rss_after_round1_kB"] = double(rssAfterFirst);
        state.counters["rss_end_kB"] = double(rssEnd);
        state.counters["fds_start"] = fdsStart;
        state.counters["fds_end"] = fdsEnd;
        state.counters["failed_rounds"] = failures;
        if (failures) state.SkipWithError("a round did not bring the image back");
        imager.link().closePort();
    }
    std::filesystem::remove(readBack);
}

// Real time (the board paced at the disk's rate and the line's), and at line speed, which runs
// the same rounds in seconds.
BENCHMARK(BM_SoakReadWrite)
    ->ArgName("realtime")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
