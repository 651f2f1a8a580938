/*
 * Looks after what a disk read yields besides its image: a sector record, an optional merge with
 * an earlier read, the map, the list of files, the saved files and the report. The constructor
 * makes an empty record, and prepare replaces it with one based on the earlier read when a merge
 * is asked for, so it belongs before the first track. The later steps all draw on that record's
 * map. showFiles must come before finish if the report is to hold the file system, because it
 * leaves that text in fileSystem_.
 */
#include "console/ReadExtras.h"

#include <array>
#include <cstdio>

#include "base/Sha256.h"
#include "base/WideText.h"
#include "console/ConsoleExtract.h"
#include "imagefile/ImageFile.h"
#include "report/MapPicture.h"
#include "report/ReadReport.h"
#include "report/SectorMapText.h"

namespace Tarvelin {
namespace {

// Counted in wide characters before the conversion to UTF-8, so a name with accents can take more
// than 48 bytes.
constexpr size_t LongestTitleName = 48;

struct ResultWord {
    ReadDiskResult result;
    const char* word;
};
// These words go into the report as the result of the read. A result without an entry here is
// reported as "unknown".
constexpr std::array<ResultWord, 7> ResultWords = {{
    {ReadDiskResult::Success, "success"},
    {ReadDiskResult::Aborted, "aborted"},
    {ReadDiskResult::FileCreateError, "file create error"},
    {ReadDiskResult::FileWriteError, "file write error"},
    {ReadDiskResult::PartialSuccess, "partial success"},
    {ReadDiskResult::CommunicationError, "communication error"},
    {ReadDiskResult::FirmwareTooOld, "firmware too old"},
}};

std::string wordFor(ReadDiskResult result) {
    for (const ResultWord& w : ResultWords)
        if (w.result == result) return w.word;
    return "unknown";
}

// One finished track is enough. The map, the file list and the saving of files all depend on this,
// so a read that ended before its first track shows and saves nothing.
bool anyTrackDone(const SectorMap& map) {
    for (int t = 0; t < map.trackCount(); ++t)
        if (map.track(t).done) return true;
    return false;
}

}  // namespace

std::string pictureTitle(const std::wstring& fileName, bool hd) {
    // Both kinds of slash count on every platform. For "/tmp/a/disk.adf" the last one is at 6, so
    // the name starts at 7 and a DD title reads "Sector map DD - disk.adf".
    const size_t slash = fileName.find_last_of(L"/\\");
    const std::wstring base = slash == std::wstring::npos ? fileName : fileName.substr(slash + 1);
    // UTF-8 for the picture's font; a control character would only move the text.
    std::wstring name = base.substr(0, LongestTitleName);
    for (wchar_t& c : name) c = c < 0x20 || c == 0x7F ? L'?' : c;
    return std::string("Sector map ") + (hd ? "HD" : "DD") + " - " + toUtf8(name);
}

std::wstring reportNameFor(const std::wstring& imageName) {
    const size_t dot = imageName.rfind(L'.');
    const size_t slash = imageName.find_last_of(L"/\\");
    // A dot counts only after the last slash. "disk.adf" gives "disk.json", while in "a.b/disk"
    // the dot at 1 lies before the slash at 3, so the name stays whole and becomes
    // "a.b/disk.json".
    const bool hasDot = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash);
    return (hasDot ? imageName.substr(0, dot) : imageName) + L".json";
}

// The report is read first, because its map tells how large the image has to be. On false, problem
// holds a sentence without a line end, which the callers add, and earlier may be partly filled and
// must not be used.
bool loadEarlierRead(const ConsoleOptions& options, EarlierRead& earlier, std::string& problem) {
    const std::wstring reportName = options.mergeReport.empty() ? reportNameFor(options.mergeFile) : options.mergeReport;
    std::string reportSha;
    if (!readReportMap(reportName, earlier.map, &reportSha)) {
        problem = "The report of the image to merge with cannot be read: " + toUtf8(reportName);
        return false;
    }
    // The size follows from the report alone: 160 tracks of 5632 bytes, for example, ask for
    // exactly 901120 bytes. The cast makes the multiplication run in size_t.
    const size_t expected = size_t(earlier.map.trackCount()) * geometryFor(earlier.map.hd()).adfTrackBytes;
    const ImageFileProblem unreadable = readImageFile(options.mergeFile, earlier.image);
    // Kept apart from the other problems because here the text can name the reason; the message
    // below covers both a read error and a wrong size.
    if (isCompressionProblem(unreadable)) {
        problem = "The image to merge with, " + toUtf8(options.mergeFile) + ", " + imageFileProblemText(unreadable) + ".";
        return false;
    }
    if (unreadable != ImageFileProblem::None || earlier.image.size() != expected) {
        problem = "The image to merge with cannot be read, or is not the size its report says: " +
                  toUtf8(options.mergeFile);
        return false;
    }
    // A report is only believed of the image it was written for: another file, or the same name
    // written again since, would pass its zero-filled sectors off as good ones.
    if (reportSha.empty() || sha256Hex(earlier.image.data(), earlier.image.size()) != reportSha) {
        problem = "The report " + toUtf8(reportName) + " is not of the image " + toUtf8(options.mergeFile) +
                  (reportSha.empty() ? ": it gives no SHA-256 of its image." : ": the image's SHA-256 differs.");
        return false;
    }
    return true;
}

ReadExtras::ReadExtras(const ConsoleOptions& options, bool hd, int cylinders)
    : options_(options), hd_(hd), cylinders_(cylinders) {
    // Made at once, so that the map can be used without a merge, when prepare returns early.
    record_.emplace(hd, cylinders);
    record_->setMissingFill(fill());
}

std::optional<ExitCode> ReadExtras::prepare(ConsoleIO& io) {
    if (options_.mergeFile.empty()) return std::nullopt;
    std::string problem;
    // Loaded into the member this time, since the record made below is given its address.
    if (!loadEarlierRead(options_, earlier_, problem)) {
        io.error(problem + "\n");
        return ExitCode::NoJob;
    }
    // Tracks can be matched only between disks of the same density and number of cylinders, so any
    // difference ends the read before the record is replaced.
    if (earlier_.map.hd() != hd_ || earlier_.map.cylinders() != cylinders_) {
        io.error(std::string("The image to merge with is not of this disk: its report says ") +
                 (earlier_.map.hd() ? "HD" : "DD") + ", " + std::to_string(earlier_.map.cylinders()) + " cylinders.\n");
        return ExitCode::NoJob;
    }
    // This throws away the constructor's record with anything in it. The fill belongs to the
    // record, so it has to be set again on the new one.
    record_.emplace(hd_, cylinders_, &earlier_);
    record_->setMissingFill(fill());
    return std::nullopt;
}

void ReadExtras::showMap(ConsoleIO& io) const {
    if (anyTrackDone(record_->map())) io.print("\n\n" + sectorMapText(record_->map()));
}

void ReadExtras::showFiles(const std::wstring& imageName, ConsoleIO& io) {
    if (imageName.empty() || !anyTrackDone(record_->map())) return;
    VolumeLook look;
    std::string why;
    const bool looked = lookAtImage(imageName, &record_->map(), look, why);
    // Kept even when --info was not given, because finish passes it to the report. If the look
    // fails, fileSystem_ stays as it was and the reason is only printed, without effect on the
    // exit code.
    if (looked) fileSystem_ = volumeInfoJson(look);
    if (options_.info) io.print("\n" + (looked ? volumeInfoText(look) : why + "\n"));
}

std::optional<ExitCode> ReadExtras::saveFiles(const std::wstring& imageName, ConsoleIO& io) const {
    // A batch saves each disk's files itself, once its image has its name.
    if (options_.extractFolder.empty() || imageName.empty() || !anyTrackDone(record_->map())) return std::nullopt;
    return saveImageFiles(imageName, &record_->map(), options_.extractFolder, options_, io);
}

ExitCode ReadExtras::finish(ReadDiskResult result, ExitCode code, const std::wstring& fileName,
                            const std::wstring& imageName, ConsoleIO& io, const ReadOutputs& outputs) {
    const SectorMap& map = record_->map();
    // Settled before anything is written: an extra that cannot be written turns only a good code
    // into Failed, and any other code is kept.
    const bool worked = code == ExitCode::Success || code == ExitCode::AcceptedErrors;
    std::string reason;
    // The picture comes before the report so that its failure is already in the code the report
    // records: a successful read whose picture fails is reported as "success" with exit code 1.
    if (!outputs.map.empty() && !writeMapPicture(outputs.map, map, pictureTitle(outputs.image, hd_), &reason)) {
        io.error("\nThe sector map picture cannot be written: " + toUtf8(outputs.map));
        io.error("\n" + toUtf8(outputs.map) + ": " + reason);
        if (worked) code = ExitCode::Failed;
    }
    if (!outputs.report.empty()) {
        // Without an image name the facts give fileName instead and leave the SHA-256 empty, as
        // there is no image to hash.
        ReportFacts facts{"read", toUtf8(imageName.empty() ? fileName : imageName), "disk", wordFor(result), int(code),
                          options_.mergeFile.empty() ? std::string() : toUtf8(options_.mergeFile),
                          imageName.empty() ? std::string() : imageSha256Hex(imageName)};
        if (!writeReport(outputs.report, map, facts, &reason, fileSystem_)) {
            io.error("\nThe report cannot be written: " + toUtf8(outputs.report));
            io.error("\n" + toUtf8(outputs.report) + ": " + reason);
            if (worked) code = ExitCode::Failed;
        }
    }
    return code;
}

}  // namespace Tarvelin
