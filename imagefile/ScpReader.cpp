// What the reader takes from an SCP image (the whole layout is drawn in imagefile/ScpLayout.h):
//
//   0   "SCP"          else BadFile
//   4   disk type      kept for the writer's density rule
//   5   revolutions    entries per block; 0 is BadFile: there is nothing to write
//   6,7 first, last    the tracks written; a first after the last is BadFile
//   8   flags          0x40 set is BadFile
//   10  heads          anything but 0 (both) is BadFile
//   11  resolution     tick = (resolution + 1) x 25 ns
//   16  offset table   168 x u32
//   block at table[t]: "TRK" t, entries, then the chosen revolution's values
//
// Version, checksum and durations are not examined, and nothing between or after
// the blocks (extension blocks, footers) is looked at. An offset or count that reaches past
// the end of the file is a ReadError, found before anything is read or allocated.
#include "imagefile/ScpReader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/FileSystem.h"
#include "base/TrackGeometry.h"

namespace Tarvelin {

namespace {

constexpr char Magic[3] = {'S', 'C', 'P'};
constexpr char BlockTag[3] = {'T', 'R', 'K'};

}  // namespace

bool ScpFileSource::measure() {
    if (std::fseek(file_, 0, SEEK_END) != 0) return false;
    const long end = std::ftell(file_);
    if (end < 0) return false;
    size_ = uint64_t(end);
    return true;
}

bool ScpFileSource::read(uint64_t offset, std::span<uint8_t> out) { return readFileAt(file_, offset, out); }

bool ScpMemorySource::read(uint64_t offset, std::span<uint8_t> out) {
    if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return false;
    std::copy_n(bytes_.begin() + long(offset), out.size(), out.begin());
    return true;
}

bool ScpReader::readAt(uint64_t offset, std::span<uint8_t> out) {
    const uint64_t size = source_.size();
    if (offset > size || out.size() > size - offset) return false;
    return source_.read(offset, out);
}

ScpReadResult ScpReader::readHeader() {
    std::array<uint8_t, ScpHeaderBytes> bytes{};
    if (!readAt(0, bytes)) return ScpReadResult::ReadError;
    std::copy_n(bytes.begin() + ScpOffsetMagic, header_.magic.size(), header_.magic.begin());
    header_.diskType = bytes[ScpOffsetDiskType];
    header_.revolutions = bytes[ScpOffsetRevolutions];
    header_.firstTrack = bytes[ScpOffsetFirstTrack];
    header_.lastTrack = bytes[ScpOffsetLastTrack];
    header_.flags = bytes[ScpOffsetFlags];
    header_.heads = bytes[ScpOffsetHeads];
    header_.resolution = bytes[ScpOffsetResolution];
    return ScpReadResult::Success;
}

ScpReadResult ScpReader::checkHeader() const {
    const bool good = std::memcmp(header_.magic.data(), Magic, sizeof Magic) == 0 && header_.heads == 0 &&
                      (header_.flags & ScpFlagRefused) == 0 && header_.revolutions > 0 &&
                      header_.firstTrack <= header_.lastTrack;
    return good ? ScpReadResult::Success : ScpReadResult::BadFile;
}

ScpReadResult ScpReader::readOffsetTable() {
    std::array<uint8_t, ScpTableBytes> bytes{};
    if (!readAt(ScpHeaderBytes, bytes)) return ScpReadResult::ReadError;
    for (size_t t = 0; t < ScpTrackEntries; ++t) table_[t] = scpLoad32(bytes.data() + 4 * t);
    return ScpReadResult::Success;
}

ScpReadResult ScpReader::checkTrackBlocks() {
    if (header_.revolutions == 0) return ScpReadResult::BadFile;
    const uint64_t size = source_.size();
    const uint64_t entriesBytes = ScpRevolutionEntryBytes * uint64_t(header_.revolutions);
    for (int track = header_.firstTrack; track <= header_.lastTrack; ++track) {
        // Tracks beyond the last cylinder are never reached: the seek to it fails first.
        if (track > HighestCylinder * DiskHeads + 1) return ScpReadResult::Success;
        const uint64_t block = table_[size_t(track)];
        std::array<uint8_t, ScpBlockTagBytes> tag{};
        if (block < ScpFirstBlockOffset || !readAt(block, tag) ||
            std::memcmp(tag.data(), BlockTag, sizeof BlockTag) != 0 || tag[3] != uint8_t(track))
            return ScpReadResult::BadFile;
        entries_.resize(size_t(entriesBytes));
        if (!readAt(block + ScpBlockTagBytes, entries_)) return ScpReadResult::BadFile;
        for (size_t r = 0; r < header_.revolutions; ++r) {
            const uint8_t* entry = entries_.data() + ScpRevolutionEntryBytes * r;
            const uint64_t start = block + scpLoad32(entry + 8);
            const uint64_t bytes = 2 * uint64_t(scpLoad32(entry + 4));
            if (start > size || bytes > size - start)
                return ScpReadResult::BadFile;
        }
    }
    return ScpReadResult::Success;
}

ScpReadResult ScpReader::readTrackIntervals(int track, std::vector<uint32_t>& intervals) {
    intervals.clear();
    if (track < 0 || size_t(track) >= ScpTrackEntries) return ScpReadResult::BadFile;
    // No revolution to choose from; checkHeader() refuses such a file too, but a caller that
    // skipped it must not get a revolution entry that is not there.
    if (header_.revolutions == 0) return ScpReadResult::BadFile;

    // A table entry of 0 lands on the file's own header, which fails the tag like any other.
    const uint64_t block = table_[size_t(track)];
    std::array<uint8_t, ScpBlockTagBytes> tag{};
    if (!readAt(block, tag)) return ScpReadResult::ReadError;
    if (std::memcmp(tag.data(), BlockTag, sizeof BlockTag) != 0 || tag[3] != uint8_t(track))
        return ScpReadResult::BadFile;

    entries_.resize(ScpRevolutionEntryBytes * header_.revolutions);
    if (!readAt(block + ScpBlockTagBytes, entries_)) return ScpReadResult::ReadError;
    const uint64_t size = source_.size();
    for (size_t r = 0; r < header_.revolutions; ++r) {
        const uint8_t* entry = entries_.data() + ScpRevolutionEntryBytes * r;
        const uint64_t start = block + scpLoad32(entry + 8);
        const uint64_t bytes = 2 * uint64_t(scpLoad32(entry + 4));
        if (start > size || bytes > size - start) return ScpReadResult::ReadError;
    }

    const size_t chosen = header_.revolutions > 1 ? 1 : 0;
    const uint8_t* entry = entries_.data() + ScpRevolutionEntryBytes * chosen;
    revolutionNs_ = uint64_t(scpLoad32(entry)) * header_.tickNs();
    data_.resize(2 * size_t(scpLoad32(entry + 4)));
    if (!readAt(block + scpLoad32(entry + 8), data_)) return ScpReadResult::ReadError;

    const uint64_t tick = header_.tickNs();
    intervals.reserve(data_.size() / 2);
    uint64_t carry = 0;
    for (size_t i = 0; i < data_.size(); i += 2) {
        const uint32_t value = uint32_t(data_[i]) << 8 | data_[i + 1];
        if (value == 0) {
            carry += ScpValueCarry;
            continue;
        }
        // No floppy interval comes near 4 s; a crafted one is held at the largest the list takes.
        const uint64_t ns = (carry + value) * tick;
        intervals.push_back(uint32_t(std::min<uint64_t>(ns, std::numeric_limits<uint32_t>::max())));
        carry = 0;
    }
    return ScpReadResult::Success;
}

}  // namespace Tarvelin
