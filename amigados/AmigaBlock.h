#pragma once
// One 512-byte AmigaDOS block: 128 big-endian longwords. The layouts the reader checks,
// by byte offset:
//
//   boot block (blocks 0-1, 1024 bytes)
//     0  "DOS" + flavour: bit 0 FFS; then bits 1-2: 0 plain, 1 international names, 2 directory
//        cache, 3 long file names (the last two hash names as international ones too)
//     4  checksum: the sum of all 256 longwords, carries wrapped round, is 0xFFFFFFFF
//     8  root block (not relied on: the root sits in the middle of the disk)
//
//   header blocks (root, directory, file, link); checksum at 20: all 128 longwords sum to 0
//     0  type 2           4  own block number (0 in the root)     8  data blocks listed here
//    16  first data block                                          24  hash table (72 longwords),
//        or, in a file header, its data blocks with the first at 308 going down
//   312  root: bitmap valid flag (-1)      316 root: 25 bitmap blocks     416 root: bitmap extension
//   320  protection bits    324 file size in bytes    420 date (days, minutes, ticks)
//   432  name: length byte and up to 30 Latin-1 characters
//   468  hard link: the entry it leads to     472 root: date of the last change (days ...)
//   484  root: creation date                496  next entry of the same hash slot
//   500  parent directory   504 first extension block (file) or directory cache block
//   508  secondary type: 1 root, 2 directory, 3 soft link, 4 link to a directory,
//        -3 file, -4 link to a file
//
//   file extension block: type 16, then as a file header's block list; parent at 500,
//     next extension at 504, secondary type -3
//   OFS data block: type 8, 4 file header, 8 sequence number from 1, 12 bytes used (up to
//     488), 16 next data block, 20 checksum, 24 data; FFS data blocks are plain data
//   bitmap block: 0 checksum, then 127 longwords, bit n of longword i (from the least
//     significant) set when block 2 + 32 i + n is free; extension: 127 bitmap blocks, then
//     the next extension
//   directory cache block: type 33, 4 own block, 8 parent, 16 next cache block, 20 checksum
#include <cstdint>
#include <span>

namespace Tarvelin::amigados {

inline constexpr int32_t TypeHeader = 2;
inline constexpr int32_t TypeList = 16;
inline constexpr int32_t TypeData = 8;
inline constexpr int32_t TypeDirectoryCache = 33;

inline constexpr int32_t SecondaryRoot = 1;
inline constexpr int32_t SecondaryDirectory = 2;
inline constexpr int32_t SecondarySoftLink = 3;
inline constexpr int32_t SecondaryDirectoryLink = 4;
inline constexpr int32_t SecondaryFile = -3;
inline constexpr int32_t SecondaryFileLink = -4;

inline constexpr int HashTableSize = 72;
inline constexpr int BlockListSize = 72;
inline constexpr int BitmapPointers = 25;
inline constexpr int BitmapLongs = 127;
inline constexpr uint32_t OfsDataBytes = 488;
inline constexpr int LongestName = 30;

// Longword offsets (byte offset / 4).
inline constexpr int AtType = 0, AtOwnBlock = 1, AtHighSeq = 2, AtFirstData = 4, AtChecksum = 5, AtTable = 6;
inline constexpr int AtBitmapFlag = 78, AtBitmapPages = 79, AtBitmapExtension = 104;
inline constexpr int AtFileSize = 81, AtDate = 105, AtName = 108, AtRealEntry = 117, AtAlteredDate = 118,
                     AtCreatedDate = 121;
inline constexpr int AtHashChain = 124, AtParent = 125, AtExtension = 126, AtSecondaryType = 127;
inline constexpr int AtDataSequence = 2, AtDataSize = 3, AtNextData = 4, AtDataStart = 6;
inline constexpr int AtCacheParent = 2, AtCacheNext = 4;

class Block {
public:
    explicit Block(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    uint32_t word(int index) const {
        const uint8_t* p = bytes_.data() + size_t(index) * 4;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    int32_t signedWord(int index) const { return int32_t(word(index)); }
    uint8_t byte(size_t offset) const { return bytes_[offset]; }
    std::span<const uint8_t> bytes() const { return bytes_; }

    // Every block but the boot block: all longwords, the checksum's included, sum to 0.
    bool sumHolds() const {
        uint32_t sum = 0;
        for (int i = 0; i < 128; ++i) sum += word(i);
        return sum == 0;
    }
    bool allZero() const {
        for (uint8_t b : bytes_)
            if (b != 0) return false;
        return true;
    }
    // The data block pointer n of a header's or extension's list (the first is last).
    uint32_t listed(int n) const { return word(AtTable + BlockListSize - 1 - n); }

private:
    std::span<const uint8_t> bytes_;
};

}  // namespace Tarvelin::amigados
