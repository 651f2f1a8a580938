/*
 * Records the bytes passed to add in memory and, while a transcript file is open, prints them
 * there as hex and text. One mutex covers the stored entries, the PC's byte stream, the counters
 * and the file. Each public method takes it, while now and writeTranscript rely on their callers
 * for it. Bytes from the PC are kept twice, in the entries and as one continuous run.
 */
#include "sim/WireLog.h"

#include <cerrno>
#include <cstring>

namespace sim {

namespace {

// Bytes towards the PC beyond this are counted but no longer kept (a long flux capture).
constexpr uint64_t KeepToPcLimit = 256u << 20;
// A block of 60 bytes prints its first 48 and then "(12 more)".
constexpr size_t TranscriptBytesShown = 48;

}  // namespace

WireLog::WireLog() : start_(std::chrono::steady_clock::now()) {}

WireLog::~WireLog() {
    if (transcript_) std::fclose(transcript_);
}

bool WireLog::openTranscript(const std::string& path, std::string* error) {
    std::lock_guard lock(mutex_);
    if (transcript_) std::fclose(transcript_);
    transcript_ = std::fopen(path.c_str(), "w");
    if (!transcript_ && error) *error = path + ": " + std::strerror(errno);
    return transcript_ != nullptr;
}

double WireLog::now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void WireLog::add(bool fromPc, const uint8_t* data, size_t count) {
    if (count == 0) return;
    std::lock_guard lock(mutex_);
    // Taken under the lock, so entries are appended in time order.
    double t = now();
    if (fromPc) {
        fromPc_.insert(fromPc_.end(), data, data + count);
    } else {
        toPcCount_ += count;
    }
    // Tested before this block is added, so the last block kept may carry the total past the
    // limit.
    bool keep = fromPc || keptToPc_ < KeepToPcLimit;
    if (keep) {
        if (!fromPc) keptToPc_ += count;
        // Runs in one direction close together form one entry, so a stream is not a million entries.
        if (!entries_.empty() && entries_.back().fromPc == fromPc && t - entries_.back().timeSeconds < 0.0005 &&
            entries_.back().bytes.size() < 65536) {
            // The entry keeps the time of its first bytes, so one entry gathers less than 0.5 ms
            // of traffic.
            entries_.back().bytes.insert(entries_.back().bytes.end(), data, data + count);
        } else {
            entries_.push_back({t, fromPc, std::vector<uint8_t>(data, data + count)});
        }
    }
    if (transcript_) writeTranscript(fromPc, data, count, t);
}

void WireLog::note(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (transcript_) std::fprintf(transcript_, "%10.6f    -- %s\n", now(), text.c_str());
}

// Needs the mutex held and the transcript open.
void WireLog::writeTranscript(bool fromPc, const uint8_t* data, size_t count, double t) {
    std::fprintf(transcript_, "%10.6f %s %5zu ", t, fromPc ? "PC>" : "<BD", count);
    size_t shown = count < TranscriptBytesShown ? count : TranscriptBytesShown;
    for (size_t i = 0; i < shown; ++i) std::fprintf(transcript_, " %02X", data[i]);
    std::fputs("  |", transcript_);
    for (size_t i = 0; i < shown; ++i) std::fputc(data[i] >= 0x20 && data[i] < 0x7F ? data[i] : '.', transcript_);
    std::fputc('|', transcript_);
    if (shown < count) std::fprintf(transcript_, " ... (%zu more)", count - shown);
    std::fputc('\n', transcript_);
    // Flushed per line, so the file is current even if the process is killed.
    std::fflush(transcript_);
}

void WireLog::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    fromPc_.clear();
    keptToPc_ = 0;
}

std::vector<WireLogEntry> WireLog::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

std::vector<uint8_t> WireLog::bytesFromPc() const {
    std::lock_guard lock(mutex_);
    return fromPc_;
}

uint64_t WireLog::bytesToPc() const {
    std::lock_guard lock(mutex_);
    return toPcCount_;
}

}  // namespace sim
