#pragma once
// A small writer of AmigaDOS images for the tests: OFS or FFS, DD or HD, directories, files of
// any size (extension blocks past 72 data blocks), soft and hard links, the bitmap. Written
// from the layout alone, apart from the reader, so the two check each other. Blocks are handed
// out upwards from the one after the bitmap, as a freshly formatted disk fills.
#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Tarvelin::testing {

class AmigaImageWriter {
public:
    using Bytes = std::vector<uint8_t>;
    static constexpr uint32_t BlockBytes = 512;

    struct Options {
        bool ffs = false;
        bool hd = false;
        bool international = false;
        bool bootable = true;
        std::string volume = "Empty";
        bool directoryCache = false;  // one cache block per directory (its records are left empty)
        bool longNames = false;       // the boot block of a disk with long file names (the headers stay as above)
    };

    explicit AmigaImageWriter(Options options) : o_(options) {
        blocks_ = o_.hd ? 3520 : 1760;
        image_.assign(size_t(blocks_) * BlockBytes, 0);
        used_.assign(blocks_, false);
        root_ = blocks_ / 2;
        bitmap_ = root_ + 1;
        next_ = bitmap_ + 1;
        used_[0] = used_[1] = used_[root_] = used_[bitmap_] = true;
        setWord(root_, 0, 2);
        setWord(root_, 3, 72);
        setWord(root_, 78, 0xFFFFFFFFu);
        setWord(root_, 79, bitmap_);
        setDate(root_, 105);
        setName(root_, o_.volume);
        setDate(root_, 118);
        setDate(root_, 121);
        setWord(root_, 127, 1);
        summed_.insert(root_);
        if (o_.directoryCache) addCache(root_);
    }

    uint32_t root() const { return root_; }
    uint32_t bitmapBlock() const { return bitmap_; }
    uint32_t blocks() const { return blocks_; }

    uint32_t addDirectory(uint32_t parent, const std::string& name) {
        const uint32_t header = addHeader(parent, name, 2);
        if (o_.directoryCache) addCache(header);
        return header;
    }
    // The directory cache block of a directory (or the root), 0 without one.
    uint32_t cacheOf(uint32_t directory) { return caches_[directory]; }

    uint32_t addFile(uint32_t parent, const std::string& name, const Bytes& content) {
        const uint32_t header = addHeader(parent, name, uint32_t(-3));
        setWord(header, 81, uint32_t(content.size()));
        const uint32_t per = o_.ffs ? BlockBytes : 488;
        const size_t count = (content.size() + per - 1) / per;
        std::vector<uint32_t> data;
        for (size_t k = 0; k < count; ++k) data.push_back(allocate());
        // The header lists the first 72, each extension block the next 72.
        uint32_t list = header;
        for (size_t k = 0; k < count; ++k) {
            if (k > 0 && k % 72 == 0) {
                const uint32_t ext = allocate();
                setWord(ext, 0, 16);
                setWord(ext, 1, ext);
                setWord(ext, 125, header);
                setWord(ext, 127, uint32_t(-3));
                setWord(list, 126, ext);
                summed_.insert(ext);
                extensions_[header].push_back(ext);
                list = ext;
            }
            setWord(list, 2, uint32_t(k % 72 + 1));
            setWord(list, 6 + 71 - int(k % 72), data[k]);
        }
        if (!data.empty()) setWord(header, 4, data[0]);
        for (size_t k = 0; k < count; ++k) {
            const size_t from = k * per;
            const size_t length = std::min<size_t>(per, content.size() - from);
            uint8_t* block = at(data[k]);
            if (o_.ffs) {
                std::copy_n(content.begin() + long(from), length, block);
            } else {
                setWord(data[k], 0, 8);
                setWord(data[k], 1, header);
                setWord(data[k], 2, uint32_t(k + 1));
                setWord(data[k], 3, uint32_t(length));
                setWord(data[k], 4, k + 1 < count ? data[k + 1] : 0);
                std::copy_n(content.begin() + long(from), length, block + 24);
                summed_.insert(data[k]);
            }
        }
        data_[header] = data;
        return header;
    }

    uint32_t addSoftLink(uint32_t parent, const std::string& name, const std::string& target) {
        const uint32_t header = addHeader(parent, name, 3);
        std::copy(target.begin(), target.end(), at(header) + 24);
        return header;
    }

    uint32_t addHardLink(uint32_t parent, const std::string& name, uint32_t target, bool directory = false) {
        const uint32_t header = addHeader(parent, name, directory ? 4 : uint32_t(-4));
        setWord(header, 117, target);
        return header;
    }

    const std::vector<uint32_t>& dataBlocks(uint32_t header) { return data_[header]; }
    const std::vector<uint32_t>& extensionBlocks(uint32_t header) { return extensions_[header]; }

    // The image with the bitmap and every checksum in place. Changes made to it afterwards
    // (damage) keep the checksums as they were, as on a disk.
    Bytes image() {
        for (uint32_t b = 2; b < blocks_; ++b) {
            const uint32_t bit = b - 2;
            if (!used_[b]) at(bitmap_)[4 + (bit / 32) * 4 + 3 - (bit % 32) / 8] |= uint8_t(1u << (bit % 8));
        }
        setWord(bitmap_, 0, 0);
        setWord(bitmap_, 0, uint32_t(0) - sum(bitmap_));
        for (uint32_t b : summed_) {
            setWord(b, 5, 0);
            setWord(b, 5, uint32_t(0) - sum(b));
        }
        uint8_t* boot = image_.data();
        boot[0] = 'D', boot[1] = 'O', boot[2] = 'S';
        // Bits 1 and 2 together mark long file names; a directory cache or long names imply
        // international names.
        const uint8_t kind = o_.longNames ? 6 : o_.directoryCache ? 4 : o_.international ? 2 : 0;
        boot[3] = uint8_t((o_.ffs ? 1 : 0) | kind);
        if (o_.bootable) {
            uint32_t s = 0;
            for (size_t i = 0; i < 256; ++i) {
                const uint32_t before = s;
                s += word(0, int(i));
                if (s < before) ++s;
            }
            setWord(0, 1, ~s);
        }
        return image_;
    }

    // The hash slot of a name, by the rule the disk's directories use.
    uint32_t hashOf(const std::string& name) const {
        const bool international = o_.international || o_.directoryCache || o_.longNames;
        uint32_t hash = uint32_t(name.size());
        for (char ch : name) {
            uint32_t c = uint8_t(ch);
            if (c >= 'a' && c <= 'z') c -= 32;
            else if (international && c >= 0xE0 && c <= 0xFE && c != 0xF7) c -= 32;
            hash = (hash * 13 + c) & 0x7FF;
        }
        return hash % 72;
    }

    static void setWordIn(Bytes& image, uint32_t block, int index, uint32_t value) {
        uint8_t* p = image.data() + size_t(block) * BlockBytes + size_t(index) * 4;
        p[0] = uint8_t(value >> 24), p[1] = uint8_t(value >> 16), p[2] = uint8_t(value >> 8), p[3] = uint8_t(value);
    }
    // Sets a longword and mends the block's checksum, as a program that wrote it would.
    static void setWordSummed(Bytes& image, uint32_t block, int index, uint32_t value) {
        setWordIn(image, block, index, value);
        setWordIn(image, block, 5, 0);
        uint32_t s = 0;
        for (int i = 0; i < 128; ++i) {
            const uint8_t* p = image.data() + size_t(block) * BlockBytes + size_t(i) * 4;
            s += uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        }
        setWordIn(image, block, 5, uint32_t(0) - s);
    }

private:
    uint8_t* at(uint32_t block) { return image_.data() + size_t(block) * BlockBytes; }
    uint32_t word(uint32_t block, int index) {
        const uint8_t* p = at(block) + size_t(index) * 4;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    void setWord(uint32_t block, int index, uint32_t value) { setWordIn(image_, block, index, value); }
    uint32_t sum(uint32_t block) {
        uint32_t s = 0;
        for (int i = 0; i < 128; ++i) s += word(block, i);
        return s;
    }
    void setDate(uint32_t block, int index) {
        setWord(block, index, 6000);     // 1994-06-06
        setWord(block, index + 1, 845);  // 14:05
        setWord(block, index + 2, 450);  // 9 s
    }
    void setName(uint32_t block, const std::string& name) {
        at(block)[432] = uint8_t(name.size());
        std::copy(name.begin(), name.end(), at(block) + 433);
    }
    uint32_t allocate() {
        while (used_[next_]) next_ = next_ + 1 < blocks_ ? next_ + 1 : 2;
        used_[next_] = true;
        return next_;
    }
    void addCache(uint32_t directory) {
        const uint32_t cache = allocate();
        setWord(cache, 0, 33);
        setWord(cache, 1, cache);
        setWord(cache, 2, directory);
        setWord(directory, 126, cache);
        summed_.insert(cache);
        caches_[directory] = cache;
    }
    uint32_t addHeader(uint32_t parent, const std::string& name, uint32_t secondary) {
        const uint32_t header = allocate();
        setWord(header, 0, 2);
        setWord(header, 1, header);
        setDate(header, 105);
        setName(header, name);
        setWord(header, 125, parent);
        setWord(header, 127, secondary);
        const int slot = 6 + int(hashOf(name));
        setWord(header, 124, word(parent, slot));  // the new entry goes first in its chain
        setWord(parent, slot, header);
        summed_.insert(header);
        return header;
    }

    Options o_;
    uint32_t blocks_, root_, bitmap_, next_;
    Bytes image_;
    std::vector<bool> used_;
    std::set<uint32_t> summed_;
    std::map<uint32_t, std::vector<uint32_t>> data_, extensions_;
    std::map<uint32_t, uint32_t> caches_;
};

}  // namespace Tarvelin::testing
