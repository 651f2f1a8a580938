/*
 * Builds the manifest as a JSON object by walking the volume's entries once and pairing each with
 * the host path at the same index. Keys that do not apply to an entry's kind are left out, whereas
 * a null stands for a path that was not written or is not known. stateWord settles each entry's
 * state in one word, and the lost ranges and notes carry the detail which that word leaves out.
 */
#include "report/ExtractionManifest.h"

#include "amigados/HeaderBlock.h"
#include "report/VolumeInfo.h"

namespace Tarvelin {
namespace {

const char* foundWord(FoundBy found) {
    switch (found) {
        case FoundBy::Directory: return "directory";
        case FoundBy::LostAndFound: return "lost+found";
        case FoundBy::Deleted: return "deleted";
    }
    return "";
}

}  // namespace

// The order of the tests decides: a deleted file with lost ranges is "recovered", not "damaged",
// and one that is unreadable is "not written" wherever it was found.
std::string stateWord(const RescuedEntry& entry) {
    if (entry.state == RescueState::Unreadable) return "not written";
    if (entry.found != FoundBy::Directory) return "recovered";
    return entry.state == RescueState::Damaged ? "damaged" : "whole";
}

JsonObject extractionManifest(const RescuedVolume& volume, const std::vector<std::string>& hostPaths,
                              const std::string& imageName) {
    JsonObject files = JsonObject::array();
    for (size_t i = 0; i < volume.entries.size(); ++i) {
        const RescuedEntry& e = volume.entries[i];
        JsonObject entry;
        entry["path"] = i < hostPaths.size() && !hostPaths[i].empty() ? JsonObject(hostPaths[i]) : JsonObject();
        entry["amigaPath"] = e.amigaPath;
        entry["name"] = e.name;
        entry["kind"] = entryKindWord(e.kind);
        if (e.kind == EntryKind::DirectoryLink) entry["linksTo"] = "directory";
        // A soft link gives its target even when that is empty, so a reader can rely on the key.
        if (!e.linkTarget.empty() || e.kind == EntryKind::SoftLink) entry["linkTarget"] = e.linkTarget;
        entry["found"] = foundWord(e.found);
        entry["headerBlock"] = e.headerBlock;
        if (e.found != FoundBy::Directory) {
            entry["parentBlock"] = e.parentBlock;
            // An entry whose parent is itself in the list gets no parentPath. A known parent with
            // an empty path is the root and comes out as "/".
            if (e.parent < 0) entry["parentPath"] = e.parentKnown ? JsonObject(e.parentPath + "/") : JsonObject();
        }
        if (e.kind == EntryKind::File || e.kind == EntryKind::FileLink) entry["size"] = e.size;
        if (e.kind != EntryKind::Unreadable) {
            entry["date"] = dateText(e.date);
            entry["protection"] = protectionText(e.protection);
            entry["protectionBits"] = e.protection;
            entry["comment"] = e.comment;
        }
        entry["state"] = stateWord(e);
        JsonObject lost = JsonObject::array();
        // The end is exclusive: 512 to 1024 means 512 bytes, which the user's line shows as
        // 512-1023.
        for (const ByteRange& r : e.lost) lost.push_back({{"from", r.from}, {"to", r.to}});
        entry["lost"] = lost;
        entry["notes"] = e.notes;
        files.push_back(std::move(entry));
    }
    return {{"image", imageName},
            {"volume", volume.volumeName},
            {"type", volume.typeText},
            {"damageFrom", volume.damageMapGiven ? "the read's sector map, sectors holding the bad-sector filler and the "
                                                   "checks of the file system"
                                                 : "sectors holding the bad-sector filler and the checks of the file "
                                                   "system only (no sector map)"},
            {"deletedNotKept", volume.deletedLeft},
            {"files", files}};
}

}  // namespace Tarvelin
