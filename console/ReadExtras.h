#pragma once
// What a console read into an ADF file does beside the file: the sector map in the console,
// and when the options ask, the earlier read to merge with, the retry limit, the map's picture
// and the report.
#include <optional>
#include <string>

#include "console/ConsoleIO.h"
#include "console/ConsoleOptions.h"
#include "console/ExitCode.h"
#include "console/VolumeInfo.h"
#include "imaging/AdfReadRecord.h"
#include "imaging/DiskImager.h"

namespace Tarvelin {

class ReadExtras {
public:
    ReadExtras(const ConsoleOptions& options, bool hd, int cylinders);

    // Loads the earlier read named by --merge; false, having said why, when it cannot be used.
    bool prepare(ConsoleIO& io);
    int retryLimit(int documented) const { return options_.retries >= 0 ? options_.retries : documented; }
    AdfReadRecord* record() { return &*record_; }

    // Before the final line, which stays the last line of the job: the sector map, when any
    // track was read.
    void showMap(ConsoleIO& io) const;
    // Then, with --info, the image's files and which of them the damage hit.
    void showFiles(const std::wstring& fileName, ConsoleIO& io);
    // After the final line: the picture and the report when asked. The exit code stays unless
    // one of them could not be written.
    ExitCode finish(ReadDiskResult result, ExitCode code, const std::wstring& fileName, ConsoleIO& io);

private:
    MissingFill fill() const { return options_.badSectorFiller ? MissingFill::BadSectorFiller : MissingFill::Zeros; }

    const ConsoleOptions& options_;
    const bool hd_;
    const int cylinders_;
    EarlierRead earlier_;
    std::optional<AdfReadRecord> record_;
    std::string fileSystem_;  // for the report, once the image was looked at
};

// The title of a map picture: the image's own name, in the letters the picture has.
std::string pictureTitle(const std::wstring& fileName, bool hd);
// The name of an image's report when none is given: its extension replaced by .json.
std::wstring reportNameFor(const std::wstring& imageName);

}  // namespace Tarvelin
