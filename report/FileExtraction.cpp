/*
 * Rescues the files of a disk image and writes them as a folder tree with a manifest, then words
 * the outcome for the user. extractImageFiles loads the image and passes it to extractFiles, which
 * has the volume read and hands it to a TreeWriter. The writer goes through the entries once,
 * filling the result's totals and lines as it goes, then writes the manifest and last sets the
 * folder times. A failure is carried in the result rather than thrown: why when the volume could
 * not be read, failedName and reason when something could not be written. exitStatus and
 * extractionText work from that result alone, apart from the folder's name.
 */
#include "report/FileExtraction.h"

#include <cctype>
#include <ctime>
#include <map>

#include "base/HostTree.h"
#include "base/WideText.h"
#include "report/ExtractionManifest.h"
#include "report/VolumeInfo.h"

namespace Tarvelin {
namespace {

constexpr const char* DamagedMarker = ".damaged";
// The list holds at most this many entries plus one closing line that points to the manifest.
constexpr size_t LinesShown = 40;
constexpr size_t NotesShown = 3;  // a line's notes; the manifest has them all

// An AmigaDOS date is the Amiga's wall clock: it becomes that same clock time here.
HostTime hostTimeOf(const AmigaDate& date) {
    HostTime time;
    CivilDay day;
    if (!civilDayOf(date, day)) return time;
    std::tm tm{};
    tm.tm_mday = day.day;
    tm.tm_mon = day.month - 1;
    tm.tm_year = day.year - 1900;
    tm.tm_hour = date.minutes / 60;
    tm.tm_min = date.minutes % 60;
    // AmigaDOS counts 50 ticks a second, so one tick is 20 ms. Minutes 754 and ticks 1525 give
    // 12:34:30, and the 25 ticks left over become 500000000 ns below.
    tm.tm_sec = date.ticks / 50;
    // Lets the library decide whether summer time held on that day; a fixed 0 would shift summer
    // dates by an hour.
    tm.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&tm);
    if (seconds == std::time_t(-1)) return time;
    time.known = true;
    time.seconds = int64_t(seconds);
    time.nanoseconds = uint32_t(date.ticks % 50) * 20000000u;
    return time;
}

// The total covers all ranges, though only the first four are spelled out, with inclusive ends.
// [512, 1024) and [2048, 2058) give "522 bytes lost (512-1023, 2048-2057)". Each range must hold
// at least one byte, since the end shown is to - 1.
std::string rangeText(const std::vector<ByteRange>& lost) {
    uint64_t bytes = 0;
    for (const ByteRange& r : lost) bytes += r.to - r.from;
    std::string text = std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes") + " lost (";
    for (size_t i = 0; i < lost.size() && i < 4; ++i)
        text += (i ? ", " : "") + std::to_string(lost[i].from) + "-" + std::to_string(lost[i].to - 1);
    if (lost.size() > 4) text += " and " + std::to_string(lost.size() - 4) + " more ranges";
    return text + ")";
}

// Does one extraction and is used once. It keeps references to the volume, request and result, so
// these must outlive it. folderOf_ and hostPaths_ run parallel to volume_.entries and are read by
// entry index.
class TreeWriter {
public:
    TreeWriter(RescuedVolume& volume, const ExtractionRequest& request, ExtractionResult& result)
        : volume_(volume), request_(request), result_(result) {}

    bool run() {
        std::string reason;
        if (!tree_.open(request_.folder, reason)) return fail(toUtf8(request_.folder), reason);
        const HostNameRules rules = HostTree::rules();
        // The tree's own names are claimed before any entry is named, so a disk file called
        // manifest.json cannot occupy the manifest's place.
        names_[HostTree::Top].take(ManifestName);
        names_[HostTree::Top].take(LostAndFoundName);
        names_[HostTree::Top].take(DeletedName);
        // -1 means no folder made yet. A directory must come before its contents in the entries,
        // because folderFor looks up the parent's folder here.
        folderOf_.assign(volume_.entries.size(), -1);
        hostPaths_.assign(volume_.entries.size(), {});
        bool going = true;
        for (size_t i = 0; i < volume_.entries.size() && going; ++i) {
            const RescuedEntry& e = volume_.entries[i];
            count(e);
            // Soft links and links to directories get no host file and live on in the manifest
            // only; a link to a file is written out as a file with its data.
            const bool written = e.state != RescueState::Unreadable &&
                                 (e.kind == EntryKind::File || e.kind == EntryKind::FileLink ||
                                  e.kind == EntryKind::Directory);
            if (!written) {
                say(e, "");
                continue;
            }
            const int parent = folderFor(e);
            if (parent < 0) {
                going = false;
                break;
            }
            std::string name = safeHostName(e.name, rules);
            // The marker goes on before the name is claimed, so that the final name, marker
            // included, is the one checked against the others in the folder.
            if (e.kind != EntryKind::Directory && !e.lost.empty()) name += DamagedMarker;
            name = names_[parent].take(name);
            const std::string hostPath = pathIn(parent, name);
            if (e.kind == EntryKind::Directory) {
                const HostTree::Folder folder = tree_.makeFolder(parent, name, reason);
                if (folder < 0) {
                    going = fail(toUtf8(tree_.pathOf(parent, name)), reason);
                    break;
                }
                folderOf_[i] = folder;
                folderPath_[folder] = hostPath;
                // Set only at the end, because each file written into the folder would change its
                // time again.
                folderTimes_.emplace_back(folder, hostTimeOf(e.date));
            } else if (!tree_.writeFile(parent, name, e.data, hostTimeOf(e.date), reason)) {
                going = fail(toUtf8(tree_.pathOf(parent, name)), reason);
                break;
            }
            // Filled in only after a successful write, so an entry whose write failed has a null
            // path in the manifest.
            hostPaths_[i] = hostPath;
            say(e, hostPath);
        }
        // Last, so the manifest tells whatever was written, also when a file could not be.
        const std::string manifest = jsonText(extractionManifest(volume_, hostPaths_, request_.imageName));
        // An earlier failure stays the one reported: a manifest that cannot be written is recorded
        // only if all went well before it.
        if (!tree_.writeFile(HostTree::Top, ManifestName,
                             std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(manifest.data()), manifest.size()),
                             HostTime{}, reason) &&
            going)
            going = fail(toUtf8(tree_.pathOf(HostTree::Top, ManifestName)), reason);
        // Innermost first: making a folder inside one changes its time.
        for (auto it = folderTimes_.rbegin(); it != folderTimes_.rend() && going; ++it)
            if (!tree_.setFolderTime(it->first, it->second, reason)) going = fail(toUtf8(tree_.pathOf(it->first, "")), reason);
        return going;
    }

private:
    // Returns false so that a caller can record the failure and stop the walk in one statement.
    bool fail(const std::string& name, const std::string& reason) {
        result_.failedName = name;
        result_.reason = reason;
        return false;
    }

    void count(const RescuedEntry& e) {
        if (e.kind == EntryKind::Directory) {
            ++result_.directories;
            return;
        }
        if (e.kind != EntryKind::File) ++result_.links;
        if (e.kind != EntryKind::File && e.kind != EntryKind::FileLink && e.kind != EntryKind::Unreadable) return;
        // The same order of tests as stateWord, so the totals agree with the manifest's states. A
        // file link is counted here as well as among the links, while a directory counts only as a
        // directory and does not affect the exit status.
        if (e.state == RescueState::Unreadable) ++result_.notWritten;
        else if (e.found != FoundBy::Directory) ++result_.recovered;
        else if (e.state == RescueState::Damaged) ++result_.damaged;
        else ++result_.whole;
    }

    // One line for the user for each entry that is not whole.
    void say(const RescuedEntry& e, const std::string& hostPath) {
        const bool fileLike = e.kind == EntryKind::File || e.kind == EntryKind::FileLink || e.kind == EntryKind::Unreadable;
        if (e.state == RescueState::Whole && e.found == FoundBy::Directory) return;
        // In a recovered tree the directory at its head has a line of its own; directories and
        // links further down stay silent, but files are still told one by one.
        if (!fileLike && e.found != FoundBy::Directory && e.parent >= 0) return;
        // The entry after the fortieth adds the closing line, which makes the size 41, and the
        // next test then drops all later ones.
        if (result_.lines.size() == LinesShown) {
            result_.lines.push_back("... and more: the manifest lists them all.");
            return;
        }
        if (result_.lines.size() > LinesShown) return;
        std::string line = hostPath.empty() ? e.amigaPath + ": not written" : hostPath;
        if (e.kind == EntryKind::Directory) line += "/";
        if (!hostPath.empty() && e.found != FoundBy::Directory)
            line += ": recovered (" + std::string(e.kind == EntryKind::Directory ? "a directory" : "a file") +
                    (e.found == FoundBy::Deleted ? " deleted from " : " lost from ") +
                    (e.parentKnown ? (e.parentPath.empty() ? "the root" : e.parentPath + "/")
                                   : "block " + std::to_string(e.parentBlock)) +
                    ")";
        if (!e.lost.empty()) line += (hostPath.empty() ? "; " : ": ") + rangeText(e.lost);
        // An entry that was not written shows just its last note, in brackets on the same line;
        // others show their first notes on indented lines below.
        if (e.state == RescueState::Unreadable && !e.notes.empty()) line += " (" + e.notes.back() + ")";
        else
            for (size_t n = 0; n < e.notes.size() && n < NotesShown; ++n) line += "\n    " + e.notes[n];
        result_.lines.push_back(line);
    }

    // The host folder an entry goes into; the lost+found and deleted folders are made when first needed.
    int folderFor(const RescuedEntry& e) {
        // The parent comes first, so that the contents of a recovered directory stay inside it.
        // Only an entry without a parent in the list goes straight into lost+found or deleted.
        if (e.parent >= 0) return folderOf_[size_t(e.parent)];
        if (e.found == FoundBy::Directory) return HostTree::Top;
        // A reference to the member, so the folder made below is remembered and the next entry of
        // that sort reuses it.
        HostTree::Folder& area = e.found == FoundBy::Deleted ? deleted_ : lostAndFound_;
        if (area < 0) {
            const char* name = e.found == FoundBy::Deleted ? DeletedName : LostAndFoundName;
            std::string reason;
            area = tree_.makeFolder(HostTree::Top, name, reason);
            if (area < 0) {
                fail(toUtf8(tree_.pathOf(HostTree::Top, name)), reason);
                // The failure is already recorded at this point; the caller only has to stop.
                return -1;
            }
            folderPath_[area] = name;
        }
        return area;
    }

    std::string pathIn(HostTree::Folder parent, const std::string& name) {
        // The top has no entry in folderPath_, so paths start with the bare name and stay relative
        // to the extraction folder.
        return parent == HostTree::Top ? name : folderPath_[parent] + "/" + name;
    }

    RescuedVolume& volume_;
    const ExtractionRequest& request_;
    ExtractionResult& result_;
    HostTree tree_;
    std::map<HostTree::Folder, HostFolderNames> names_;
    std::map<HostTree::Folder, std::string> folderPath_;
    std::vector<int> folderOf_;
    std::vector<std::string> hostPaths_;
    std::vector<std::pair<HostTree::Folder, HostTime>> folderTimes_;
    HostTree::Folder lostAndFound_ = -1, deleted_ = -1;
};

}  // namespace

int ExtractionResult::exitStatus() const {
    // A failed write outweighs damage: ten whole files and one damaged give 3, but the same with a
    // file that could not be written gives 1. This relies on a failure leaving a reason that is
    // not empty.
    if (!volumeRead || !reason.empty()) return 1;
    return damaged + recovered + notWritten > 0 ? 3 : 0;
}

bool canExtractInto(const std::wstring& folder, std::string& reason) { return HostTree::canOpen(folder, reason); }

ExtractionResult extractFiles(std::span<const uint8_t> image, const std::vector<uint32_t>& damagedBlocks,
                              bool damageMapGiven, const ExtractionRequest& request) {
    ExtractionResult result;
    RescuedVolume volume = rescueVolume(image, damagedBlocks, {request.undelete, request.fill, damageMapGiven});
    result.damageMapGiven = damageMapGiven;
    result.ffs = volume.ffs;
    result.deletedLeft = volume.deletedLeft;
    if (!volume.readable) {
        result.why = volume.why;
        return result;
    }
    result.volumeRead = true;
    // The return value can be dropped because a failure is already in the result's failedName and
    // reason.
    TreeWriter(volume, request, result).run();
    return result;
}

ExtractionResult extractImageFiles(const std::wstring& imageName, const SectorMap* map, const ExtractionRequest& request) {
    VolumeLook look;
    std::string why;
    if (!lookAtImage(imageName, map, look, why)) {
        ExtractionResult result;
        // volumeRead stays false, so this counts as nothing readable and exitStatus gives 1.
        result.why = why;
        return result;
    }
    // Whether a map was given is told apart from what it holds: a map without bad sectors gives an
    // empty damage list, yet still counts as knowledge of the damage.
    return extractFiles(look.image, look.damagedBlocks, map != nullptr, request);
}

std::string extractionText(const ExtractionResult& result, const std::wstring& folder) {
    // A reason that starts with a capital is a sentence of its own and follows a full stop; any
    // other continues after a colon. The cast is needed because isupper is undefined for negative
    // char values.
    if (!result.volumeRead)
        return std::string("No files can be saved") +
               (!result.why.empty() && std::isupper(uint8_t(result.why.front())) ? ". " : ": ") + result.why + "\n";
    const auto counted = [](int n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    std::string text = "Files saved in " + toUtf8(folder) + ": " + std::to_string(result.whole) + " whole, " +
                       std::to_string(result.damaged) + " damaged, " + std::to_string(result.recovered) +
                       " recovered, " + std::to_string(result.notWritten) + " not written; " +
                       counted(result.directories, "directory", "directories") + ", " +
                       counted(result.links, "link", "links") + ".\n";
    for (const std::string& line : result.lines) text += "  " + line + "\n";
    if (result.deletedLeft > 0)
        text += counted(int(result.deletedLeft), "deleted file", "deleted files") +
                " can be recovered too: give --undelete.\n";
    // OFS data blocks carry a checksum of their own and FFS data blocks do not, so without a map
    // less damage can be detected on an FFS disk.
    if (!result.damageMapGiven)
        text += result.ffs ? "No sector map at hand (give the image's --report): on this FFS disk only sectors holding "
                             "the bad-sector filler are known to be lost.\n"
                           : "No sector map at hand (give the image's --report): damage is known from the OFS blocks' "
                             "own checks and the bad-sector filler only.\n";
    // Adds a slash only where the folder lacks one: "out" and "out/" both give
    // "out/manifest.json".
    text += "Protection bits, comments, links and what was lost: " + toUtf8(folder) +
            (folder.empty() || folder.back() == L'/' ? "" : "/") + ManifestName + "\n";
    return text;
}

}  // namespace Tarvelin
