/*
 * Builds the JSON report of a job from its sector map, and rebuilds a map from such a report.
 * Writing collects the facts and totals, then one object per track whose strings hold a letter per
 * sector, and passes the finished text on to be written as a file. Reading checks the size, the
 * JSON and the header values first, then sizes a new map from them and fills it track by track.
 * Both directions use the same table of state letters, so what one writes the other understands.
 */
#include "report/ReadReport.h"

#include <cstdio>

#include "base/FileSystem.h"
#include "base/MorvaneBuildSettings.h"
#include "report/OutputFiles.h"
#include "report/JsonText.h"

namespace Tarvelin {
namespace {

constexpr size_t LargestReport = 4 * 1024 * 1024;  // a real one is some tens of kilobytes

// Searched by state when writing and by letter when reading, so no state and no letter may appear
// twice in the table.
struct Letter {
    SectorState state;
    char letter;
};
constexpr Letter Letters[] = {
    {SectorState::Good, 'G'}, {SectorState::BadChecksum, 'B'}, {SectorState::Missing, 'M'}, {SectorState::NotRead, '-'}};

struct OriginLetter {
    SectorOrigin origin;
    char letter;
};
// Used for writing only: the reader does not look at "obtained", so origins are not restored from
// a report.
constexpr OriginLetter OriginLetters[] = {{SectorOrigin::None, '-'},    {SectorOrigin::Clean, 'C'},
                                          {SectorOrigin::Retried, 'R'}, {SectorOrigin::Voted, 'V'},
                                          {SectorOrigin::Disagreeing, 'D'}, {SectorOrigin::Flux, 'F'}};

char letterOf(SectorOrigin origin) {
    for (const OriginLetter& l : OriginLetters)
        if (l.origin == origin) return l.letter;
    return '-';
}

char letterOf(SectorState state) {
    for (const Letter& l : Letters)
        if (l.state == state) return l.letter;
    // A state without a table entry would read back as not read, the state this letter stands for.
    return '-';
}

// Leaves state unchanged when the letter is unknown; lower-case letters are unknown too.
bool stateOfLetter(char letter, SectorState& state) {
    for (const Letter& l : Letters)
        if (l.letter == letter) {
            state = l.state;
            return true;
        }
    return false;
}

// Lists sector numbers counted from 0: for the letters "GGGGGBGGGGG" the bad list is [5].
JsonObject numberList(const TrackRecord& track, int sectors, SectorState state) {
    JsonObject list = JsonObject::array();
    for (int n = 0; n < sectors; ++n)
        if (track.sectors[size_t(n)] == state) list.push_back(n);
    return list;
}

bool readWholeFile(const std::wstring& fileName, std::string& text) {
    FileHandle file = openFile(fileName, FileAccess::ReadExisting);
    if (!file) return false;
    char buffer[65536];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) {
        text.append(buffer, got);
        // Checked after each block, so text never grows more than one buffer past the limit,
        // however large the file is.
        if (text.size() > LargestReport) return false;
    }
    // fread gives 0 at the end of the file and on an error alike; only ferror tells them apart.
    return !std::ferror(file.get());
}

// Accepts a whole number in either notation, so 80 and 80.0 both give 80 while 80.5 fails. On
// false, out keeps its value.
bool integerOf(const nlohmann::json& object, const char* key, int low, int high, int& out) {
    const auto value = object.find(key);
    if (value == object.end() || !value->is_number()) return false;
    const double number = value->get<double>();
    // The range comes first, because converting a double that does not fit an int is undefined.
    // The negated form turns away NaN too.
    if (!(number >= low && number <= high) || number != int(number)) return false;
    out = int(number);
    return true;
}

// The pointer leads into object itself and holds only while that value lives unchanged.
const std::string* textOf(const nlohmann::json& object, const char* key) {
    const auto value = object.find(key);
    return value != object.end() && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

}  // namespace

std::string reportJson(const SectorMap& map, const ReportFacts& facts, const JsonObject& fileSystem) {
    const SectorTotals totals = map.totals();
    const int sectors = map.sectorsPerTrack();
    JsonObject report = JsonObject::object();
    report["program"] = std::string("Morvane ") + build::VersionText;
    report["job"] = facts.job;
    report["image"] = facts.image;
    // Optional members are left out rather than written empty; the reader turns a missing hash
    // into an empty string.
    if (!facts.imageSha256.empty()) report["imageSha256"] = facts.imageSha256;
    report["source"] = facts.source;
    if (!facts.mergedWith.empty()) report["mergedWith"] = facts.mergedWith;
    report["density"] = map.hd() ? "HD" : "DD";
    report["cylinders"] = map.cylinders();
    report["sectorsPerTrack"] = sectors;
    report["result"] = facts.result;
    report["exitCode"] = facts.exitCode;
    report["totals"] = {{"good", totals.good}, {"bad", totals.bad}, {"missing", totals.missing}, {"notRead", totals.notRead}};
    if (!fileSystem.is_null()) report["fileSystem"] = fileSystem;
    // ordered_json keeps its members in a vector, so adding another member to report could move
    // this array and leave the reference dangling. Add new members above this line.
    JsonObject& tracks = report["tracks"] = JsonObject::array();
    for (int t = 0; t < map.trackCount(); ++t) {
        const TrackRecord& track = map.track(t);
        const SectorTotals tt = track.totals(sectors);
        std::string letters, obtained;
        for (int n = 0; n < sectors; ++n) {
            letters += letterOf(track.sectors[size_t(n)]);
            obtained += letterOf(track.origins[size_t(n)]);
        }
        // A braced list whose items are all pairs led by a string becomes an object. Tracks
        // alternate sides: track 10 is cylinder 5 lower, track 11 cylinder 5 upper.
        tracks.push_back({{"track", t},
                          {"cylinder", t / 2},
                          {"side", t % 2 ? "upper" : "lower"},
                          {"read", track.done},
                          {"retries", track.retries},
                          {"good", tt.good},
                          {"bad", tt.bad},
                          {"missing", tt.missing},
                          {"badSectors", numberList(track, sectors, SectorState::BadChecksum)},
                          {"missingSectors", numberList(track, sectors, SectorState::Missing)},
                          {"sectors", letters},
                          {"obtained", obtained}});
    }
    return jsonText(report);
}

// The text is complete before the file is touched. A null reason is allowed and drops the
// explanation.
bool writeReport(const std::wstring& fileName, const SectorMap& map, const ReportFacts& facts, std::string* reason,
                 const JsonObject& fileSystem) {
    const std::string json = reportJson(map, facts, fileSystem);
    std::string why;
    if (writeOutputFile(fileName, reinterpret_cast<const uint8_t*>(json.data()), json.size(), why)) return true;
    if (reason) *reason = why;
    return false;
}

// The caller's map and hash are set before the tracks are checked, so after false they may hold
// part of a report; use them only after true.
bool readReportMap(const std::wstring& fileName, SectorMap& map, std::string* imageSha256) {
    std::string text;
    nlohmann::json report;
    if (!readWholeFile(fileName, text) || !parseJson(text, report) || !report.is_object()) return false;
    const std::string* density = textOf(report, "density");
    const auto tracks = report.find("tracks");
    int cylinders = 0;
    // The upper bound is one more than HighestCylinder because this is a count, while cylinders
    // are numbered from 0.
    if (!density || (*density != "DD" && *density != "HD") ||
        !integerOf(report, "cylinders", 1, HighestCylinder + 1, cylinders) || tracks == report.end() ||
        !tracks->is_array())
        return false;
    if (imageSha256) {
        const std::string* sha = textOf(report, "imageSha256");
        *imageSha256 = sha ? *sha : std::string();
    }
    // The density and cylinder count fix the map's shape, against which each entry's track number
    // and letter count are checked. Tracks without an entry stay as the constructor made them.
    map = SectorMap(*density == "HD", cylinders);
    for (const nlohmann::json& entry : *tracks) {
        int t = 0;
        if (!entry.is_object()) return false;
        const std::string* letters = textOf(entry, "sectors");
        if (!integerOf(entry, "track", 0, map.trackCount() - 1, t) || !letters ||
            int(letters->size()) != map.sectorsPerTrack())
            return false;
        TrackRecord& record = map.track(t);
        // Only the letters set the states; the totals and the lists of bad and missing sectors are
        // not compared with them.
        for (int n = 0; n < map.sectorsPerTrack(); ++n)
            if (!stateOfLetter((*letters)[size_t(n)], record.sectors[size_t(n)])) return false;
        const auto read = entry.find("read");
        // A missing or non-boolean "read" counts as false instead of failing the report. The type
        // is tested first because get would throw on another one.
        record.done = read != entry.end() && read->is_boolean() && read->get<bool>();
    }
    return true;
}

}  // namespace Tarvelin
