#pragma once
// Every byte that crosses the wire, both directions, with the time since the board started.
// Also writes a readable transcript to a file when asked (command names decoded, long blocks cut).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

struct WireLogEntry {
    double timeSeconds;  // since the board started
    bool fromPc;         // direction
    std::vector<uint8_t> bytes;
};

class WireLog {
public:
    WireLog();
    ~WireLog();
    WireLog(const WireLog&) = delete;
    WireLog& operator=(const WireLog&) = delete;

    bool openTranscript(const std::string& path, std::string* error);
    void add(bool fromPc, const uint8_t* data, size_t count);
    // A line of its own in the transcript, e.g. the name of the command being served.
    void note(const std::string& text);
    void clear();

    std::vector<WireLogEntry> entries() const;
    std::vector<uint8_t> bytesFromPc() const;
    uint64_t bytesToPc() const;

private:
    double now() const;
    void writeTranscript(bool fromPc, const uint8_t* data, size_t count, double t);

    mutable std::mutex mutex_;
    std::chrono::steady_clock::time_point start_;
    std::vector<WireLogEntry> entries_;
    std::vector<uint8_t> fromPc_;
    uint64_t toPcCount_ = 0;
    uint64_t keptToPc_ = 0;
    FILE* transcript_ = nullptr;
};

}  // namespace sim
