#include "report/ReadReport.h"

#include <cstdio>

#include "base/FileSystem.h"
#include "base/MorvaneBuildSettings.h"
#include "report/OutputFiles.h"
#include "report/JsonText.h"

namespace Tarvelin {
namespace {

constexpr size_t LargestReport = 4 * 1024 * 1024;  // a real one is some tens of kilobytes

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
    return '-';
}

bool stateOfLetter(char letter, SectorState& state) {
    for (const Letter& l : Letters)
        if (l.letter == letter) {
            state = l.state;
            return true;
        }
    return false;
}

std::string numberList(const TrackRecord& track, int sectors, SectorState state) {
    std::string list = "[";
    for (int n = 0; n < sectors; ++n) {
        if (track.sectors[size_t(n)] != state) continue;
        if (list.size() > 1) list += ", ";
        list += std::to_string(n);
    }
    return list + "]";
}

std::string field(const char* name, const std::string& value) { return std::string("\"") + name + "\": " + value; }
std::string field(const char* name, int value) { return field(name, std::to_string(value)); }

bool readWholeFile(const std::wstring& fileName, std::string& text) {
    FileHandle file = openFile(fileName, FileAccess::ReadExisting);
    if (!file) return false;
    char buffer[65536];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) {
        text.append(buffer, got);
        if (text.size() > LargestReport) return false;
    }
    return !std::ferror(file.get());
}

bool integerOf(const JsonValue* value, int low, int high, int& out) {
    if (!value || value->kind != JsonValue::Kind::Number) return false;
    if (!(value->number >= low && value->number <= high) || value->number != int(value->number)) return false;
    out = int(value->number);
    return true;
}

}  // namespace

std::string reportJson(const SectorMap& map, const ReportFacts& facts, const std::string& fileSystem) {
    const SectorTotals totals = map.totals();
    const int sectors = map.sectorsPerTrack();
    std::string json = "{\n";
    json += "  " + field("program", jsonString(std::string("Morvane ") + build::VersionText)) + ",\n";
    json += "  " + field("job", jsonString(facts.job)) + ",\n";
    json += "  " + field("image", jsonString(facts.image)) + ",\n";
    if (!facts.imageSha256.empty()) json += "  " + field("imageSha256", jsonString(facts.imageSha256)) + ",\n";
    json += "  " + field("source", jsonString(facts.source)) + ",\n";
    if (!facts.mergedWith.empty()) json += "  " + field("mergedWith", jsonString(facts.mergedWith)) + ",\n";
    json += "  " + field("density", jsonString(map.hd() ? "HD" : "DD")) + ",\n";
    json += "  " + field("cylinders", map.cylinders()) + ",\n";
    json += "  " + field("sectorsPerTrack", sectors) + ",\n";
    json += "  " + field("result", jsonString(facts.result)) + ",\n";
    json += "  " + field("exitCode", facts.exitCode) + ",\n";
    json += "  " + field("totals", "{ " + field("good", totals.good) + ", " + field("bad", totals.bad) + ", " +
                                       field("missing", totals.missing) + ", " + field("notRead", totals.notRead) + " }") +
            ",\n";
    if (!fileSystem.empty()) json += "  " + field("fileSystem", fileSystem) + ",\n";
    json += "  \"tracks\": [\n";
    for (int t = 0; t < map.trackCount(); ++t) {
        const TrackRecord& track = map.track(t);
        const SectorTotals tt = track.totals(sectors);
        std::string letters, obtained;
        for (int n = 0; n < sectors; ++n) {
            letters += letterOf(track.sectors[size_t(n)]);
            obtained += letterOf(track.origins[size_t(n)]);
        }
        json += "    { " + field("track", t) + ", " + field("cylinder", t / 2) + ", " +
                field("side", jsonString(t % 2 ? "upper" : "lower")) + ", " +
                field("read", track.done ? "true" : "false") + ", " + field("retries", track.retries) + ", " +
                field("good", tt.good) + ", " + field("bad", tt.bad) + ", " + field("missing", tt.missing) + ", " +
                field("badSectors", numberList(track, sectors, SectorState::BadChecksum)) + ", " +
                field("missingSectors", numberList(track, sectors, SectorState::Missing)) + ", " +
                field("sectors", jsonString(letters)) + ", " + field("obtained", jsonString(obtained)) + " }" +
                (t + 1 < map.trackCount() ? ",\n" : "\n");
    }
    return json + "  ]\n}\n";
}

bool writeReport(const std::wstring& fileName, const SectorMap& map, const ReportFacts& facts, std::string* reason,
                 const std::string& fileSystem) {
    const std::string json = reportJson(map, facts, fileSystem);
    std::string why;
    if (writeOutputFile(fileName, reinterpret_cast<const uint8_t*>(json.data()), json.size(), why)) return true;
    if (reason) *reason = why;
    return false;
}

bool readReportMap(const std::wstring& fileName, SectorMap& map, std::string* imageSha256) {
    std::string text;
    JsonValue report;
    if (!readWholeFile(fileName, text) || !parseJson(text, report) || report.kind != JsonValue::Kind::Object)
        return false;
    const JsonValue* density = report.find("density");
    const JsonValue* tracks = report.find("tracks");
    int cylinders = 0;
    if (!density || density->kind != JsonValue::Kind::String || (density->text != "DD" && density->text != "HD") ||
        !integerOf(report.find("cylinders"), 1, HighestCylinder + 1, cylinders) || !tracks ||
        tracks->kind != JsonValue::Kind::Array)
        return false;
    if (imageSha256) {
        const JsonValue* sha = report.find("imageSha256");
        *imageSha256 = sha && sha->kind == JsonValue::Kind::String ? sha->text : std::string();
    }
    map = SectorMap(density->text == "HD", cylinders);
    for (const JsonValue& entry : tracks->items) {
        int t = 0;
        const JsonValue* letters = entry.find("sectors");
        if (!integerOf(entry.find("track"), 0, map.trackCount() - 1, t) || !letters ||
            letters->kind != JsonValue::Kind::String || int(letters->text.size()) != map.sectorsPerTrack())
            return false;
        TrackRecord& record = map.track(t);
        for (int n = 0; n < map.sectorsPerTrack(); ++n)
            if (!stateOfLetter(letters->text[size_t(n)], record.sectors[size_t(n)])) return false;
        const JsonValue* read = entry.find("read");
        record.done = read && read->kind == JsonValue::Kind::Boolean && read->boolean;
    }
    return true;
}

}  // namespace Tarvelin
