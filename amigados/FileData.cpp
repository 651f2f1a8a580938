/*
 * Rebuilds one file's bytes from the block list in its header: sound data blocks are copied to
 * their offsets, the rest is filled and reported. FileBlockPool is shared by the files of one
 * volume. Its constructor indexes the OFS data blocks, reserve marks blocks that are no file's
 * data, and readFile walks the list and claims blocks in takenBy_. Claims last from call to call,
 * so the first file to ask for a block gets it, and reservations belong before the first readFile.
 */
#include "amigados/FileData.h"

#include <algorithm>

#include "amigados/AmigaBlock.h"
#include "amigados/AmigaVolume.h"

namespace Tarvelin {
namespace {

using namespace amigados;

// Counts runs, not single numbers: "9 to 12" uses up one of the eight.
constexpr size_t NumbersShown = 8;

// Why a data block was lost, in the order the notes tell them.
enum class LossWhy { Damaged, NotSound, Outside, Taken, Unlisted, Count };

// Indexed by LossWhy, so the two must keep the same order and length.
constexpr const char* LossText[] = {
    "hit by bad or missing sectors",
    "not sound (its own header, sequence number, length or checksum does not hold)",
    "listed outside the disk",
    "already another file's",
    "not listed (the block list is lost there)",
};

// "4, 5, 9 to 12"
std::string numberRuns(const std::vector<uint32_t>& numbers) {
    std::string text;
    size_t shown = 0;
    for (size_t i = 0; i < numbers.size(); ++shown) {
        size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
        if (shown == NumbersShown) {
            text += " and more";
            break;
        }
        text += (text.empty() ? "" : ", ") + std::to_string(numbers[i]);
        // A run of two is written as a pair, a longer one as a range: 3, 4, 7, 8, 9 becomes "3, 4,
        // 7 to 9".
        if (j > i) text += (j == i + 1 ? ", " : " to ") + std::to_string(numbers[j]);
        i = j + 1;
    }
    return text;
}

}  // namespace

// blocks_ is capped at the whole blocks the image has, so a number that passes inRange can be
// given to block() even when the image is cut short.
FileBlockPool::FileBlockPool(std::span<const uint8_t> image, uint32_t blocks, bool ffs, std::vector<bool> damaged)
    : image_(image), blocks_(std::min<uint32_t>(blocks, uint32_t(image.size() / AmigaBlockBytes))), ffs_(ffs),
      damaged_(std::move(damaged)) {
    // A map shorter than the image is filled up with undamaged blocks.
    damaged_.resize(image.size() / AmigaBlockBytes, false);
    takenBy_.assign(damaged_.size(), Free);
    if (ffs_) return;
    for (uint32_t n = 2; n < blocks_; ++n) {
        const Block b(block(n));
        if (damaged_[n] || b.signedWord(AtType) != TypeData || b.word(AtDataSequence) == 0 || !b.sumHolds()) continue;
        // Header 880 and sequence 3 give 880 << 32 | 3. Sequence numbers count from 1, which is
        // why a block with 0 was skipped above.
        const uint64_t key = uint64_t(b.word(AtOwnBlock)) << 32 | b.word(AtDataSequence);
        const auto [at, added] = ofsIndex_.emplace(key, n);
        // 0 fails inRange, so ofsBlockHolds turns it down later; a third claim finds the key
        // present and leaves it at 0.
        if (!added) at->second = 0;  // two blocks claim the place: neither is believed
    }
}

void FileBlockPool::reserve(uint32_t n) {
    // A block already claimed keeps its owner. Reserved differs from Free, so taken() reports it
    // like a file's block.
    if (n < takenBy_.size() && takenBy_[n] == Free) takenBy_[n] = Reserved;
}

std::vector<uint32_t> FileBlockPool::listedBlocks(uint32_t header, uint32_t needed, std::vector<std::string>& notes) {
    // The result has needed entries whatever goes wrong below; an entry left at 0 means that data
    // block is not listed.
    std::vector<uint32_t> listed(needed, 0);
    uint32_t k = 0;
    Block list(block(header));
    while (k < needed) {
        // The count comes from the disk, so it is capped at the table's size before it is used to
        // index it.
        const uint32_t count = std::min<uint32_t>(list.word(AtHighSeq), uint32_t(BlockListSize));
        for (uint32_t n = 0; n < count && k < needed; ++n) listed[k++] = list.listed(int(n));
        if (k >= needed) break;
        const uint32_t next = list.word(AtExtension);
        const std::string unlisted = "data blocks " + std::to_string(k + 1) + " to " + std::to_string(needed);
        if (next == 0) {
            notes.push_back("Its block list ends early: " + unlisted + " are not listed.");
            break;
        }
        // Each extension followed is claimed below, so a chain that leads back to one finds it
        // taken and the walk ends.
        const bool usable = inRange(next) && !taken(next);
        // block() needs a number inside the image, so the header stands in when next is not
        // usable; the test of usable comes first and its contents are not judged.
        const Block ext(block(usable ? next : header));
        if (!usable || !ext.sumHolds() || ext.signedWord(AtType) != TypeList || ext.word(AtOwnBlock) != next ||
            ext.word(AtParent) != header) {
            notes.push_back("Its extension block (block " + std::to_string(next) + ") does not hold: " + unlisted +
                            " are not listed there.");
            // It is still claimed, so that no later file takes it as data.
            if (usable) takenBy_[next] = header;
            break;
        }
        takenBy_[next] = header;
        list = ext;
    }
    return listed;
}

// The range test must come before block(n). expected makes the length part of the proof: a
// 1000-byte OFS file needs blocks holding 488, 488 and 24 bytes, in that order.
bool FileBlockPool::ofsBlockHolds(uint32_t n, uint32_t header, uint32_t sequence, uint32_t expected) const {
    if (!inRange(n) || taken(n) || damaged(n)) return false;
    const Block b(block(n));
    return b.sumHolds() && b.signedWord(AtType) == TypeData && b.word(AtOwnBlock) == header &&
           b.word(AtDataSequence) == sequence && b.word(AtDataSize) == expected;
}

// Tries the block list, then the previous block's link, then the index of all data blocks. Each
// candidate must pass the same test, so a wrong pointer only leads to the next try. k counts from
// 0, sequence numbers from 1; 0 is returned when nothing fits.
uint32_t FileBlockPool::ofsBlockFor(uint32_t header, uint32_t k, uint32_t listed, uint32_t previous,
                                    uint32_t expected) const {
    if (ofsBlockHolds(listed, header, k + 1, expected)) return listed;
    if (previous != 0) {
        const uint32_t next = Block(block(previous)).word(AtNextData);
        if (ofsBlockHolds(next, header, k + 1, expected)) return next;
    }
    const auto at = ofsIndex_.find(uint64_t(header) << 32 | (k + 1));
    if (at != ofsIndex_.end() && ofsBlockHolds(at->second, header, k + 1, expected)) return at->second;
    return 0;
}

FileBytes FileBlockPool::readFile(uint32_t header, uint32_t size, MissingFill fill, uint64_t byteBudget) {
    FileBytes out;
    const uint32_t per = ffs_ ? uint32_t(AmigaBlockBytes) : OfsDataBytes;
    uint64_t length = size;
    // Rounded up: 1000 bytes take 3 OFS blocks of 488 bytes, or 2 FFS blocks of 512.
    uint64_t needed = (length + per - 1) / per;
    // Blocks 0 and 1 are never data, so a file can have at most blocks_ - 2.
    if (needed + 2 > blocks_) {
        // No disk holds this: the size is wrong, and only the listed blocks say how long it was.
        out.sizeBelieved = false;
        out.notes.push_back("Its size (" + std::to_string(size) + " bytes) is more than the disk holds: it is saved as "
                            "far as its block list reaches.");
        needed = blocks_ > 2 ? blocks_ - 2 : 0;
    }
    std::vector<uint32_t> listed = listedBlocks(header, uint32_t(needed), out.notes);
    if (!out.sizeBelieved) {
        while (!listed.empty() && listed.back() == 0) listed.pop_back();
        needed = listed.size();
        // Where the last block ends is not known, so whole blocks are counted: 3 listed OFS blocks
        // give 1464 bytes.
        length = needed * per;
    }
    if (length > byteBudget) {
        out.sizeBelieved = false;
        out.notes.push_back("It is cut to " + std::to_string(byteBudget) +
                            " bytes: the volume's files claim far more than the disk holds.");
        length = byteBudget;
        needed = (length + per - 1) / per;
    }
    out.blocksNeeded = uint32_t(needed);
    out.data.assign(size_t(length), 0);

    std::vector<uint32_t> lostBy[size_t(LossWhy::Count)];
    uint32_t foundElsewhere = 0;
    uint32_t previous = 0;  // the last OFS block taken sound, whose link leads on
    for (uint32_t k = 0; k < needed; ++k) {
        const uint64_t from = uint64_t(k) * per;
        const uint32_t expected = uint32_t(std::min<uint64_t>(per, length - from));
        const uint32_t n = k < listed.size() ? listed[k] : 0;
        uint32_t sound = 0;
        if (ffs_) {
            // Plain data has nothing to check it by, so the listed block is taken unless the
            // range, a claim or the map speaks against it.
            if (inRange(n) && !taken(n) && !damaged(n)) sound = n;
        } else {
            sound = ofsBlockFor(header, k, n, previous, expected);
            if (sound != 0 && sound != n) ++foundElsewhere;
        }
        // After a lost block there is no link to follow, so the next one must come from the list
        // or the index.
        previous = ffs_ ? 0 : sound;
        if (sound != 0) {
            takenBy_[sound] = header;
            ++out.blocksFound;
            // AtDataStart counts 32-bit words, hence the 4; an FFS block is data from its first
            // byte.
            const size_t at = ffs_ ? 0 : size_t(AtDataStart) * 4;
            std::copy_n(block(sound).begin() + long(at), expected, out.data.begin() + long(from));
            continue;
        }
        LossWhy why = LossWhy::Unlisted;
        if (n != 0 && !inRange(n)) why = LossWhy::Outside;
        else if (n != 0 && taken(n)) why = LossWhy::Taken;
        else if (n != 0 && damaged(n)) why = LossWhy::Damaged;
        else if (n != 0) why = LossWhy::NotSound;
        lostBy[size_t(why)].push_back(k + 1);
        // Still this file's block, as far as anyone else goes.
        if (inRange(n) && !taken(n)) takenBy_[n] = header;
        // With the other fill the range keeps the zeros it was assigned.
        if (fill == MissingFill::BadSectorFiller)
            fillBadSector(std::span<uint8_t>(out.data).subspan(size_t(from), expected));
        // Neighbouring losses are joined: OFS blocks 2 and 3 give one range from 488 to 1464.
        if (!out.lost.empty() && out.lost.back().to == from) out.lost.back().to = from + expected;
        else out.lost.push_back({from, from + expected});
    }
    for (size_t why = 0; why < size_t(LossWhy::Count); ++why) {
        std::vector<uint32_t>& numbers = lostBy[why];
        if (numbers.empty()) continue;
        std::sort(numbers.begin(), numbers.end());
        out.notes.push_back(std::string(numbers.size() == 1 ? "Data block " : "Data blocks ") + numberRuns(numbers) +
                            " of " + std::to_string(needed) + (numbers.size() == 1 ? " is " : " are ") +
                            LossText[why] + ": filled.");
    }
    if (foundElsewhere > 0)
        out.notes.push_back(std::to_string(foundElsewhere) + (foundElsewhere == 1 ? " data block was" : " data blocks were") +
                            " found by its own header and sequence number where the block list failed.");
    return out;
}

}  // namespace Tarvelin
