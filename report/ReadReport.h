#pragma once
// The report of a read or a conversion, as JSON: the job's result, the totals, and per track
// its retries, its good, bad and missing sectors and one letter per sector:
//
//   { "program": "Morvane V2.8.5", "job": "read", "image": "disk.adf",
//     "imageSha256": "9f86d0...", "source": "/dev/ttyUSB0",
//     "density": "DD", "cylinders": 80, "sectorsPerTrack": 11,
//     "result": "File created with partial success.", "exitCode": 3,
//     "totals": { "good": 1759, "bad": 1, "missing": 0, "notRead": 0 },
//     "tracks": [ { "track": 10, "cylinder": 5, "side": "lower", "read": true, "retries": 21,
//                   "good": 10, "bad": 1, "missing": 0, "badSectors": [5], "missingSectors": [],
//                   "sectors": "GGGGGBGGGGG", "obtained": "CCCCCR-CCCC" }, ... ] }
//
// Letters: G good, B bad checksum, M missing (zero-filled), - not read. A later read merges
// with the image through its report: the letters say which sectors it may keep, and only while
// the image's SHA-256 is the one the report gives, so a report is never believed of another file.
// How each good sector was had: C at once (first read, first decoding), R after retries (other
// reads, revolutions or clocks), V by a bitwise vote over bad copies, D from good copies that
// disagree (the one most revolutions hold), F from flux after the reads failed; - not good. A
// sector whose good copies disagree evenly is bad, and D as well.
#include <string>

#include "codec/SectorMap.h"
#include "report/JsonText.h"

namespace Tarvelin {

struct ReportFacts {
    std::string job;     // "read" or "convert"
    std::string image;   // the file written
    std::string source;  // the port or the file converted
    std::string result;  // the final line, without padding
    int exitCode = 0;
    std::string mergedWith;  // the earlier image of a merge, else empty
    std::string imageSha256;  // of the file written, lower-case hex; empty when none was written
};

// fileSystem: the image's files and what the damage hit, as a JSON object, or null.
std::string reportJson(const SectorMap& map, const ReportFacts& facts, const JsonObject& fileSystem = {});
// False with the system's reason when the file cannot be written.
bool writeReport(const std::wstring& fileName, const SectorMap& map, const ReportFacts& facts,
                 std::string* reason = nullptr, const JsonObject& fileSystem = {});

// The map a report describes, and the SHA-256 it gives for its image (empty when it has none);
// false when the file cannot be read or is no such report.
bool readReportMap(const std::wstring& fileName, SectorMap& map, std::string* imageSha256 = nullptr);

}  // namespace Tarvelin
