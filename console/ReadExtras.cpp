#include "console/ReadExtras.h"

#include <array>
#include <cstdio>

#include "base/FileSystem.h"
#include "base/WideText.h"
#include "console/MapPicture.h"
#include "console/ReadReport.h"
#include "console/SectorMapText.h"

namespace Tarvelin {
namespace {

constexpr size_t LongestTitleName = 48;

struct ResultWord {
    ReadDiskResult result;
    const char* word;
};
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

bool readWholeImage(const std::wstring& fileName, size_t expected, std::vector<uint8_t>& image) {
    FileHandle file = openFile(fileName, FileAccess::ReadExisting);
    if (!file) return false;
    image.resize(expected + 1);  // one more, to see a file that is too long
    const size_t got = std::fread(image.data(), 1, image.size(), file.get());
    image.resize(got);
    return got == expected;
}

bool anyTrackDone(const SectorMap& map) {
    for (int t = 0; t < map.trackCount(); ++t)
        if (map.track(t).done) return true;
    return false;
}

}  // namespace

std::string pictureTitle(const std::wstring& fileName, bool hd) {
    const size_t slash = fileName.find_last_of(L"/\\");
    const std::wstring base = slash == std::wstring::npos ? fileName : fileName.substr(slash + 1);
    std::string name;
    for (wchar_t c : base.substr(0, LongestTitleName)) name += (c > 0x20 && c < 0x7F) ? char(c) : '?';
    return std::string("SECTOR MAP ") + (hd ? "HD" : "DD") + " - " + name;
}

std::wstring reportNameFor(const std::wstring& imageName) {
    const size_t dot = imageName.rfind(L'.');
    const size_t slash = imageName.find_last_of(L"/\\");
    const bool hasDot = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash);
    return (hasDot ? imageName.substr(0, dot) : imageName) + L".json";
}

ReadExtras::ReadExtras(const ConsoleOptions& options, bool hd, int cylinders)
    : options_(options), hd_(hd), cylinders_(cylinders) {
    record_.emplace(hd, cylinders);
    record_->setMissingFill(fill());
}

bool ReadExtras::prepare(ConsoleIO& io) {
    if (options_.mergeFile.empty()) return true;
    const std::wstring reportName = options_.mergeReport.empty() ? reportNameFor(options_.mergeFile) : options_.mergeReport;
    if (!readReportMap(reportName, earlier_.map)) {
        io.print("The report of the image to merge with cannot be read: " + toUtf8(reportName) + "\n");
        return false;
    }
    if (earlier_.map.hd() != hd_ || earlier_.map.cylinders() != cylinders_) {
        io.print(std::string("The image to merge with is not of this disk: its report says ") +
                 (earlier_.map.hd() ? "HD" : "DD") + ", " + std::to_string(earlier_.map.cylinders()) + " cylinders.\n");
        return false;
    }
    const size_t expected = size_t(earlier_.map.trackCount()) * geometryFor(hd_).adfTrackBytes;
    if (!readWholeImage(options_.mergeFile, expected, earlier_.image)) {
        io.print("The image to merge with cannot be read, or is not the size its report says: " +
                 toUtf8(options_.mergeFile) + "\n");
        return false;
    }
    record_.emplace(hd_, cylinders_, &earlier_);
    record_->setMissingFill(fill());
    return true;
}

void ReadExtras::showMap(ConsoleIO& io) const {
    if (anyTrackDone(record_->map())) io.print("\n\n" + sectorMapText(record_->map()));
}

void ReadExtras::showFiles(const std::wstring& fileName, ConsoleIO& io) {
    if (!anyTrackDone(record_->map())) return;
    VolumeLook look;
    std::string why;
    const bool looked = lookAtImage(fileName, &record_->map(), look, why);
    if (looked) fileSystem_ = volumeInfoJson(look);
    if (options_.info) io.print("\n" + (looked ? volumeInfoText(look) : why + "\n"));
}

ExitCode ReadExtras::finish(ReadDiskResult result, ExitCode code, const std::wstring& fileName, ConsoleIO& io) {
    const SectorMap& map = record_->map();
    const bool worked = code == ExitCode::Success || code == ExitCode::AcceptedErrors;
    if (!options_.mapFile.empty() && !writeMapPicture(options_.mapFile, map, pictureTitle(fileName, hd_))) {
        io.print("\nThe sector map picture cannot be written: " + toUtf8(options_.mapFile));
        if (worked) code = ExitCode::Failed;
    }
    if (!options_.reportFile.empty()) {
        ReportFacts facts{"read", toUtf8(fileName), "disk", wordFor(result), int(code),
                          options_.mergeFile.empty() ? std::string() : toUtf8(options_.mergeFile), fileSystem_};
        if (!writeReport(options_.reportFile, map, facts)) {
            io.print("\nThe report cannot be written: " + toUtf8(options_.reportFile));
            if (worked) code = ExitCode::Failed;
        }
    }
    return code;
}

}  // namespace Tarvelin
