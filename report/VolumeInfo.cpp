/*
 * Builds a VolumeLook from an image's bytes and an optional sector map, then renders it as console
 * text, JSON or short lists. lookAtImage reads the file, fits its length to the map and passes the
 * bytes to lookAtImageBytes, which merges filler blocks and the map's sectors into one damage list
 * before the volume is parsed against it. The public renderers only read the finished look, so it
 * has to be filled first. The volume's dos flag decides how much there is to tell, then notRead,
 * then rootReadable.
 */
#include "report/VolumeInfo.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "base/BadSectorFiller.h"
#include "base/WideText.h"
#include "imagefile/ImageFile.h"
#include "report/JsonText.h"
#include "report/OutputFiles.h"

namespace Tarvelin {
namespace {

// File sizes start after this many characters. Only file lines are padded to it, as other kinds
// print no size.
constexpr size_t NameColumn = 48;
constexpr size_t BlocksShown = 8;
// Without a map the size is the only clue to density: an image larger than this is taken as HD.
constexpr size_t LargestDdImage = 84 * DiskHeads * DdGeometry.adfTrackBytes;  // the most cylinders a drive reaches

// Counts characters, not bytes, so that accented names still line up: UTF-8 continuation bytes
// (10xxxxxx) are skipped. An e with an acute accent is the two bytes C3 A9 and counts as 1.
size_t shownWidth(const std::string& utf8) {
    return size_t(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (uint8_t(c) & 0xC0) != 0x80; }));
}

// Names at most the first BlocksShown blocks and counts the rest: 11 blocks give eight numbers and
// "and 3 more". The singular is used for exactly one block.
std::string blockList(const std::vector<uint32_t>& blocks) {
    std::string text = blocks.size() == 1 ? "block " : "blocks ";
    for (size_t i = 0; i < blocks.size() && i < BlocksShown; ++i) text += (i ? ", " : "") + std::to_string(blocks[i]);
    if (blocks.size() > BlocksShown) text += " and " + std::to_string(blocks.size() - BlocksShown) + " more";
    return text;
}

// Zero takes the plural, as in "0 files".
std::string counted(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

// The word for the "what" member of the JSON report. A value outside the enumeration gives an
// empty string.
const char* damageWord(DamageKind kind) {
    switch (kind) {
        case DamageKind::Entry: return "entry";
        case DamageKind::VolumeBlock: return "volume";
        case DamageKind::UsedUnowned: return "lost";
        case DamageKind::OutsideVolume: return "outside";
        case DamageKind::FreeSpace: return "free space";
        case DamageKind::Unknown: return "unknown";
    }
    return "";
}

// The indent is two spaces plus two for each level of depth, so an entry at depth 2 starts after
// six. Only plain files go on to the size and date columns; directories and links end after the
// name or target, unreadable entries after their note.
std::string treeLine(const VolumeEntry& e) {
    std::string line = std::string(2 + 2 * size_t(e.depth), ' ') + e.name;
    if (e.kind == EntryKind::Directory) line += "/";
    if (!e.linkTarget.empty()) line += " -> " + e.linkTarget;
    if (e.kind == EntryKind::Unreadable) return line + "  (cannot be read)";
    if (e.kind != EntryKind::File) return line;
    const size_t width = shownWidth(line);
    // At least one space stays between name and size even when the name reaches the column: a
    // width of 20 gets 28 spaces, a width of 60 gets one and pushes the size to the right.
    line += std::string(width < NameColumn ? NameColumn - width : 1, ' ');
    char size[32];
    std::snprintf(size, sizeof size, "%9u", e.size);
    const std::string date = dateText(e.date);
    return line + size + "  " + (date == "-" ? date : date.substr(0, 16));
}

// The bitmap sentence has three forms, and the unreadable case is tested first, because then there
// is no bitmap to compare with the files.
std::string volumeLines(const AmigaVolume& v, int sectorsPerTrack) {
    const std::string density = sectorsPerTrack == HdSectorsPerTrack ? "HD" : "DD";
    std::string text = "Volume \"" + v.volumeName + "\": " + density + ", " + v.typeText() +
                       (v.bootable ? ", bootable" : "") + "; created " + dateText(v.created) + ", last changed " +
                       dateText(v.altered) + "\n";
    text += "Blocks: " + std::to_string(v.blocks) + ", " + std::to_string(v.usedBlocks) + " used, " +
            std::to_string(v.freeBlocks) + " free. ";
    if (!v.bitmapReadable) text += "The bitmap cannot be read: the counts come from the files found.\n";
    else if (v.bitmapAgrees()) text += "The bitmap agrees with the files.\n";
    else {
        text += "The bitmap does not agree with the files:";
        if (!v.bitmapFlagValid) text += " it is marked out of date;";
        text += " " + std::to_string(v.freeButUsed) + " blocks in use are marked free, " + std::to_string(v.usedButUnowned) +
                " marked in use belong to nothing found.\n";
    }
    return text;
}

// Prints the entries in the order the volume holds them, each indented by its own depth, and
// tallies them in the same pass for the closing line.
std::string treeLines(const AmigaVolume& v) {
    std::string text = "\nFiles:\n";
    int files = 0, directories = 0, links = 0, unreadable = 0;
    uint64_t bytes = 0;
    for (const VolumeEntry& e : v.entries) {
        text += treeLine(e) + "\n";
        switch (e.kind) {
            case EntryKind::File: ++files, bytes += e.size; break;
            case EntryKind::Directory: ++directories; break;
            case EntryKind::Unreadable: ++unreadable; break;
            // Soft links and both kinds of hard link are counted together here. A new entry kind
            // would also land in this count unless it gets its own case.
            default: ++links; break;
        }
    }
    if (v.entries.empty()) text += "  (none)\n";
    // The sum is kept in 64 bits so that many large sizes cannot wrap it, and is capped at
    // 2147483647 only here, because counted takes an int.
    text += counted(files, "file", "files") + " (" + counted(int(std::min<uint64_t>(bytes, INT32_MAX)), "byte", "bytes") +
            "), " + counted(directories, "directory", "directories") + ", " + counted(links, "link", "links");
    if (unreadable > 0) text += ", " + std::to_string(unreadable) + " unreadable";
    return text + ".\n";
}

// Problems of the volume come first, then those of the entries, each with its path. With none the
// result is empty, heading included, so callers can append it without a test.
std::string problemLines(const AmigaVolume& v) {
    std::string text;
    for (const VolumeProblem& p : v.problems) text += "  " + p.text + "\n";
    for (const VolumeEntry& e : v.entries)
        for (const std::string& p : e.problems) text += "  " + e.path + (e.kind == EntryKind::Directory ? "/" : "") + ": " + p + "\n";
    return text.empty() ? text : "\nProblems found in the file system:\n" + text;
}

// An empty list means different things with and without a map: with one the sectors are known to
// be good, without one only the filler was looked for, and the text says so.
std::string damageLines(const VolumeLook& look) {
    if (look.damagedBlocks.empty())
        return look.haveMap ? "\nNo bad or missing sectors.\n"
                            : "\nNo sector map at hand (give the image's --report): only sectors holding the bad-sector "
                              "filler are known to be missing, and none do.\n";
    std::string text = "\nHit by bad or missing sectors:\n";
    // The blocks go in brackets only when a detail stands before them: "name: detail (block 5)",
    // otherwise "name: block 5".
    for (const DamagedPart& part : look.damage)
        text += "  " + part.what + ": " + (part.detail.empty() ? "" : part.detail + " (") + blockList(part.blocks) +
                (part.detail.empty() ? "" : ")") + "\n";
    if (!look.whyFilesMayBeLost.empty()) text += "Files may be lost: " + look.whyFilesMayBeLost + ".\n";
    return text;
}

// A DOS disk whose file system is not read: one line for it, then what the damage hit.
std::string notReadLines(const VolumeLook& look) {
    return "This image is " + look.volume.notRead + ": its files are not listed.\n" + damageLines(look);
}

// False with the reason when the image cannot be had: an .adz file's damage is named.
bool readImage(const std::wstring& name, std::vector<uint8_t>& image, std::string& why) {
    const ImageFileProblem problem = readImageFile(name, image);
    // Compression problems are tested first because they have their own wording; the other
    // failures share the message below.
    if (isCompressionProblem(problem)) {
        why = "The image " + toUtf8(name) + " " + imageFileProblemText(problem) + ".";
        return false;
    }
    // An image that was read without a problem is still refused when it is larger than
    // LargestImageFileBytes.
    if (problem == ImageFileProblem::None && image.size() <= LargestImageFileBytes) return true;
    why = "The image cannot be read: " + toUtf8(name);
    // The reason is added only when canReadFile refuses the name; otherwise the message ends with
    // the name.
    if (std::string reason; !canReadFile(name, reason)) why += ": " + reason;
    return false;
}

}  // namespace

// Damage in free space or outside the volume does not count, since no file or structure is hit. A
// look can therefore have damaged blocks and still return false here.
bool VolumeLook::anythingWrong() const {
    if (!volume.problems.empty() || !volume.notRead.empty() || !whyFilesMayBeLost.empty()) return true;
    for (const VolumeEntry& e : volume.entries)
        if (!e.problems.empty()) return true;
    return std::any_of(damage.begin(), damage.end(), [](const DamagedPart& p) {
        return p.kind == DamageKind::Entry || p.kind == DamageKind::VolumeBlock || p.kind == DamageKind::UsedUnowned ||
               p.kind == DamageKind::Unknown;
    });
}

// The map is used only during this call and no pointer to it is kept. The look's image member
// stays empty; lookAtImage fills it.
VolumeLook lookAtImageBytes(const std::vector<uint8_t>& image, const SectorMap* map) {
    VolumeLook look;
    look.haveMap = map != nullptr;
    // The map's density wins when there is one; the size is only a fallback.
    const bool hd = map ? map->hd() : image.size() > LargestDdImage;
    look.sectorsPerTrack = geometryFor(hd).sectorsPerTrack;
    look.damagedBlocks = fillerBlocks(image);
    if (map)
        for (uint32_t b : sectorsNotGood(*map)) look.damagedBlocks.push_back(b);
    // std::unique removes only neighbouring duplicates, so the list must be sorted first. Filler
    // blocks 5 and 9 with map sectors 9 and 3 become 3, 5, 9. The list must be final before the
    // volume is read with it.
    std::sort(look.damagedBlocks.begin(), look.damagedBlocks.end());
    look.damagedBlocks.erase(std::unique(look.damagedBlocks.begin(), look.damagedBlocks.end()), look.damagedBlocks.end());
    look.volume = readAmigaVolume(image, look.damagedBlocks);
    // For a disk that is not DOS the damage and the reason stay empty, although damagedBlocks is
    // filled. The second call needs the result of the first.
    if (look.volume.dos) {
        look.damage = damagedParts(look.volume, look.damagedBlocks);
        look.whyFilesMayBeLost = whyFilesMayBeLost(look.volume, look.damage);
    }
    return look;
}

// look is assigned only on success; on a false return it keeps its old content and why holds the
// reason.
bool lookAtImage(const std::wstring& imageName, const SectorMap* map, VolumeLook& look, std::string& why) {
    std::vector<uint8_t> image;
    if (!readImage(imageName, image, why)) return false;
    // A read that stopped early wrote the tracks before the stop: the rest are not read.
    const size_t trackBytes = map ? geometryFor(map->hd()).adfTrackBytes : 0;
    // The test for a map must come first: without one trackBytes is 0 and the remainder would
    // divide by zero.
    if (map && image.size() % trackBytes == 0 && image.size() < size_t(map->trackCount()) * trackBytes) {
        const int written = int(image.size() / trackBytes);
        bool stoppedThere = true;
        // The map must agree track by track: with 10 tracks in the image, tracks 0 to 9 have to be
        // done and all later ones not. A short image that does not match this pattern is left as
        // it is and refused below.
        for (int t = 0; t < map->trackCount(); ++t) stoppedThere = stoppedThere && map->track(t).done == (t < written);
        // The unread tracks are filled with zeros so that block numbers and the total size match a
        // full disk.
        if (stoppedThere) image.resize(size_t(map->trackCount()) * trackBytes, 0);
    }
    if (map && size_t(map->trackCount()) * trackBytes != image.size()) {
        why = "The image does not fit its sector map: the map is of " + std::string(map->hd() ? "HD" : "DD") + ", " +
              std::to_string(map->cylinders()) + " cylinders, the image holds " + std::to_string(image.size()) + " bytes.";
        return false;
    }
    look = lookAtImageBytes(image, map);
    // This has to follow the assignment above, which replaces the whole look, and the bytes are
    // moved only after they have been examined.
    look.image = std::move(image);
    return true;
}

// Each test lets through only what the next text can use. Without a readable root there is no
// volume line or tree, but the problems and the damage are still told.
std::string volumeInfoText(const VolumeLook& look) {
    const AmigaVolume& v = look.volume;
    if (!v.dos) return "This image is " + v.notDos + ": it holds no files to list.\n";
    if (!v.notRead.empty()) return notReadLines(look);
    if (!v.rootReadable) return "An AmigaDOS disk, " + v.typeText() + ", whose files cannot be listed:\n" + problemLines(v) + damageLines(look);
    return volumeLines(v, look.sectorsPerTrack) + treeLines(v) + problemLines(v) + damageLines(look);
}

// Links to files and to directories share one word, so a reader of the report cannot tell them
// apart by it.
const char* entryKindWord(EntryKind kind) {
    switch (kind) {
        case EntryKind::File: return "file";
        case EntryKind::Directory: return "directory";
        case EntryKind::SoftLink: return "soft link";
        case EntryKind::FileLink:
        case EntryKind::DirectoryLink: return "hard link";
        case EntryKind::Unreadable: return "unreadable";
    }
    return "entry";
}

JsonObject volumeInfoJson(const VolumeLook& look) {
    const AmigaVolume& v = look.volume;
    if (!v.dos) return {{"dos", false}, {"reason", v.notDos}};
    JsonObject damaged = JsonObject::array();
    for (const DamagedPart& part : look.damage) {
        // part.entry is used as an index into the entries only for this kind. Other parts get an
        // empty path, and their "kind" carries the part's own name instead.
        const bool entry = part.kind == DamageKind::Entry;
        damaged.push_back({{"what", damageWord(part.kind)},
                           {"path", entry ? JsonObject(part.what) : JsonObject()},
                           {"kind", entry ? entryKindWord(v.entries[size_t(part.entry)].kind) : part.what},
                           {"detail", part.detail},
                           {"blocks", part.blocks}});
    }
    // Without the root nothing is known of the blocks in use.
    const JsonObject used = v.rootReadable ? JsonObject(v.usedBlocks) : JsonObject();
    const JsonObject free = v.rootReadable ? JsonObject(v.freeBlocks) : JsonObject();
    // "hitListComplete" is false as soon as there is a reason to think files may be lost, so the
    // "damaged" list must then not be taken as the full extent.
    JsonObject info = {{"dos", true},         {"type", v.typeText()},           {"rootReadable", v.rootReadable},
                       {"volume", v.volumeName}, {"blocks", v.blocks},           {"used", used},
                       {"free", free},           {"bitmapAgrees", v.bitmapAgrees()}, {"bitmapReadable", v.bitmapReadable},
                       {"damaged", damaged},     {"hitListComplete", look.whyFilesMayBeLost.empty()}};
    if (!v.notRead.empty()) info["reason"] = v.notRead;
    return info;
}

// Empty for a disk that is not DOS. notReadLines already ends with the damage lines, so they are
// not added a second time.
std::string volumeDamageText(const VolumeLook& look) {
    if (!look.volume.dos) return {};
    return look.volume.notRead.empty() ? damageLines(look) : notReadLines(look);
}

// For parts of this kind, what holds the entry's path. The order is that of the damage list.
std::vector<std::string> entriesHit(const VolumeLook& look) {
    std::vector<std::string> paths;
    for (const DamagedPart& part : look.damage)
        if (part.kind == DamageKind::Entry) paths.push_back(part.what);
    return paths;
}

std::vector<std::string> partsHit(const VolumeLook& look) {
    std::vector<std::string> parts;
    for (const DamagedPart& part : look.damage) {
        if (part.kind == DamageKind::FreeSpace || part.kind == DamageKind::OutsideVolume) continue;
        const std::string name = shortName(part);
        // Different parts can share a short name; the first one keeps its place and later ones are
        // dropped.
        if (std::find(parts.begin(), parts.end(), name) == parts.end()) parts.push_back(name);
    }
    if (!look.whyFilesMayBeLost.empty()) parts.push_back("(files may be lost)");
    return parts;
}

}  // namespace Tarvelin
