/*
 * Rescues what can still be read of a damaged volume: files, links, and headers the directory tree
 * no longer reaches. Rescuer::run reserves structure blocks and scans for orphan headers, then
 * takes the tree, the orphans, and the hard links last, since a link needs its target among the
 * entries. These steps share pool_, which gives a block to the first file that asks, budget_,
 * which kept bytes draw down, and placed_, the orphans already dealt with. So the tree's files win
 * blocks over lost ones, and lost ones over deleted ones.
 */
#include "amigados/VolumeRescue.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>

#include "amigados/AmigaBlock.h"
#include "amigados/HeaderBlock.h"
#include "amigados/VolumeDamage.h"

namespace Tarvelin {
namespace {

using namespace amigados;

constexpr int DeepestDirectory = 100;  // as deep as the volume reader goes
// Crossed block lists or false sizes could otherwise ask for endless memory. A disk of 1760 blocks
// allows 4 * 1760 * 512 = 3604480 bytes.
constexpr uint64_t BudgetPerDisk = 4;  // all files' bytes together, in disk sizes
constexpr size_t LongestSoftLink = 288;

// The default serves plain files: for orphans, readHeaderBlock has already turned down secondary
// types it does not know.
EntryKind kindOf(int32_t secondaryType) {
    switch (secondaryType) {
        case SecondaryDirectory: return EntryKind::Directory;
        case SecondarySoftLink: return EntryKind::SoftLink;
        case SecondaryFileLink: return EntryKind::FileLink;
        case SecondaryDirectoryLink: return EntryKind::DirectoryLink;
        default: return EntryKind::File;
    }
}

std::string upperCase(const std::string& s) {
    std::string u = s;
    // The cast matters: toupper is undefined for negative values, which Latin-1 letters are where
    // char is signed.
    for (char& c : u) c = char(std::toupper(uint8_t(c)));
    return u;
}

// Adds blocks that hold the filler even if the map does not name them. Repeats do no harm, as
// run() turns the numbers into flags.
std::vector<uint32_t> withFillerBlocks(std::span<const uint8_t> image, std::vector<uint32_t> damaged) {
    const std::vector<uint32_t> filler = fillerBlocks(image);
    damaged.insert(damaged.end(), filler.begin(), filler.end());
    return damaged;
}

class Rescuer {
public:
    // volume_ is read with damagedBlocks_, so that member must stay declared before it. The image
    // and the options are only referred to and must outlive the object.
    Rescuer(std::span<const uint8_t> image, const std::vector<uint32_t>& damagedBlocks, const RescueOptions& options)
        : image_(image), options_(options), damagedBlocks_(withFillerBlocks(image, damagedBlocks)),
          volume_(readAmigaVolume(image, damagedBlocks_)) {}

    // Moves out_ to the caller on each way out, so it can be called once per object.
    RescuedVolume run() {
        out_.damageMapGiven = options_.damageMapGiven;
        if (!volume_.dos) {
            out_.why = volume_.notDos.empty() ? "not an AmigaDOS disk" : volume_.notDos;
            return std::move(out_);
        }
        // A file system this reader does not read: its blocks are no headers to scan for.
        if (!volume_.notRead.empty()) {
            out_.why = volume_.notRead;
            return std::move(out_);
        }
        out_.volumeName = volume_.volumeName;
        out_.typeText = volume_.typeText();
        out_.ffs = volume_.ffs();
        std::vector<bool> damaged(volume_.imageBlocks, false);
        for (uint32_t b : damagedBlocks_)
            if (b < damaged.size()) damaged[b] = true;
        pool_.emplace(image_, volume_.blocks, volume_.ffs(), std::move(damaged));
        // Widened before multiplying, so the product is made in 64 bits.
        budget_ = BudgetPerDisk * uint64_t(volume_.blocks) * AmigaBlockBytes;

        // Blocks 0 and 1 are the boot blocks.
        pool_->reserve(0);
        pool_->reserve(1);
        pool_->reserve(volume_.rootBlock);
        for (uint32_t n = 0; n < volume_.owners.size(); ++n) {
            const BlockRole role = volume_.owners[n].role;
            // File data and extension blocks are left free here, because readFile claims them
            // itself; reserved, they would look taken and be reported lost.
            if (role != BlockRole::None && role != BlockRole::FileData && role != BlockRole::FileExtension) pool_->reserve(n);
        }
        findOrphans();
        // Must come before any file is read, or a wrong pointer in a file's list could take an
        // orphan's header as data.
        for (const auto& [n, facts] : orphans_) pool_->reserve(n);

        takeTree();
        takeOrphans();
        resolveHardLinks();
        // Without a root the volume still counts as readable when orphan headers gave entries.
        out_.readable = volume_.rootReadable || !out_.entries.empty();
        if (!out_.readable)
            out_.why = volume_.problems.empty() ? "no file system structure of the volume can be read"
                                                : volume_.problems.front().text;
        return std::move(out_);
    }

private:
    std::span<const uint8_t> block(uint32_t n) const { return image_.subspan(size_t(n) * AmigaBlockBytes, AmigaBlockBytes); }

    void readFileData(RescuedEntry& entry) {
        FileBytes bytes = pool_->readFile(entry.headerBlock, entry.size, options_.fill, budget_);
        // The size becomes the length really rebuilt, which differs from the header's when that
        // was too large or was cut to the budget.
        entry.size = uint32_t(bytes.data.size());
        for (std::string& note : bytes.notes) entry.notes.push_back(std::move(note));
        // An empty file needs no blocks, so it passes this test and is kept. A file given up here
        // costs no budget.
        if (bytes.blocksNeeded > 0 && bytes.blocksFound == 0) {
            // Nothing of it to write: its size stays as told, its bytes are not kept.
            entry.state = RescueState::Unreadable;
            entry.notes.push_back("None of its data can be read: it is listed, not written.");
            return;
        }
        budget_ -= std::min<uint64_t>(budget_, bytes.data.size());
        entry.data = std::move(bytes.data);
        entry.lost = std::move(bytes.lost);
        // A size that was not believed counts as damage even when no range is lost, since the
        // file's true end is unknown or cut off.
        if (!entry.lost.empty() || !bytes.sizeBelieved) entry.state = RescueState::Damaged;
    }

    void takeHeaderFacts(RescuedEntry& entry, const HeaderFacts& facts) {
        entry.parentBlock = facts.parent;
        entry.date = facts.date;
        entry.protection = facts.protection;
        entry.comment = latin1AsUtf8(facts.latin1Comment);
        // entry.kind has to be set before the call. Other kinds keep the size they had.
        if (entry.kind == EntryKind::File) entry.size = facts.size;
    }

    // The tree as the volume reader found it, each entry under its directory.
    void takeTree() {
        std::vector<int> directoryAt;  // by depth, the directory entries lie in
        for (const VolumeEntry& e : volume_.entries) {
            RescuedEntry entry;
            entry.kind = e.kind;
            entry.name = e.name;
            entry.amigaPath = e.path;
            entry.headerBlock = e.headerBlock;
            entry.date = e.date;
            entry.size = e.size;
            entry.linkTarget = e.linkTarget;
            // A file's own notes come from reading its blocks; the reader's would say the same again.
            if (e.kind != EntryKind::File) entry.notes = e.problems;
            // Coming back up cuts off the deeper levels: after depths 0, 1, 2 an entry at depth 1
            // leaves two slots and takes slot 0 as its parent.
            directoryAt.resize(size_t(e.depth) + 1, -1);
            entry.parent = e.depth > 0 ? directoryAt[size_t(e.depth) - 1] : -1;
            const int index = int(out_.entries.size());
            if (e.kind == EntryKind::Directory) directoryAt[size_t(e.depth)] = index;
            if (e.kind == EntryKind::Unreadable) {
                entry.state = RescueState::Unreadable;
            } else if (const std::optional<HeaderFacts> facts =
                           e.headerBlock < volume_.imageBlocks ? readHeaderBlock(block(e.headerBlock), e.headerBlock)
                                                               : std::nullopt) {
                // The header's own values replace those copied from the volume reader.
                takeHeaderFacts(entry, *facts);
            }
            // Comes after the header facts, because readFile works from entry.size.
            if (entry.kind == EntryKind::File) readFileData(entry);
            out_.entries.push_back(std::move(entry));
        }
    }

    // Every header that holds in a block the tree did not reach.
    void findOrphans() {
        for (uint32_t n = 2; n < volume_.blocks && n < volume_.owners.size(); ++n) {
            // Only blocks without a role are tried. Deleted headers turn up here too; deleted()
            // tells them apart later.
            if (volume_.owners[n].role != BlockRole::None || n == volume_.rootBlock) continue;
            if (std::optional<HeaderFacts> facts = readHeaderBlock(block(n), n)) orphans_.emplace(n, std::move(*facts));
        }
    }

    // The orphans a found directory holds, by its hash table; each orphan to one directory only.
    std::vector<uint32_t> orphanChildren(uint32_t directory) {
        std::vector<uint32_t> children;
        const Block dir(block(directory));
        for (int slot = 0; slot < HashTableSize; ++slot) {
            // The chain is followed only through orphans, as the next link comes from the orphan's
            // own header. It stops at any other block, and at one already placed, which also ends
            // loops.
            for (uint32_t n = dir.word(AtTable + slot); n != 0;) {
                const auto at = orphans_.find(n);
                if (at == orphans_.end() || placed_.count(n) || n == directory) break;
                placed_.insert(n);
                children.push_back(n);
                n = at->second.hashNext;
            }
        }
        // Hash order means nothing to a reader, so the children are sorted by name without regard
        // to case.
        std::sort(children.begin(), children.end(), [&](uint32_t a, uint32_t b) {
            return upperCase(orphans_.at(a).latin1Name) < upperCase(orphans_.at(b).latin1Name);
        });
        return children;
    }

    // Adds an orphan and, for a directory, all it leads to, parent before children. The children
    // get the same found value as their top, whatever the bitmap says of their own blocks.
    void addOrphan(uint32_t n, FoundBy found, int parent, int depth) {
        const HeaderFacts& facts = orphans_.at(n);
        RescuedEntry entry;
        entry.kind = kindOf(facts.secondaryType);
        entry.found = found;
        entry.name = latin1AsUtf8(facts.latin1Name);
        entry.headerBlock = n;
        entry.parent = parent;
        takeHeaderFacts(entry, facts);
        if (parent >= 0) {
            entry.amigaPath = out_.entries[size_t(parent)].amigaPath + "/" + entry.name;
        } else {
            // A top has no parent entry, so its path is built from the directory its header names,
            // if the tree still has that one.
            parentOf(entry);
            entry.amigaPath = (entry.parentKnown && !entry.parentPath.empty() ? entry.parentPath + "/" : "") + entry.name;
        }
        if (entry.kind == EntryKind::SoftLink) {
            // A soft link keeps its target as text where other headers have their table;
            // latin1AsUtf8 ends it at the first zero byte.
            const std::span<const uint8_t> text = block(n).subspan(size_t(AtTable) * 4, LongestSoftLink);
            entry.linkTarget = latin1AsUtf8(std::string(text.begin(), text.end()));
        }
        // The index is passed on instead of a reference: the recursive calls below add to
        // out_.entries, which can move its elements.
        const int index = int(out_.entries.size());
        out_.entries.push_back(std::move(entry));
        if (out_.entries.back().kind == EntryKind::File) readFileData(out_.entries.back());
        if (out_.entries.back().kind != EntryKind::Directory) return;
        // Bounds the recursion. Tops have depth 0, so a directory at depth 99 is listed but not
        // opened from here.
        if (depth + 1 >= DeepestDirectory) {
            out_.entries.back().notes.push_back("It lies deeper than " + std::to_string(DeepestDirectory) +
                                                " directories: what it holds is not read.");
            return;
        }
        for (uint32_t child : orphanChildren(n)) addOrphan(child, found, index, depth + 1);
    }

    // Where a lost entry's header says it lay.
    void parentOf(RescuedEntry& entry) const {
        // The path stays empty for the root, and parentKnown tells this from a parent that was not
        // found.
        if (entry.parentBlock == volume_.rootBlock) {
            entry.parentKnown = true;
            return;
        }
        for (const RescuedEntry& e : out_.entries) {
            // Only directories of the tree count, not ones that are orphans themselves.
            if (e.found == FoundBy::Directory && e.kind == EntryKind::Directory && e.headerBlock == entry.parentBlock) {
                entry.parentPath = e.amigaPath;
                entry.parentKnown = true;
                return;
            }
        }
    }

    // A header left in a block the bitmap calls free belongs to a deleted entry. Without a
    // readable bitmap nothing counts as deleted and orphans are taken as lost.
    bool deleted(uint32_t n) const {
        return volume_.bitmapReadable && n < volume_.bitmapFree.size() && volume_.bitmapFree[n];
    }

    // Orphans no found directory holds are the tops: lost ones first, then deleted ones. An
    // orphan in a ring of directories that hold each other has no top: the first of it is taken.
    void takeOrphans() {
        std::vector<uint32_t> held;
        for (const auto& [n, facts] : orphans_)
            if (facts.secondaryType == SecondaryDirectory)
                for (uint32_t child : peekChildren(n)) held.push_back(child);
        // Sorted for binary_search below; repeats do not disturb it.
        std::sort(held.begin(), held.end());
        for (const bool deletedOnes : {false, true}) {
            const FoundBy found = deletedOnes ? FoundBy::Deleted : FoundBy::LostAndFound;
            // The first pass takes the real tops, the second what is left in rings. If 900 and 901
            // hold each other, both are in held and are skipped at first; then 900 is taken and
            // brings in 901, whose table leads back to 900, by then placed.
            for (const bool rings : {false, true}) {
                for (const auto& [n, facts] : orphans_) {
                    if (placed_.count(n) || deleted(n) != deletedOnes) continue;
                    if (!rings && std::binary_search(held.begin(), held.end(), n)) continue;
                    // Marked before addOrphan runs, so that nothing below can take it as its own
                    // child.
                    placed_.insert(n);
                    if (deletedOnes && !options_.undelete) {
                        countDeleted(n);
                        continue;
                    }
                    addOrphan(n, found, -1, 0);
                }
            }
        }
    }

    // Which orphans a directory's table names, without placing them.
    std::vector<uint32_t> peekChildren(uint32_t directory) const {
        // Leaves placed_ alone: an orphan marked here would be missing when orphanChildren
        // collects it for its directory.
        std::vector<uint32_t> children;
        std::set<uint32_t> seen;  // chains that meet or loop are walked once
        const Block dir(block(directory));
        for (int slot = 0; slot < HashTableSize; ++slot) {
            for (uint32_t n = dir.word(AtTable + slot); n != 0 && n != directory && seen.insert(n).second;) {
                const auto at = orphans_.find(n);
                if (at == orphans_.end()) break;
                children.push_back(n);
                n = at->second.hashNext;
            }
        }
        return children;
    }

    // A deleted file left alone: counted, with what it held, so the user knows to ask.
    void countDeleted(uint32_t n) {
        // A stack in place of recursion, so depth is no limit. orphanChildren marks what it
        // returns, so no orphan is counted twice or becomes a top later.
        std::vector<uint32_t> stack{n};
        while (!stack.empty()) {
            const uint32_t at = stack.back();
            stack.pop_back();
            // Only files count; directories are opened for what they hold, and links are passed
            // over.
            if (orphans_.at(at).secondaryType == SecondaryFile) ++out_.deletedLeft;
            if (orphans_.at(at).secondaryType == SecondaryDirectory)
                for (uint32_t child : orphanChildren(at)) stack.push_back(child);
        }
    }

    void resolveHardLinks() {
        // No entry is added in this loop, so the references link and real stay valid.
        for (RescuedEntry& link : out_.entries) {
            if (link.kind != EntryKind::FileLink && link.kind != EntryKind::DirectoryLink) continue;
            if (link.state == RescueState::Unreadable) continue;
            // The header is read again for its target, and its number is tested first because
            // block() needs one inside the image. 0 leads to the note below.
            const uint32_t target = link.headerBlock < volume_.imageBlocks
                                        ? Block(block(link.headerBlock)).word(AtRealEntry)
                                        : 0;
            const EntryKind wanted = link.kind == EntryKind::FileLink ? EntryKind::File : EntryKind::Directory;
            int found = -1;
            // The kind must match as well, so a link that names another link is not resolved.
            for (size_t i = 0; i < out_.entries.size() && found < 0; ++i)
                if (out_.entries[i].headerBlock == target && out_.entries[i].kind == wanted) found = int(i);
            if (found < 0) {
                link.state = RescueState::Unreadable;
                link.notes.push_back("It leads to block " + std::to_string(target) + ", where no " +
                                     (wanted == EntryKind::File ? "file" : "directory") + " was found.");
                continue;
            }
            link.linkEntry = found;
            const RescuedEntry& real = out_.entries[size_t(found)];
            link.linkTarget = real.amigaPath;
            // A directory link gets only its target's path and index; nothing is copied for it.
            if (link.kind != EntryKind::FileLink) continue;
            // A copy of a damaged file is as damaged as the original, and one of an unreadable
            // file has no data to take.
            link.state = real.state;
            if (real.state == RescueState::Unreadable) continue;
            // A copy is charged to the budget like a file, but made whole or not at all. This test
            // also keeps the subtraction below from wrapping.
            if (real.data.size() > budget_) {
                link.state = RescueState::Unreadable;
                link.notes.push_back("Its copy is not made: the volume's files claim far more than the disk holds.");
                continue;
            }
            budget_ -= real.data.size();
            link.size = real.size;
            link.data = real.data;
            link.lost = real.lost;
        }
    }

    std::span<const uint8_t> image_;
    const RescueOptions& options_;
    std::vector<uint32_t> damagedBlocks_;  // the map's and the filler's
    AmigaVolume volume_;
    // Made in run(), once the volume is known to be one whose files can be read.
    std::optional<FileBlockPool> pool_;
    uint64_t budget_ = 0;
    // Ordered by block number, so orphans are taken in disk order and a ring is entered at its
    // lowest block.
    std::map<uint32_t, HeaderFacts> orphans_;
    std::set<uint32_t> placed_;
    RescuedVolume out_;
};

}  // namespace

RescuedVolume rescueVolume(std::span<const uint8_t> image, const std::vector<uint32_t>& damagedBlocks,
                           const RescueOptions& options) {
    // The Rescuer lives for this one call; the result is moved out of it.
    return Rescuer(image, damagedBlocks, options).run();
}

}  // namespace Tarvelin
