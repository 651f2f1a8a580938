// What the writer puts in an SCP image (the whole layout is drawn in imagefile/ScpLayout.h):
//
//   0    53 43 50 00 04 03 00 LL FF 00 00 00 CC CC CC CC     LL = cylinders x 2 - 1,
//                                                           FF = 83 (DD) or 8B (HD)
//   16   168 table entries, 0 until the track's block is written
//   688  blocks in capture order:
//          54 52 4B tt                                      "TRK", track number
//          3 x (duration, count, data offset)               first data offset 40
//          values of revolution 1, 2, 3                     big-endian, 25 ns ticks
//
// An interval of n x 65536 + r ticks is written as n zeros and r. The zeros are counted in the
// revolution's flux count: a reader takes that many 16-bit values. An interval whose r would
// be 0 gets one tick more, since a trailing 0 would merge it with the next interval.
#include "imagefile/ScpWriter.h"

#include <algorithm>

namespace Tarvelin {

namespace {

constexpr char Magic[3] = {'S', 'C', 'P'};
constexpr char BlockTag[3] = {'T', 'R', 'K'};

uint32_t byteSum(std::span<const uint8_t> bytes, uint32_t sum = 0) {
    for (uint8_t b : bytes) sum += b;
    return sum;
}

}  // namespace

std::array<uint8_t, ScpHeaderBytes> scpHeader(int cylinders, bool hd, uint32_t checksum) {
    std::array<uint8_t, ScpHeaderBytes> header{};
    std::copy(std::begin(Magic), std::end(Magic), header.begin() + ScpOffsetMagic);
    header[ScpOffsetVersion] = 0;
    header[ScpOffsetDiskType] = ScpWrittenDiskType;
    header[ScpOffsetRevolutions] = ScpWrittenRevolutions;
    header[ScpOffsetFirstTrack] = 0;
    header[ScpOffsetLastTrack] = uint8_t(cylinders * 2 - 1);
    header[ScpOffsetFlags] = uint8_t(ScpFlagsWritten | (hd ? ScpFlagHighDensity : 0));
    header[ScpOffsetValueWidth] = 0;
    header[ScpOffsetHeads] = 0;
    header[ScpOffsetResolution] = 0;
    scpStore32(header.data() + ScpOffsetChecksum, checksum);
    return header;
}

bool ScpImageWriter::begin() {
    table_.fill(0);
    blockSum_ = 0;
    const auto header = scpHeader(cylinders_, hd_, 0);
    if (!sink_.writeAt(0, header) || !sink_.writeAt(ScpHeaderBytes, table_)) return false;
    end_ = ScpFirstBlockOffset;
    return true;
}

bool scpTrackBlock(int trackNumber, std::span<const ScpRevolution> revolutions, std::vector<uint8_t>& block) {
    if (trackNumber < 0 || size_t(trackNumber) >= ScpTrackEntries || revolutions.size() < ScpWrittenRevolutions)
        return false;
    revolutions = revolutions.first(ScpWrittenRevolutions);

    const size_t entriesEnd = ScpBlockTagBytes + ScpRevolutionEntryBytes * revolutions.size();
    size_t blockBytes = entriesEnd;
    for (const ScpRevolution& r : revolutions) blockBytes += 2 * r.values.size();
    if (blockBytes > UINT32_MAX) return false;  // data offsets are 32-bit

    block.assign(blockBytes, 0);
    std::copy(std::begin(BlockTag), std::end(BlockTag), block.begin());
    block[3] = uint8_t(trackNumber);
    size_t dataOffset = entriesEnd;
    uint8_t* entry = block.data() + ScpBlockTagBytes;
    for (const ScpRevolution& r : revolutions) {
        scpStore32(entry, r.duration);
        scpStore32(entry + 4, uint32_t(r.values.size()));
        scpStore32(entry + 8, uint32_t(dataOffset));
        entry += ScpRevolutionEntryBytes;
        for (uint16_t v : r.values) {
            block[dataOffset++] = uint8_t(v >> 8);
            block[dataOffset++] = uint8_t(v);
        }
    }
    return true;
}

bool ScpImageWriter::writeTrack(int trackNumber, std::span<const ScpRevolution> revolutions) {
    if (!scpTrackBlock(trackNumber, revolutions, block_)) return false;
    if (end_ + block_.size() > UINT32_MAX) return false;  // the table holds 32-bit offsets
    const uint64_t blockOffset = end_;
    if (!sink_.writeAt(blockOffset, block_)) return false;
    end_ += block_.size();
    blockSum_ = byteSum(block_, blockSum_);
    uint8_t* tableEntry = table_.data() + 4 * size_t(trackNumber);
    scpStore32(tableEntry, uint32_t(blockOffset));
    return sink_.writeAt(ScpHeaderBytes + 4 * uint64_t(trackNumber), std::span<const uint8_t>(tableEntry, 4));
}

uint32_t ScpImageWriter::checksum() const { return byteSum(table_, blockSum_); }

bool ScpImageWriter::finish() { return sink_.writeAt(0, scpHeader(cylinders_, hd_, checksum())); }

}  // namespace Tarvelin
