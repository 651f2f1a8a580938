#pragma once
// The single entry point through which both front ends run a whole-disk job. Each job is
// one blocking call that reports progress and asks about errors through a callback.
#include <functional>
#include <string>

#include "board/ArduinoLink.h"
#include "board/DiskSurface.h"

namespace Tarvelin {

enum class CallbackOperation : int {
    PreparingInterface = 0,
    ReadingCylinder = 1,
    WritingCylinder = 2,
    VerifyingCylinder = 3,
    RereadingCylinder = 4,
    RewritingCylinder = 5,
    ReverifyingCylinder = 6,
    ReadingFile = 7,
};

// The words the dialog program shows for each operation.
const char* callbackOperationText(CallbackOperation operation);

enum class WriteResponse : int { Continue = 0, Abort = 1, Skip = 2, Retry = 3 };

enum class ReadDiskResult : int {
    Success = 0,
    Aborted = 1,
    FileCreateError = 2,
    FileWriteError = 3,
    PartialSuccess = 4,
    CommunicationError = 6,
    FirmwareTooOld = 7,
};

enum class WriteDiskResult : int {
    Success = 0,
    Aborted = 1,
    FileOpenError = 2,
    FileReadError = 3,
    VerifyErrors = 4,
    WriteProtected = 5,
    CommunicationError = 6,
    FirmwareTooOld = 7,
    DensityMismatch = 8,
    ExtendedADF = 9,
    BadSCPFile = 10,
    CapsLibraryMissing = 11,
    // The file is empty or ends inside a track: the whole tracks were written, the rest was not.
    IncompleteFile = 12,
};

using ReadCallback = std::function<WriteResponse(int cylinder, DiskSurface side, int retry, int sectorsFound,
                                                 int badSectors, int totalSectors, CallbackOperation operation)>;
using WriteCallback =
    std::function<WriteResponse(int cylinder, DiskSurface side, bool verifyError, CallbackOperation operation)>;
using MessageCallback = std::function<void(bool isError, const std::string& text)>;
using QuestionCallback = std::function<bool(bool isQuestion, const std::string& text)>;

class DiskImager {
public:
    ArduinoLink& link() { return link_; }

    // Opens the link with CTS flow control, motor on, rewind, upper side.
    bool openAndPrepareDrive(const std::wstring& portName);
    // 0 when the density was found, 6 when the link is not open, 1 on any other failure.
    int detectDiskDensity(bool& isHD);

    ReadDiskResult diskToADF(const std::wstring& fileName, bool hd, int cylinders, const ReadCallback& callback);
    WriteDiskResult adfToDisk(const std::wstring& fileName, bool hd, bool verify, bool usePrecomp, bool eraseFirst,
                              bool indexAlign, const WriteCallback& callback);

private:
    ArduinoLink link_;
};

}  // namespace Tarvelin
