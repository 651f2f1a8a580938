/*
 * Takes the bytes of a disk image and builds from them an account of the volume, its tree of
 * entries and the structure each block belongs to. The readers share one table of block owners: a
 * block is claimed when a structure reaches it, and a later pointer to a claimed block is reported
 * instead of followed, which is what ends loops and cross-links. Boot block and root come first,
 * since they settle the flavour and the size that the other steps use; then bitmap, root cache and
 * tree claim their blocks. Hard links and the comparison with the bitmap wait until the tree is
 * done, as both look up finished owners.
 */
#include "amigados/AmigaVolume.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "amigados/AmigaBlock.h"
#include "amigados/HeaderBlock.h"
#include "base/BadSectorFiller.h"

namespace Tarvelin {
namespace {

using namespace amigados;

// 127 * 32 = 4064 blocks for each bitmap block, so one is enough for the 1758 blocks after the
// boot block of an 80-cylinder DD disk, and also for the 3518 of an HD one.
constexpr uint32_t BitsPerBitmapBlock = uint32_t(BitmapLongs) * 32;
constexpr int DeepestDirectory = 100;     // a real disk has a few levels; a hostile one any number
constexpr size_t ProblemsPerEntry = 8;    // the rest are counted
constexpr size_t LongestSoftLink = 288;   // the room between the header's table start and its tail
constexpr size_t LargestImage = 8192 * AmigaBlockBytes;  // twice an HD disk of 84 cylinders
constexpr uint32_t DdCylinderBlocks = 22, HdCylinderBlocks = 44;
constexpr uint32_t MostCylinders = 84;

std::string blockText(uint32_t n) { return "block " + std::to_string(n); }

struct Child {
    uint32_t block;
    std::string latin1Name;
    std::string problem;  // empty when the header holds
    // This flag, not an empty problem text, decides whether the header is used: a child filed in
    // the wrong slot has a problem and is still readable.
    bool readable = true;
};

// Fills one AmigaVolume in a single run. Whoever claims a block first keeps it, so the order of
// the steps also decides which of two conflicting structures gets the problem report.
class Reader {
public:
    Reader(std::span<const uint8_t> image, std::span<const uint32_t> damaged, AmigaVolume& volume)
        : image_(image), damagedList_(damaged), v_(volume) {}

    // Returns early when there is no root to start from; treeComplete then keeps its false. The
    // flavour guess must precede the tree, because ffs() sets how many bytes a data block holds
    // and whether it has a header to check.
    void run() {
        if (!findFileSystem()) return;
        claim(v_.rootBlock, BlockRole::Root, -1);
        const Block root = block(v_.rootBlock);
        std::span<const uint8_t> name = nameOf(root);
        v_.volumeName = latin1AsUtf8(name);
        v_.altered = dateAt(root, AtAlteredDate);
        v_.created = dateAt(root, AtCreatedDate);
        if (v_.flavourGuessed) guessFlavour();
        readBitmap(root);
        readCache(v_.rootBlock, -1);
        readDirectory(v_.rootBlock, 0, "");
        resolveLinks();
        countAgreement();
        v_.treeComplete = !treeCut_;
    }

private:
    // Does no range check of its own: n must be below imageBlocks, or subspan is undefined.
    // Callers test a number taken from the disk with inRange first.
    Block block(uint32_t n) const { return Block(image_.subspan(size_t(n) * AmigaBlockBytes, AmigaBlockBytes)); }
    // Refuses the boot blocks, and with them 0, which serves as the null pointer in these
    // structures. The limit is the file system's size, not the image's, so blocks past an
    // 80-cylinder file system in a longer image are refused too.
    bool inRange(uint32_t n) const { return n >= 2 && n < v_.blocks; }
    // Indexes the table unchecked, so conditions put !inRange(n) before owned(n) and rely on the
    // short circuit.
    bool owned(uint32_t n) const { return v_.owners[n].role != BlockRole::None; }
    bool damaged(uint32_t n) const { return n < damaged_.size() && damaged_[n]; }
    void claim(uint32_t n, BlockRole role, int entry, uint32_t index = 0) { v_.owners[n] = {role, entry, index}; }
    void volumeProblem(uint32_t n, std::string text) { v_.problems.push_back({n, std::move(text)}); }

    // An e of -1 stands for the root directory, which has no entry of its own; its problems go to
    // the volume's list. For other entries the first eight texts are kept and the rest only
    // counted, so a badly hit file cannot fill the list with one line per block.
    void entryProblem(int e, std::string text) {
        if (e < 0) {
            volumeProblem(0, std::move(text));
            return;
        }
        std::vector<std::string>& list = v_.entries[size_t(e)].problems;
        if (list.size() < ProblemsPerEntry) {
            list.push_back(std::move(text));
        } else {
            ++extraProblems_[size_t(e)];
        }
    }

    static AmigaDate dateAt(const Block& b, int at) { return {b.signedWord(at), b.signedWord(at + 1), b.signedWord(at + 2)}; }
    // The length byte is cut to 30, so even a header with a nonsense length yields a span that
    // stays inside the block. Callers that care whether the length was valid test the raw byte
    // themselves.
    static std::span<const uint8_t> nameOf(const Block& b) {
        const size_t length = std::min<size_t>(b.byte(size_t(AtName) * 4), LongestName);
        return b.bytes().subspan(size_t(AtName) * 4 + 1, length);
    }

    // The root sits in the middle of the file system. An image of more than 80 cylinders (81 to
    // 84, as tools that read every cylinder a drive reaches leave them) usually holds an
    // 80-cylinder file system, so that layout is tried first, then the image's own size and
    // the cylinder counts between.
    std::vector<uint32_t> fileSystemSizes() const {
        const uint32_t perCylinder = v_.imageBlocks >= 80 * HdCylinderBlocks ? HdCylinderBlocks : DdCylinderBlocks;
        const uint32_t cylinders = v_.imageBlocks / perCylinder;
        std::vector<uint32_t> sizes;
        if (cylinders > 80 && cylinders <= MostCylinders) {
            sizes.push_back(80 * perCylinder);
            for (uint32_t c = cylinders; c > 80; --c) sizes.push_back(c * perCylinder);
        }
        // Rounded down to an even count, and added only if the cylinder counts did not produce it
        // already. This also keeps the list from being empty, which sizes.front() in
        // findFileSystem depends on.
        if (std::find(sizes.begin(), sizes.end(), v_.imageBlocks & ~1u) == sizes.end()) sizes.push_back(v_.imageBlocks & ~1u);
        return sizes;
    }

    // Returns true only with a root that holds. False covers three outcomes the caller tells apart
    // by the fields: no DOS disk (notDos), a DOS disk with a layout not read (notRead), and a DOS
    // disk whose root is lost (a volume problem, with dos still true).
    bool findFileSystem() {
        if (image_.size() % AmigaBlockBytes != 0 || image_.size() < 8 * AmigaBlockBytes || image_.size() > LargestImage) {
            v_.notDos = "not an AmigaDOS disk (no whole number of blocks, or of no floppy's size)";
            return false;
        }
        v_.imageBlocks = uint32_t(image_.size() / AmigaBlockBytes);
        // The tables cover the whole image, not just the file system, whose size is still unknown
        // here. They must exist before the first claim.
        v_.owners.assign(v_.imageBlocks, {});
        v_.bitmapFree.assign(v_.imageBlocks, false);
        damaged_.assign(v_.imageBlocks, false);
        for (uint32_t n : damagedList_)
            if (n < v_.imageBlocks) damaged_[n] = true;
        if (!readBootBlock()) return false;
        claim(0, BlockRole::BootBlock, -1);
        claim(1, BlockRole::BootBlock, -1);

        const std::vector<uint32_t> sizes = fileSystemSizes();
        if (v_.longNames()) {
            // Their headers keep names and comments in a layout of their own.
            v_.blocks = sizes.front();
            v_.rootBlock = v_.blocks / 2;
            v_.notRead = "an AmigaDOS disk with long file names (DOS\\" + std::to_string(v_.flavour) +
                         "), a file system this reader does not read";
            return false;
        }
        // The first size whose middle block passes as a root wins, so the order from
        // fileSystemSizes matters. With at least 8 blocks in the image, the middle is block 4 or
        // later and cannot fall on the boot block.
        for (uint32_t size : sizes) {
            v_.blocks = size;
            v_.rootBlock = size / 2;
            if (rootHolds(block(v_.rootBlock))) {
                v_.rootReadable = true;
                return true;
            }
        }
        v_.blocks = sizes.front();
        v_.rootBlock = v_.blocks / 2;
        if (v_.flavourGuessed) {
            // Neither boot block nor root: nothing says this was ever a DOS disk.
            v_.dos = false;
            v_.problems.clear();
            v_.notDos = "not an AmigaDOS disk as far as can be read (its boot and root blocks are empty or unreadable)";
            return false;
        }
        volumeProblem(v_.rootBlock, "The root block (" + blockText(v_.rootBlock) +
                                        ") cannot be read: the volume's name, bitmap and directories are unknown.");
        claim(v_.rootBlock, BlockRole::Root, -1);
        return false;
    }

    // Sets dos and the flavour, or notDos on failure. A bad checksum is no failure: it only leaves
    // bootable false.
    bool readBootBlock() {
        const std::span<const uint8_t> boot = image_.first(2 * AmigaBlockBytes);
        if (boot[0] == 'D' && boot[1] == 'O' && boot[2] == 'S') {
            if (boot[3] > 7) {
                v_.notDos = "an AmigaDOS type this reader does not know (flavour " + std::to_string(boot[3]) + ")";
                return false;
            }
            v_.dos = true;
            v_.flavour = boot[3];
            uint32_t sum = 0;
            for (size_t at = 0; at < boot.size(); at += 4) {
                const uint32_t w = uint32_t(boot[at]) << 24 | uint32_t(boot[at + 1]) << 16 | uint32_t(boot[at + 2]) << 8 |
                                   boot[at + 3];
                const uint32_t before = sum;
                sum += w;
                // The wrapped carry: 0xFFFFFFFF + 2 overflows to 1, which is less than before, and
                // becomes 2. The stored checksum is part of the sum, so a block that holds ends at
                // 0xFFFFFFFF.
                if (sum < before) ++sum;
            }
            v_.bootable = sum == 0xFFFFFFFFu;
            return true;
        }
        // A boot block lost to a bad sector does not make the rest unreadable.
        const Block first = Block(boot.first(AmigaBlockBytes));
        if (first.allZero() || holdsBadSectorFiller(boot.first(AmigaBlockBytes))) {
            v_.dos = true;
            v_.flavourGuessed = true;
            volumeProblem(0, "The boot block is empty or unreadable: the file system's type is guessed from its files.");
            return true;
        }
        v_.notDos = boot[0] == 'N' && boot[1] == 'D' && boot[2] == 'O' && boot[3] == 'S'
                        ? "not an AmigaDOS disk (NDOS: a disk of its own format)"
                        : "not an AmigaDOS disk (no DOS boot block: a custom format)";
        return false;
    }

    // An all-zero block sums to 0 and would pass the checksum alone; the type, secondary type and
    // table size rule it out.
    static bool rootHolds(const Block& b) {
        return b.sumHolds() && b.signedWord(AtType) == TypeHeader && b.signedWord(AtSecondaryType) == SecondaryRoot &&
               b.word(3) == uint32_t(HashTableSize);
    }

    // With the boot block gone: OFS data blocks carry headers that point back to their files.
    void guessFlavour() {
        // FFS unless an OFS block proves otherwise, so a disk without files is taken as FFS. Only
        // bit 0 is guessed: the international and cache bits stay clear.
        v_.flavour = 1;
        for (uint32_t n = 2; n < v_.blocks; ++n) {
            const Block d = block(n);
            const uint32_t file = d.word(AtOwnBlock);
            if (d.signedWord(AtType) != TypeData || d.word(AtDataSequence) != 1 || !inRange(file) || !d.sumHolds()) continue;
            const Block h = block(file);
            // The pointers must agree in both directions: the data block names the header and the
            // header lists that block first. Plain FFS data that merely looks like an OFS block,
            // say a leftover or a disk image stored in a file, does not meet this by accident.
            if (h.sumHolds() && h.signedWord(AtSecondaryType) == SecondaryFile && h.listed(0) == n) {
                v_.flavour = 0;
                return;
            }
        }
    }

    void readBitmap(const Block& root) {
        v_.bitmapFlagValid = root.signedWord(AtBitmapFlag) == -1;
        // Rounded up: 1760 blocks need (1758 + 4063) / 4064 = 1 bitmap block. Blocks 0 and 1 have
        // no bits, hence the - 2.
        const uint32_t needed = (v_.blocks - 2 + BitsPerBitmapBlock - 1) / BitsPerBitmapBlock;
        std::vector<uint32_t> pages;
        for (int i = 0; i < BitmapPointers && pages.size() < needed; ++i) pages.push_back(root.word(AtBitmapPages + i));
        // Each extension is claimed before its next pointer is taken, so a chain that comes back
        // to itself stops at owned().
        for (uint32_t ext = root.word(AtBitmapExtension); ext != 0 && pages.size() < needed;) {
            if (!inRange(ext) || owned(ext)) {
                volumeProblem(ext, "The bitmap's extension points to " + blockText(ext) + ", outside the disk or in use.");
                break;
            }
            if (damaged(ext)) {
                // It has no checksum: the blocks it lists cannot be told from noise.
                claim(ext, BlockRole::BitmapExtension, -1);
                volumeProblem(ext, "The bitmap's extension (" + blockText(ext) + ") is damaged.");
                break;
            }
            claim(ext, BlockRole::BitmapExtension, -1);
            const Block b = block(ext);
            for (int i = 0; i < BitmapLongs && pages.size() < needed; ++i) pages.push_back(b.word(i));
            ext = b.word(BitmapLongs);
        }
        v_.bitmapReadable = true;
        for (uint32_t page = 0; page < needed; ++page) {
            // A page the lists did not supply becomes 0, which inRange refuses, so it is reported
            // like an unreadable one.
            const uint32_t n = page < pages.size() ? pages[page] : 0;
            // An empty block passes the checksum: a damaged one is not believed either way.
            if (!inRange(n) || owned(n) || damaged(n) || !block(n).sumHolds()) {
                v_.bitmapReadable = false;
                volumeProblem(n, "Bitmap block " + std::to_string(page + 1) + " of " + std::to_string(needed) + " (" +
                                     blockText(n) + ") cannot be read.");
                // Claimed although unreadable: the root names it as bitmap, so it counts as in use
                // and a file that lists it is reported.
                if (inRange(n) && !owned(n)) claim(n, BlockRole::Bitmap, -1);
                continue;
            }
            claim(n, BlockRole::Bitmap, -1);
            const Block b = block(n);
            for (uint32_t bit = 0; bit < BitsPerBitmapBlock; ++bit) {
                const uint64_t target = 2 + uint64_t(page) * BitsPerBitmapBlock + bit;
                if (target >= v_.blocks) break;
                // Word 0 is the checksum, hence the 1 +. Block 880 has bit 878: 878 / 32 = 27 and
                // the rest is 14, so it is bit 14 of word 28.
                v_.bitmapFree[size_t(target)] = (b.word(1 + int(bit / 32)) >> (bit % 32)) & 1;
            }
        }
        if (v_.bitmapReadable) {
            // Counted only if every page was read. The used figure includes blocks 0 and 1, whose
            // flags stay false; countAgreement fills in both figures otherwise.
            for (uint32_t n = 2; n < v_.blocks; ++n) v_.freeBlocks += v_.bitmapFree[n];
            v_.usedBlocks = v_.blocks - v_.freeBlocks;
        }
    }

    // The directory cache of a directory with the cache flavour: a chain of blocks it owns.
    void readCache(uint32_t directory, int e) {
        if (!v_.directoryCache()) return;
        for (uint32_t n = block(directory).word(AtExtension); n != 0;) {
            // The directory's own block stands in when n is out of range, because block() must not
            // be called with such a number. Its contents do not matter then: the condition below
            // is already true at !inRange(n).
            const Block b = block(inRange(n) ? n : directory);
            if (!inRange(n) || owned(n) || !b.sumHolds() || b.signedWord(AtType) != TypeDirectoryCache ||
                b.word(AtOwnBlock) != n || b.word(AtCacheParent) != directory) {
                entryProblem(e, "Its directory cache (" + blockText(n) + ") does not hold; the directory itself is read.");
                if (inRange(n) && !owned(n)) claim(n, BlockRole::DirectoryCache, e);
                return;
            }
            claim(n, BlockRole::DirectoryCache, e);
            n = b.word(AtCacheNext);
        }
    }

    // A header that fails its checksum may still carry its name: enough to say what was hit.
    static std::string salvagedName(const Block& b, uint32_t n) {
        const uint8_t length = b.byte(size_t(AtName) * 4);
        if (b.signedWord(AtType) != TypeHeader || b.word(AtOwnBlock) != n || length == 0 || length > LongestName) return {};
        const std::span<const uint8_t> name = nameOf(b);
        if (std::find(name.begin(), name.end(), 0) != name.end()) return {};
        return std::string(name.begin(), name.end());
    }

    static std::string utf8Of(const std::string& latin1) {
        return latin1AsUtf8(latin1);
    }

    // Returns what is wrong, worded to follow "An entry ", or an empty string if the header can be
    // used. The order matters: range before any access, ownership before content, and emptiness
    // before the checksum, which a zeroed block would pass.
    std::string headerProblem(uint32_t n) const {
        if (!inRange(n)) return "points outside the disk (" + blockText(n) + ")";
        if (owned(n)) return "leads to " + blockText(n) + ", which is already in use (a loop or a cross-link)";
        const Block b = block(n);
        if (b.allZero() || holdsBadSectorFiller(b.bytes())) return "its header (" + blockText(n) + ") is empty or was never read";
        if (!b.sumHolds()) return "its header (" + blockText(n) + ") has a bad checksum";
        if (b.signedWord(AtType) != TypeHeader || b.word(AtOwnBlock) != n) return blockText(n) + " is no header block";
        const int32_t sec = b.signedWord(AtSecondaryType);
        if (sec != SecondaryDirectory && sec != SecondaryFile && sec != SecondarySoftLink &&
            sec != SecondaryDirectoryLink && sec != SecondaryFileLink)
            return blockText(n) + " is of an unknown kind (" + std::to_string(sec) + ")";
        const uint8_t length = b.byte(size_t(AtName) * 4);
        if (length == 0 || length > LongestName) return blockText(n) + " holds a name of " + std::to_string(length) + " characters";
        return {};
    }

    // Works in two passes: it walks all 72 hash chains and claims their headers, then sorts and
    // adds the entries. Claiming the whole directory first means that a file whose block list
    // wrongly points at a sibling's header gets the report, and the sibling keeps its header.
    void readDirectory(uint32_t header, int depth, const std::string& path) {
        const Block dir = block(header);
        std::vector<Child> children;
        for (int slot = 0; slot < HashTableSize; ++slot) {
            for (uint32_t n = dir.word(AtTable + slot); n != 0;) {
                Child child{n, {}, headerProblem(n)};
                if (!child.problem.empty()) {
                    child.readable = false;
                    treeCut_ = true;
                    // Claimed only if nothing else has it: for a loop or cross-link the first
                    // owner must stay. The entry number is -1 until addEntry knows it.
                    if (inRange(n) && !owned(n)) {
                        claim(n, BlockRole::Header, -1);
                        child.latin1Name = salvagedName(block(n), n);
                    }
                    children.push_back(std::move(child));
                    break;  // the rest of this hash chain is lost with it
                }
                claim(n, BlockRole::Header, -1);
                const Block b = block(n);
                const std::span<const uint8_t> name = nameOf(b);
                child.latin1Name.assign(name.begin(), name.end());
                const uint32_t hash = amigaNameHash(child.latin1Name, v_.international());
                // With a guessed flavour the international bit is unknown, so a name may sit in
                // the slot of either hash. For names without accented letters the two are equal.
                const bool slotHolds = uint32_t(slot) == hash ||
                                       (v_.flavourGuessed && uint32_t(slot) == amigaNameHash(child.latin1Name, true));
                if (!slotHolds) child.problem = "is filed under the wrong hash slot";
                else if (b.word(AtParent) != header) child.problem = "names another directory as its parent";
                children.push_back(std::move(child));
                n = b.word(AtHashChain);
            }
        }
        // Names in the order a listing shows them; the unreadable at the end.
        auto upper = [](const std::string& s) {
            std::string u = s;
            // The cast is needed: toupper is undefined for negative values, which Latin-1 letters
            // become where char is signed.
            for (char& c : u) c = char(std::toupper(uint8_t(c)));
            return u;
        };
        std::stable_sort(children.begin(), children.end(), [&](const Child& a, const Child& b) {
            const bool aBad = !a.readable, bBad = !b.readable;
            if (aBad != bBad) return bBad;
            return upper(a.latin1Name) < upper(b.latin1Name);
        });
        for (Child& child : children) addEntry(child, depth, path);
    }

    // Appends the entry, then its file blocks or its whole subtree, which gives the depth-first
    // order. Hard links to directories are not descended into; only real directories are.
    void addEntry(const Child& child, int depth, const std::string& path) {
        VolumeEntry entry;
        entry.depth = depth;
        entry.headerBlock = child.block;
        // The entry is addressed by this index from here on. A reference into entries would dangle
        // once the recursion makes the vector grow.
        const int e = int(v_.entries.size());
        if (!child.readable) {
            entry.kind = EntryKind::Unreadable;
            entry.name = child.latin1Name.empty() ? "<" + blockText(child.block) + ">" : utf8Of(child.latin1Name);
            entry.path = path + entry.name;
            entry.problems.push_back("An entry " + child.problem + ".");
            v_.entries.push_back(std::move(entry));
            extraProblems_.push_back(0);
            // Gives the block to this entry only if it was claimed as a header and has no entry
            // yet; a block that belongs to another entry or structure keeps its owner.
            if (inRange(child.block) && v_.owners[child.block].role == BlockRole::Header && v_.owners[child.block].entry < 0)
                v_.owners[child.block].entry = e;
            return;
        }
        const Block b = block(child.block);
        entry.name = utf8Of(child.latin1Name);
        entry.path = path + entry.name;
        entry.date = dateAt(b, AtDate);
        switch (b.signedWord(AtSecondaryType)) {
            case SecondaryDirectory: entry.kind = EntryKind::Directory; break;
            case SecondarySoftLink: entry.kind = EntryKind::SoftLink; break;
            case SecondaryFileLink: entry.kind = EntryKind::FileLink; break;
            case SecondaryDirectoryLink: entry.kind = EntryKind::DirectoryLink; break;
            default: entry.kind = EntryKind::File; break;
        }
        if (entry.kind == EntryKind::SoftLink)
            entry.linkTarget = latin1AsUtf8(b.bytes().subspan(size_t(AtTable) * 4, LongestSoftLink));
        if (entry.kind == EntryKind::File) entry.size = b.word(AtFileSize);
        v_.entries.push_back(std::move(entry));
        // extraProblems_ runs parallel to entries, so each push to one needs a push to the other;
        // entryProblem indexes both with the same number.
        extraProblems_.push_back(0);
        v_.owners[child.block].entry = e;
        if (!child.problem.empty()) entryProblem(e, "It " + child.problem + ".");
        const EntryKind kind = v_.entries[size_t(e)].kind;
        if (kind == EntryKind::File) readFileBlocks(e, child.block);
        if (kind == EntryKind::Directory) {
            readCache(child.block, e);
            // Claims already rule out endless loops; this bounds the recursion, and so the stack,
            // on a long genuine chain. Directories at depth 99 are listed but not opened.
            if (depth + 1 >= DeepestDirectory) {
                treeCut_ = true;
                entryProblem(e, "It lies deeper than " + std::to_string(DeepestDirectory) + " directories: not read.");
            } else {
                readDirectory(child.block, depth + 1, v_.entries[size_t(e)].path + "/");
            }
        }
        // Added after the file or subtree has been read, when the count is final.
        if (extraProblems_[size_t(e)] > 0)
            v_.entries[size_t(e)].problems.push_back("... and " + std::to_string(extraProblems_[size_t(e)]) + " more.");
    }

    // The size in the header, not the lists, sets how many data blocks are expected. A file of
    // 1000 bytes needs 3 in OFS (488 each) and 2 in FFS; an empty one needs none and leaves the
    // loop on the first round.
    void readFileBlocks(int e, uint32_t header) {
        const uint32_t size = v_.entries[size_t(e)].size;
        const uint32_t perBlock = v_.ffs() ? uint32_t(AmigaBlockBytes) : OfsDataBytes;
        uint64_t needed = (uint64_t(size) + perBlock - 1) / perBlock;
        // The sum above is done in 64 bits so that sizes near 4 GB do not wrap. Capping at the
        // disk's blocks bounds the work for an absurd size.
        if (needed > v_.blocks) {
            entryProblem(e, "Its size (" + std::to_string(size) + " bytes) is more than the disk holds.");
            needed = v_.blocks;
        }
        uint32_t k = 0;
        Block list = block(header);
        for (;;) {
            uint32_t count = list.word(AtHighSeq);
            // A list has 72 places. A larger count from the disk would make listed() run back out
            // of the table into the words before it.
            if (count > uint32_t(BlockListSize)) count = BlockListSize;
            for (uint32_t n = 0; n < count && k < needed; ++n, ++k) claimData(e, header, list.listed(int(n)), k, needed);
            if (k >= needed) break;
            const uint32_t next = list.word(AtExtension);
            const std::string lost = " " + std::to_string(needed - k) + " of its " + std::to_string(needed) + " data blocks are lost.";
            if (next == 0) {
                entryProblem(e, "Its block list ends early:" + lost);
                break;
            }
            const Block ext = block(inRange(next) ? next : header);
            // The parent must be the file's header, even for the second and later extensions.
            // Since accepted ones are claimed, a chain that loops fails at owned(next).
            if (!inRange(next) || owned(next) || !ext.sumHolds() || ext.signedWord(AtType) != TypeList ||
                ext.word(AtOwnBlock) != next || ext.word(AtParent) != header) {
                entryProblem(e, "Its extension block (" + blockText(next) + ") does not hold:" + lost);
                // Still the file's, as far as damage to it goes.
                if (inRange(next) && !owned(next)) claim(next, BlockRole::FileExtension, e);
                break;
            }
            claim(next, BlockRole::FileExtension, e);
            list = ext;
        }
        // Counts the blocks listed, including those claimData found fault with.
        v_.entries[size_t(e)].blocksFound = k;
    }

    // k counts from 0, while the sequence number on the disk and the text shown count from 1. The
    // block is claimed before its contents are checked, so a damaged one still belongs to the
    // file.
    void claimData(int e, uint32_t header, uint32_t n, uint32_t k, uint64_t needed) {
        const std::string which = "Data block " + std::to_string(k + 1) + " of " + std::to_string(needed) + " (" + blockText(n) + ")";
        if (!inRange(n)) {
            entryProblem(e, which + " lies outside the disk.");
            return;
        }
        if (owned(n)) {
            entryProblem(e, which + " is also in use elsewhere.");
            return;
        }
        claim(n, BlockRole::FileData, e, k);
        // FFS data blocks have no header or checksum, so nothing in them can be compared.
        if (v_.ffs()) return;
        const Block d = block(n);
        const uint32_t size = v_.entries[size_t(e)].size;
        // Full blocks hold 488 bytes and the last one the rest: for 1000 bytes, block k = 2 must
        // hold 1000 - 976 = 24.
        const uint32_t expected = k + 1 < needed ? OfsDataBytes : size - k * OfsDataBytes;
        if (d.allZero() || holdsBadSectorFiller(d.bytes())) entryProblem(e, which + " is empty or was never read.");
        else if (!d.sumHolds()) entryProblem(e, which + " has a bad checksum.");
        else if (d.signedWord(AtType) != TypeData || d.word(AtOwnBlock) != header || d.word(AtDataSequence) != k + 1)
            entryProblem(e, which + " belongs to another file or place.");
        else if (d.word(AtDataSize) != expected)
            entryProblem(e, which + " holds " + std::to_string(d.word(AtDataSize)) + " bytes, not " + std::to_string(expected) + ".");
    }

    // Runs after the whole tree is read, since a link may be listed before the entry it leads to.
    // The target must be the header block of a readable entry; its path becomes the link's text.
    void resolveLinks() {
        for (VolumeEntry& entry : v_.entries) {
            if (entry.kind != EntryKind::FileLink && entry.kind != EntryKind::DirectoryLink) continue;
            const uint32_t target = block(entry.headerBlock).word(AtRealEntry);
            // The target comes from the disk unchecked, so it is compared with the size of the
            // owners table first. Outside it, a default owner with role None leads to the problem
            // text.
            const BlockOwner owner = target < v_.imageBlocks ? v_.owners[target] : BlockOwner{};
            if (owner.role == BlockRole::Header && owner.entry >= 0 &&
                v_.entries[size_t(owner.entry)].kind != EntryKind::Unreadable) {
                entry.linkTarget = v_.entries[size_t(owner.entry)].path;
            } else {
                entry.problems.push_back("It leads to " + blockText(target) + ", where no entry was found.");
            }
        }
    }

    // Sets the claims against the bitmap, for the file system's blocks only. Blocks 0 and 1 count
    // as used but are not compared, having no bits in the bitmap.
    void countAgreement() {
        uint32_t used = 0;
        for (uint32_t n = 0; n < v_.blocks; ++n) {
            const bool inUse = owned(n);
            used += inUse;
            if (n < 2 || !v_.bitmapReadable) continue;
            if (inUse && v_.bitmapFree[n]) ++v_.freeButUsed;
            if (!inUse && !v_.bitmapFree[n]) ++v_.usedButUnowned;
        }
        if (!v_.bitmapReadable) {
            // Counted from what the files use instead.
            v_.usedBlocks = used;
            v_.freeBlocks = v_.blocks - used;
        }
    }

    std::span<const uint8_t> image_;
    std::span<const uint32_t> damagedList_;
    std::vector<bool> damaged_;  // one per block of the image
    AmigaVolume& v_;
    // One count for each entry, of the problems left out of its list.
    std::vector<size_t> extraProblems_;
    bool treeCut_ = false;  // an entry that cannot be read, or a directory not read
};

constexpr std::string_view Flavours[] = {"OFS", "FFS"};

}  // namespace

// The hash starts at the name's length and takes in each letter as upper case, so names that
// differ only in case share a slot. For "a": 1 * 13 + 65 = 78, and 78 % 72 gives slot 6.
uint32_t amigaNameHash(std::string_view latin1Name, bool international) {
    uint32_t hash = uint32_t(latin1Name.size());
    for (char ch : latin1Name) {
        uint32_t c = uint8_t(ch);
        if (c >= 'a' && c <= 'z') c -= 32;
        else if (international && c >= 0xE0 && c <= 0xFE && c != 0xF7) c -= 32;
        // The cut to 11 bits belongs to each step: taken only once at the end, it would be lost
        // work, but leaving it out changes the slot.
        hash = (hash * 13 + c) & 0x7FF;
    }
    return hash % uint32_t(HashTableSize);
}

// Leaves civil untouched when it returns false. Minutes must be 0 to 1439 and ticks 0 to 2999, so
// the time of day can be formatted without further checks.
bool civilDayOf(const AmigaDate& date, CivilDay& civil) {
    constexpr int32_t LatestDay = 100 * 366;
    if (date.days < 0 || date.days > LatestDay || date.minutes < 0 || date.minutes >= 24 * 60 || date.ticks < 0 ||
        date.ticks >= 60 * 50)
        return false;
    // Civil date from days since 1978-01-01 (day 2922 after 1970-01-01).
    const int64_t z = int64_t(date.days) + 2922 + 719468;
    const int64_t era = z / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    civil.day = int(doy - (153 * mp + 2) / 5 + 1);
    civil.month = int(mp < 10 ? mp + 3 : mp - 9);
    civil.year = int(yoe + era * 400 + (civil.month <= 2));
    return true;
}

// Minutes 845 and ticks 450 give 14:05:09; the remainder below a full second is dropped.
std::string dateText(const AmigaDate& date) {
    CivilDay day;
    if (!civilDayOf(date, day)) return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", day.year, day.month, day.day,
                  int(date.minutes / 60), int(date.minutes % 60), int(date.ticks / 50));
    return text;
}

// Long names are tested first because their two bits also satisfy international(). Flavour 5 gives
// "FFS, international, directory cache", flavour 7 "FFS, long file names".
std::string AmigaVolume::typeText() const {
    std::string text(Flavours[ffs() ? 1 : 0]);
    if (longNames()) {
        text += ", long file names";
    } else {
        if (international()) text += ", international";
        if (directoryCache()) text += ", directory cache";
    }
    if (flavourGuessed) text += " (guessed)";
    return text;
}

// The Reader only refers to the image and the volume and is gone when run() returns. The result
// owns its strings and tables, so the image need not outlive the call.
AmigaVolume readAmigaVolume(std::span<const uint8_t> image, std::span<const uint32_t> damagedBlocks) {
    AmigaVolume volume;
    Reader(image, damagedBlocks, volume).run();
    return volume;
}

}  // namespace Tarvelin
