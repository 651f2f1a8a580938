/*
 * Sorts damaged block numbers by what they hit and words the result for a listing. damagedParts
 * looks each block up in volume.owners and groups the blocks by entry, structure or kind of space.
 * whyFilesMayBeLost then judges from those parts whether files could be missing from them, and
 * shortName words a part for lists. Parts hold indices into volume.entries, so they must be used
 * with the volume they were made from.
 */
#include "amigados/VolumeDamage.h"

#include <algorithm>
#include <map>

#include "base/BadSectorFiller.h"

namespace Tarvelin {
namespace {

struct StructureName {
    BlockRole role;
    const char* name;       // in the listing
    const char* shortName;  // in a list of what was hit
};

// The two bitmap roles share one name on purpose: damagedParts groups by that name, so their
// blocks end up in one part. shortName finds its row by the same text, so two rows with equal
// names need equal short names.
constexpr StructureName StructureNames[] = {
    {BlockRole::BootBlock, "the boot block", "the boot block"},
    {BlockRole::Root, "the root block (volume name, root directory, bitmap list)", "the root block"},
    {BlockRole::Bitmap, "the bitmap (which blocks are free)", "the bitmap"},
    {BlockRole::BitmapExtension, "the bitmap (which blocks are free)", "the bitmap"},
    {BlockRole::DirectoryCache, "the root directory's cache", "the root directory's cache"},
};

const char* structureName(BlockRole role) {
    for (const StructureName& s : StructureNames)
        if (s.role == role) return s.name;
    return "a structure of the volume";
}

const char* const UnownedText = "used space that no file found owns (lost to damage, or never freed)";
const char* const UnknownText = "unknown (no readable bitmap says they are free)";

// Free by a bitmap that can be believed: one marked up to date, or, when it is marked out of
// date (a disk taken out while written), one beside a tree read whole, which then holds every
// block in use.
bool knownFree(const AmigaVolume& volume, uint32_t b) {
    // b indexes bitmapFree directly; damagedParts has sorted out blocks at or above volume.blocks
    // before it asks.
    return volume.bitmapReadable && volume.bitmapFree[b] && (volume.bitmapFlagValid || volume.treeComplete);
}

std::string numberList(const std::vector<uint32_t>& numbers) {
    std::string text;
    for (uint32_t n : numbers) text += (text.empty() ? "" : ", ") + std::to_string(n);
    return text;
}

// "header, data blocks 3, 4 of 12, extension block"
std::string entryDetail(const AmigaVolume& volume, const VolumeEntry& entry, const std::vector<uint32_t>& blocks) {
    // Flags, not counts: several damaged extension blocks are mentioned once.
    bool header = false, extension = false, cache = false;
    std::vector<uint32_t> data;
    for (uint32_t b : blocks) {
        const BlockOwner& owner = volume.owners[b];
        switch (owner.role) {
            case BlockRole::Header: header = true; break;
            case BlockRole::FileExtension: extension = true; break;
            case BlockRole::DirectoryCache: cache = true; break;
            // The index counts from 0, the text from 1.
            case BlockRole::FileData: data.push_back(owner.index + 1); break;
            default: break;
        }
    }
    std::vector<std::string> parts;
    if (header) parts.push_back(entry.kind == EntryKind::Directory ? "directory header" : "header");
    if (!data.empty()) {
        const uint32_t perBlock = volume.ffs() ? uint32_t(AmigaBlockBytes) : 488u;
        // Rounded up in 64 bits, so a size near the 32-bit limit does not wrap. An OFS file of
        // 1000 bytes gives (1000 + 487) / 488 = 3.
        const uint32_t total = uint32_t((uint64_t(entry.size) + perBlock - 1) / perBlock);
        // The blocks came in disk order, which need not be the file's order.
        std::sort(data.begin(), data.end());
        parts.push_back(std::string(data.size() == 1 ? "data block " : "data blocks ") + numberList(data) + " of " +
                        std::to_string(total));
    }
    if (extension) parts.push_back("block list extension");
    if (cache) parts.push_back("directory cache");
    std::string text;
    for (const std::string& p : parts) text += (text.empty() ? "" : ", ") + p;
    return text;
}

}  // namespace

std::vector<DamagedPart> damagedParts(const AmigaVolume& volume, std::vector<uint32_t> badBlocks) {
    // unique drops only neighbouring repeats, so the sort has to come first. It also leaves the
    // blocks of each part in rising order.
    std::sort(badBlocks.begin(), badBlocks.end());
    badBlocks.erase(std::unique(badBlocks.begin(), badBlocks.end()), badBlocks.end());
    // Keyed by the entry's index, so that walking the map gives the parts in the order of
    // volume.entries.
    std::map<int, std::vector<uint32_t>> byEntry;
    std::map<std::string, std::vector<uint32_t>> byStructure;
    std::vector<uint32_t> unowned, outside, free, unknown;
    for (uint32_t b : badBlocks) {
        // Numbers the volume has no owner record for are dropped and appear in no part.
        if (b >= volume.owners.size()) continue;
        const BlockOwner& owner = volume.owners[b];
        // Ownership is asked before the bitmap: a block that an entry or a structure uses counts
        // as damage to it even where the bitmap calls it free. The limit of the file system comes
        // next, because the bitmap tests after it index by b.
        if (owner.entry >= 0) byEntry[owner.entry].push_back(b);
        else if (owner.role != BlockRole::None) byStructure[structureName(owner.role)].push_back(b);
        else if (b >= volume.blocks) outside.push_back(b);
        else if (knownFree(volume, b)) free.push_back(b);
        else if (volume.bitmapReadable && !volume.bitmapFree[b]) unowned.push_back(b);
        else unknown.push_back(b);
    }
    std::vector<DamagedPart> parts;
    // From here on the order of the pushes is the order of the listing, with free space last.
    for (const auto& [e, blocks] : byEntry) {
        const VolumeEntry& entry = volume.entries[size_t(e)];
        const bool directory = entry.kind == EntryKind::Directory;
        parts.push_back({DamageKind::Entry, entry.path + (directory ? "/" : ""), e, entryDetail(volume, entry, blocks), blocks});
    }
    for (const auto& [name, blocks] : byStructure) parts.push_back({DamageKind::VolumeBlock, name, -1, {}, blocks});
    if (!unowned.empty()) parts.push_back({DamageKind::UsedUnowned, UnownedText, -1, {}, unowned});
    if (!unknown.empty()) parts.push_back({DamageKind::Unknown, UnknownText, -1, {}, unknown});
    if (!outside.empty()) parts.push_back({DamageKind::OutsideVolume, "beyond the file system", -1, {}, outside});
    if (!free.empty()) parts.push_back({DamageKind::FreeSpace, "free space (nothing lost)", -1, {}, free});
    return parts;
}

// The reasons go from the widest to the narrowest and the first that applies is returned: with no
// readable root nothing is known, so single unreadable entries need no mention. No damage at all
// gives an empty text.
std::string whyFilesMayBeLost(const AmigaVolume& volume, const std::vector<DamagedPart>& parts) {
    if (parts.empty()) return {};
    if (!volume.notRead.empty()) return "this file system is not read, so what the damage hit is not known";
    if (!volume.rootReadable) return "the root block cannot be read, so none of the disk's files and directories are known";
    const auto hit = [&](auto test) { return std::any_of(parts.begin(), parts.end(), test); };
    // The kind is tested first, because parts of other kinds carry -1 as their entry and must not
    // index volume.entries.
    if (hit([&](const DamagedPart& p) {
            return p.kind == DamageKind::Entry && volume.entries[size_t(p.entry)].kind == EntryKind::Unreadable;
        }))
        return "an entry that cannot be read may have held others (a directory) or led to them (the rest of its hash chain)";
    // Both kinds count: a block the bitmap has in use without a known owner is as doubtful as one
    // nothing is known of.
    if (hit([](const DamagedPart& p) { return p.kind == DamageKind::Unknown || p.kind == DamageKind::UsedUnowned; }))
        return "damaged blocks of unknown use may have belonged to files or directories that were not found";
    return {};
}

std::string shortName(const DamagedPart& part) {
    switch (part.kind) {
        case DamageKind::Entry: return part.what;
        case DamageKind::VolumeBlock:
            // The part keeps only its long name, so the row is found by comparing text; a
            // structure without a row keeps its long name.
            for (const StructureName& s : StructureNames)
                if (part.what == s.name) return s.shortName;
            return part.what;
        case DamageKind::UsedUnowned:
        case DamageKind::Unknown: return "blocks of unknown use";
        case DamageKind::OutsideVolume: return "blocks beyond the file system";
        case DamageKind::FreeSpace: return "free space";
    }
    // Reached only by a value that is none of the enumerators, as each case above returns.
    return part.what;
}

std::vector<uint32_t> fillerBlocks(std::span<const uint8_t> image) {
    std::vector<uint32_t> blocks;
    // A last piece shorter than a block is left out. An image of 1300 bytes is tested at 0 and 512
    // only.
    for (size_t at = 0; at + AmigaBlockBytes <= image.size(); at += AmigaBlockBytes)
        if (holdsBadSectorFiller(image.subspan(at, AmigaBlockBytes))) blocks.push_back(uint32_t(at / AmigaBlockBytes));
    return blocks;
}

}  // namespace Tarvelin
