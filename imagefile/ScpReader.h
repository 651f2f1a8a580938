#pragma once
// Reading an SCP image (layout in imagefile/ScpLayout.h) for writing it to a disk: the header
// checks, the offset table, and one track's interval list. The file is outside input: every
// offset and count is checked against its size before anything is read or allocated.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "imagefile/ScpLayout.h"

namespace Tarvelin {

// What reading a part of the image gave. A job says it in its own result's words.
enum class ScpReadResult {
    Success,
    ReadError,  // the file ends early, or a read fails
    BadFile,    // not an image the reader can take, or damaged
};

// Random access to the file's bytes, so that a job holds one track at a time, not the file.
class ScpSource {
public:
    virtual ~ScpSource() = default;
    virtual uint64_t size() const = 0;
    // Reads out.size() bytes at offset (within size()); false on a read error.
    virtual bool read(uint64_t offset, std::span<uint8_t> out) = 0;
    // True when several threads may read at once.
    virtual bool concurrentReads() const { return false; }
};

// A file already in memory (tests, fuzzing, small tools).
class ScpMemorySource : public ScpSource {
public:
    explicit ScpMemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    explicit ScpMemorySource(std::vector<uint8_t>&&) = delete;  // the bytes must outlive the source
    uint64_t size() const override { return bytes_.size(); }
    bool read(uint64_t offset, std::span<uint8_t> out) override;
    bool concurrentReads() const override { return true; }

private:
    std::span<const uint8_t> bytes_;
};

// An open image file, read where the reader asks, each read at its own offset; not owned.
class ScpFileSource final : public ScpSource {
public:
    explicit ScpFileSource(std::FILE* file) : file_(file) {}
    // Takes the file's size once; false when it cannot be had (the size stays 0).
    bool measure();
    uint64_t size() const override { return size_; }
    bool read(uint64_t offset, std::span<uint8_t> out) override;
    bool concurrentReads() const override { return true; }

private:
    std::FILE* file_;
    uint64_t size_ = 0;
};

struct ScpHeader {
    std::array<uint8_t, 3> magic{};
    uint8_t diskType = 0;
    uint8_t revolutions = 0;
    uint8_t firstTrack = 0;
    uint8_t lastTrack = 0;
    uint8_t flags = 0;
    uint8_t heads = 0;
    uint8_t resolution = 0;
    uint32_t tickNs() const { return (uint32_t(resolution) + 1) * ScpBaseTickNs; }
};

// The job's order: readHeader(), its own callback and speed measurement, checkHeader(),
// readOffsetTable(), then readTrackIntervals() for each track from first to last. Each
// returns Success, ReadError (the file ends, or a read fails) or BadFile.
class ScpReader {
public:
    explicit ScpReader(ScpSource& source) : source_(source) {}

    ScpReadResult readHeader();
    // Magic "SCP", both heads, a floppy image (flag 0x40 clear), at least one revolution, a
    // first track not after the last.
    ScpReadResult checkHeader() const;
    ScpReadResult readOffsetTable();
    // Every block of the header's range, before anything is written: its "TRK" tag names
    // its track, it lies after the table, and its revolution entries and flux values lie
    // inside the file. A damaged or cut-off image is BadFile.
    ScpReadResult checkTrackBlocks();
    // The nanosecond intervals of the revolution written for track t: the second one when
    // the block holds more than one. Its "TRK" tag must name t.
    ScpReadResult readTrackIntervals(int track, std::vector<uint32_t>& intervals);

    // The duration of the revolution last read (its entry, in ns); 0 before any.
    uint64_t revolutionNs() const { return revolutionNs_; }
    const ScpHeader& header() const { return header_; }
    uint32_t tableEntry(int track) const { return table_[size_t(track)]; }

private:
    bool readAt(uint64_t offset, std::span<uint8_t> out);

    ScpSource& source_;
    ScpHeader header_;
    std::array<uint32_t, ScpTrackEntries> table_{};
    std::vector<uint8_t> entries_;
    std::vector<uint8_t> data_;
    uint64_t revolutionNs_ = 0;
};

}  // namespace Tarvelin
