#pragma once
// The bytes of one file, put together from a damaged disk: every data block that is sound goes
// in its place, every one that is not leaves a range of filler, and the ranges lost are told.
//
// A data block is not sound when the map of damaged blocks names it (a bad or missing sector,
// or the bad-sector filler), when it lies outside the disk, or when another file already took
// it. On OFS each data block carries its file's header, its sequence number, its length and a
// checksum, so a block that fails them is not sound either, even without a map; and where the
// block list is lost (an extension block gone, a pointer wrong) the block that belongs there is
// found from the previous block's link or by its header and sequence number among all blocks.
// FFS data blocks are plain data: there only the map tells damage.
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/BadSectorFiller.h"

namespace Tarvelin {

struct ByteRange {
    uint64_t from = 0;  // the first byte lost
    uint64_t to = 0;    // one past the last
};

struct FileBytes {
    std::vector<uint8_t> data;
    std::vector<ByteRange> lost;
    uint32_t blocksFound = 0;   // data blocks taken sound
    uint32_t blocksNeeded = 0;  // as its size asks
    std::vector<std::string> notes;  // what was wrong, for the user
    bool sizeBelieved = true;        // false when the size was more than the disk holds
};

// What every file of one volume shares: the image, the map of damaged blocks, which block some
// file already took, and the OFS blocks by owner and sequence number.
class FileBlockPool {
public:
    // damaged: one flag per block of the image. blocks: of the file system.
    FileBlockPool(std::span<const uint8_t> image, uint32_t blocks, bool ffs, std::vector<bool> damaged);

    // A block no file may take as data (a header, the bitmap, the root).
    void reserve(uint32_t n);
    // Reads the file whose header is in block header and whose size is size, taking its blocks.
    // fill: what lost bytes become. byteBudget: the most bytes it may hold; a file that needs
    // more is cut there, with a note.
    FileBytes readFile(uint32_t header, uint32_t size, MissingFill fill, uint64_t byteBudget);

    bool damaged(uint32_t n) const { return n < damaged_.size() && damaged_[n]; }
    bool taken(uint32_t n) const { return n < takenBy_.size() && takenBy_[n] != Free; }

private:
    static constexpr uint32_t Free = 0xFFFFFFFFu;
    static constexpr uint32_t Reserved = 0xFFFFFFFEu;

    std::span<const uint8_t> block(uint32_t n) const { return image_.subspan(size_t(n) * 512, 512); }
    bool inRange(uint32_t n) const { return n >= 2 && n < blocks_; }
    std::vector<uint32_t> listedBlocks(uint32_t header, uint32_t needed, std::vector<std::string>& notes);
    bool ofsBlockHolds(uint32_t n, uint32_t header, uint32_t sequence, uint32_t expected) const;
    uint32_t ofsBlockFor(uint32_t header, uint32_t k, uint32_t listed, uint32_t previous, uint32_t expected) const;

    std::span<const uint8_t> image_;
    uint32_t blocks_;
    bool ffs_;
    std::vector<bool> damaged_;
    std::vector<uint32_t> takenBy_;  // the header of the file that took it, Free or Reserved
    std::unordered_map<uint64_t, uint32_t> ofsIndex_;  // (header << 32 | sequence) to block; 0 when two claim it
};

}  // namespace Tarvelin
