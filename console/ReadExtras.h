#pragma once
// What a console read into an ADF file does beside the file: the sector map in the console,
// and when the options ask, the earlier read to merge with, the retry limit, the map's picture
// and the report.
#include <optional>
#include <string>

#include "console/ConsoleIO.h"
#include "console/ConsoleOptions.h"
#include "console/ExitCode.h"
#include "report/VolumeInfo.h"
#include "imaging/AdfReadRecord.h"
#include "imaging/DiskImager.h"

namespace Tarvelin {

// Loads the earlier read named by --merge: its report, and its image, which must be the very
// file the report describes (the SHA-256 in the report). False, with the line to show, when it
// cannot be used.
bool loadEarlierRead(const ConsoleOptions& options, EarlierRead& earlier, std::string& problem);

// The files a read writes: its image, and the report and map picture when asked.
struct ReadOutputs {
    std::wstring image, report, map;
};

class ReadExtras {
public:
    ReadExtras(const ConsoleOptions& options, bool hd, int cylinders);

    // Loads the earlier read named by --merge and checks it is of this disk's density and size;
    // the exit code to end with, having said why, when it cannot be used.
    std::optional<ExitCode> prepare(ConsoleIO& io);
    int retryLimit(int documented) const { return options_.retries >= 0 ? options_.retries : documented; }
    AdfReadRecord* record() { return &*record_; }

    // Before the final line, which stays the last line of the job: the sector map, when any
    // track was read.
    void showMap(ConsoleIO& io) const;
    // Then, with --info, the files of the image the read wrote (imageName, below) and which of
    // them the damage hit.
    void showFiles(const std::wstring& imageName, ConsoleIO& io);
    // Then, with --extract DIR, the image's files saved into DIR; the exit code of that, when
    // it was asked and there is an image.
    std::optional<ExitCode> saveFiles(const std::wstring& imageName, ConsoleIO& io) const;
    // After the final line: the picture and the report when asked, under the names outputs
    // gives. fileName is the name given, imageName the file that holds this read (another one
    // when an interrupted read kept the old file), empty when it wrote none. The exit code
    // stays unless one of them could not be written.
    ExitCode finish(ReadDiskResult result, ExitCode code, const std::wstring& fileName, const std::wstring& imageName,
                    ConsoleIO& io, const ReadOutputs& outputs);

private:
    MissingFill fill() const { return options_.badSectorFiller ? MissingFill::BadSectorFiller : MissingFill::Zeros; }

    const ConsoleOptions& options_;
    const bool hd_;
    const int cylinders_;
    EarlierRead earlier_;
    std::optional<AdfReadRecord> record_;
    JsonObject fileSystem_;  // for the report, once the image was looked at
};

// The title of a map picture: the image's own name, in the letters the picture has.
std::string pictureTitle(const std::wstring& fileName, bool hd);
// The name of an image's report when none is given: its extension replaced by .json.
std::wstring reportNameFor(const std::wstring& imageName);

}  // namespace Tarvelin
