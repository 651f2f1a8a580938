#pragma once
// SCP images for the tests: a sink that collects the writer's bytes, a source over a file on
// disk, and small hand-made images.
#include <cstdio>
#include <string>
#include <vector>

#include "imagefile/ScpReader.h"
#include "imagefile/ScpWriter.h"

namespace Tarvelin::test {

using Bytes = std::vector<uint8_t>;

class MemorySink : public ScpSink {
public:
    Bytes bytes;
    bool fail = false;
    bool writeAt(uint64_t offset, std::span<const uint8_t> data) override {
        if (fail) return false;
        if (bytes.size() < offset + data.size()) bytes.resize(offset + data.size());
        std::copy(data.begin(), data.end(), bytes.begin() + long(offset));
        return true;
    }
};

// Reads a file in place, as a job would.
class FileSource : public ScpSource {
public:
    explicit FileSource(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {
        if (file_ && std::fseek(file_, 0, SEEK_END) == 0) size_ = uint64_t(std::ftell(file_));
    }
    ~FileSource() override {
        if (file_) std::fclose(file_);
    }
    bool isOpen() const { return file_ != nullptr; }
    uint64_t size() const override { return size_; }
    bool read(uint64_t offset, std::span<uint8_t> out) override {
        return file_ && std::fseek(file_, long(offset), SEEK_SET) == 0 &&
               std::fread(out.data(), 1, out.size(), file_) == out.size();
    }

private:
    std::FILE* file_;
    uint64_t size_ = 0;
};

inline std::string fixturePath(const std::string& name) { return std::string(MORVANE_FIXTURES_DIR) + "/" + name; }

inline void put32(Bytes& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    scpStore32(b.data() + at, v);
}

// A hand-made image: the given header bytes 3 to 11, then for each (track, revolutions of
// values) a block in the order given, placed after `gap` bytes following the table.
struct RawTrack {
    int track;
    std::vector<std::vector<uint16_t>> revolutions;
};

inline Bytes rawImage(uint8_t revolutions, uint8_t first, uint8_t last, const std::vector<RawTrack>& tracks,
                      uint8_t flags = 0x03, uint8_t heads = 0, uint8_t resolution = 0, size_t gap = 0) {
    Bytes b(ScpFirstBlockOffset + gap, 0);
    b[0] = 'S', b[1] = 'C', b[2] = 'P';
    b[4] = 4, b[5] = revolutions, b[6] = first, b[7] = last, b[8] = flags, b[10] = heads, b[11] = resolution;
    for (const RawTrack& t : tracks) {
        const size_t block = b.size();
        put32(b, ScpHeaderBytes + 4 * size_t(t.track), uint32_t(block));
        b.insert(b.end(), {'T', 'R', 'K', uint8_t(t.track)});
        size_t dataOffset = 4 + 12 * t.revolutions.size();
        for (const auto& values : t.revolutions) {
            const size_t entry = b.size();
            b.resize(entry + 12);
            scpStore32(b.data() + entry, 0);
            scpStore32(b.data() + entry + 4, uint32_t(values.size()));
            scpStore32(b.data() + entry + 8, uint32_t(dataOffset));
            dataOffset += 2 * values.size();
        }
        for (const auto& values : t.revolutions)
            for (uint16_t v : values) b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
    }
    return b;
}

}  // namespace Tarvelin::test
