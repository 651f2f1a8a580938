#pragma once
// Writing a disk's flux capture as an SCP image (layout in imagefile/ScpLayout.h): revolutions
// of SCP flux values (imaging/RevolutionToScp.h makes them from a capture) go into track
// blocks, and the file grows track by track through a sink the job provides.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "imagefile/ScpLayout.h"

namespace Tarvelin {

// One revolution as a track block stores it.
struct ScpRevolution {
    uint32_t duration = 0;         // ticks of 25 ns: the sum of the intervals written
    std::vector<uint16_t> values;  // every value written, zero markers included: the flux count
};

// The file, as the writer sees it: bytes placed at an offset, true when all were written.
class ScpSink {
public:
    virtual ~ScpSink() = default;
    virtual bool writeAt(uint64_t offset, std::span<const uint8_t> bytes) = 0;
};

std::array<uint8_t, ScpHeaderBytes> scpHeader(int cylinders, bool hd, uint32_t checksum);
// The block of one track: tag, the first three revolutions' entries, their values. false for
// fewer than three revolutions or a track number beyond the table.
bool scpTrackBlock(int trackNumber, std::span<const ScpRevolution> revolutions, std::vector<uint8_t>& block);

// The image of one capture. begin() writes the header (checksum 0) and an empty table;
// each writeTrack() appends a block and fills its table entry; finish() writes the header
// with the checksum. A capture that stops early leaves a file with checksum 0 and the
// tracks so far. Every call returns false when the sink failed (the job's FileWriteError).
class ScpImageWriter {
public:
    ScpImageWriter(ScpSink& sink, int cylinders, bool hd) : sink_(sink), cylinders_(cylinders), hd_(hd) {}

    bool begin();
    // Appends the track's block (scpTrackBlock) and points its table entry at it.
    bool writeTrack(int trackNumber, std::span<const ScpRevolution> revolutions);
    bool finish();

    uint64_t fileSize() const { return end_; }
    uint32_t checksum() const;

private:
    ScpSink& sink_;
    int cylinders_;
    bool hd_;
    uint64_t end_ = 0;
    uint32_t blockSum_ = 0;  // bytes of all blocks; the table's are added at the end
    std::array<uint8_t, ScpTableBytes> table_{};
    std::vector<uint8_t> block_;
};

}  // namespace Tarvelin
