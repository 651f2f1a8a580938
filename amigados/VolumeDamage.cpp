#include "amigados/VolumeDamage.h"

#include <algorithm>
#include <map>

#include "base/BadSectorFiller.h"

namespace Tarvelin {
namespace {

const char* structureName(BlockRole role) {
    switch (role) {
        case BlockRole::BootBlock: return "the boot block";
        case BlockRole::Root: return "the root block (volume name, root directory, bitmap list)";
        case BlockRole::Bitmap:
        case BlockRole::BitmapExtension: return "the bitmap (which blocks are free)";
        case BlockRole::DirectoryCache: return "the root directory's cache";
        default: return "a structure of the volume";
    }
}

std::string numberList(const std::vector<uint32_t>& numbers) {
    std::string text;
    for (uint32_t n : numbers) text += (text.empty() ? "" : ", ") + std::to_string(n);
    return text;
}

// "header, data blocks 3, 4 of 12, extension block"
std::string entryDetail(const AmigaVolume& volume, const VolumeEntry& entry, const std::vector<uint32_t>& blocks) {
    bool header = false, extension = false, cache = false;
    std::vector<uint32_t> data;
    for (uint32_t b : blocks) {
        const BlockOwner& owner = volume.owners[b];
        switch (owner.role) {
            case BlockRole::Header: header = true; break;
            case BlockRole::FileExtension: extension = true; break;
            case BlockRole::DirectoryCache: cache = true; break;
            case BlockRole::FileData: data.push_back(owner.index + 1); break;
            default: break;
        }
    }
    std::vector<std::string> parts;
    if (header) parts.push_back(entry.kind == EntryKind::Directory ? "directory header" : "header");
    if (!data.empty()) {
        const uint32_t perBlock = volume.ffs() ? uint32_t(AmigaBlockBytes) : 488u;
        const uint32_t total = uint32_t((uint64_t(entry.size) + perBlock - 1) / perBlock);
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
    std::sort(badBlocks.begin(), badBlocks.end());
    badBlocks.erase(std::unique(badBlocks.begin(), badBlocks.end()), badBlocks.end());
    std::map<int, std::vector<uint32_t>> byEntry;
    std::map<std::string, std::vector<uint32_t>> byStructure;
    std::vector<uint32_t> unowned, outside, free;
    for (uint32_t b : badBlocks) {
        if (b >= volume.owners.size()) continue;
        const BlockOwner& owner = volume.owners[b];
        if (owner.entry >= 0) byEntry[owner.entry].push_back(b);
        else if (owner.role != BlockRole::None) byStructure[structureName(owner.role)].push_back(b);
        else if (b >= volume.blocks) outside.push_back(b);
        else if (volume.bitmapReadable && !volume.bitmapFree[b]) unowned.push_back(b);
        else free.push_back(b);
    }
    std::vector<DamagedPart> parts;
    for (const auto& [e, blocks] : byEntry) {
        const VolumeEntry& entry = volume.entries[size_t(e)];
        const bool directory = entry.kind == EntryKind::Directory;
        parts.push_back({DamageKind::Entry, entry.path + (directory ? "/" : ""), e, entryDetail(volume, entry, blocks), blocks});
    }
    for (const auto& [name, blocks] : byStructure) parts.push_back({DamageKind::VolumeBlock, name, -1, {}, blocks});
    if (!unowned.empty())
        parts.push_back({DamageKind::UsedUnowned, "used space that no file found owns (lost to damage, or never freed)", -1, {}, unowned});
    if (!outside.empty()) parts.push_back({DamageKind::OutsideVolume, "beyond the file system", -1, {}, outside});
    if (!free.empty()) parts.push_back({DamageKind::FreeSpace, "free space (nothing lost)", -1, {}, free});
    return parts;
}

std::vector<uint32_t> fillerBlocks(std::span<const uint8_t> image) {
    std::vector<uint32_t> blocks;
    for (size_t at = 0; at + AmigaBlockBytes <= image.size(); at += AmigaBlockBytes)
        if (holdsBadSectorFiller(image.subspan(at, AmigaBlockBytes))) blocks.push_back(uint32_t(at / AmigaBlockBytes));
    return blocks;
}

}  // namespace Tarvelin
