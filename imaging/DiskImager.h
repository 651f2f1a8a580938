#pragma once
// The single entry point through which both front ends run a whole-disk job. Each job is
// one blocking call that reports progress and asks about errors through a callback.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/DiskSurface.h"
#include "board/ArduinoLink.h"
#include "imagefile/CapsLibrary.h"
#include "transfer/FluxCapture.h"  // RevolutionCallback, between the flux capture and the SCP writer

namespace Tarvelin {

class AdfReadRecord;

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
    // Larger than a DD image, yet not the size of an HD one (80 or 82 cylinders): what density
    // it holds cannot be told, and writing it as HD would put garbage on the disk.
    UnknownAdfSize = 13,
    // An .adz file that is not a sound gzip image (cut off, damaged, not compressed, or larger
    // unpacked than any ADF): nothing was written.
    BadCompressedImage = 14,
};

using ReadCallback = std::function<WriteResponse(int cylinder, DiskSurface side, int retry, int sectorsFound,
                                                 int badSectors, int totalSectors, CallbackOperation operation)>;
using WriteCallback =
    std::function<WriteResponse(int cylinder, DiskSurface side, bool verifyError, CallbackOperation operation)>;
// How much of the disk a read put into its file: a seek or side selection that fails part way
// ends the read early.
struct ReadCoverage {
    int tracksRead = 0;
    int tracksWanted = 0;
    bool complete() const { return tracksRead == tracksWanted; }
};

// The ADF write options, named at every call: adfToDisk(file, hd, Verify{true}, Precomp{true}, ...).
struct Verify {
    bool on;
};
struct Precomp {
    bool on;
};
struct EraseFirst {
    bool on;
};
struct IndexAlign {
    bool on;
};
struct FluxFallback {
    bool on;
};
// An SCP write that encodes every track whose sectors all decode afresh, instead of copying its flux.
struct CleanTracks {
    bool on;
};

// What the last flux write found beside its result.
struct FluxWriteReport {
    // The tracks (cylinder x 2 + head) of a verified write whose image holds no good AmigaDOS
    // sector to compare with.
    std::vector<int> notVerified;
    int imageSectors = 0;     // good sectors the image holds on the tracks verified
    int verifiedSectors = 0;  // of them, those read back with the image's data
    int cleanTracks = 0;      // tracks written freshly encoded
    std::string imageProblem;  // what is wrong with a file refused before the first erase
};

using MessageCallback = std::function<void(bool isError, const std::string& text)>;
using QuestionCallback = std::function<bool(bool isQuestion, const std::string& text)>;

class DiskImager {
public:
    ArduinoLink& link() { return link_; }

    // Opens the link with CTS flow control, motor on, rewind, upper side. connected, when given,
    // is called once the board has answered, before the motor goes on.
    bool openAndPrepareDrive(const std::wstring& portName, const std::function<void()>& connected = {});
    // 0 when the density was found, 6 when the link is not open, 1 on any other failure.
    int detectDiskDensity(bool& isHD);

    // coverage, when given, receives how many tracks reached the file; record, when given,
    // the state of every sector written, and it may bring sectors an earlier read got right.
    // With fallback on (and firmware with the flux stream), a track that still has bad or
    // missing sectors when the callback first answers Skip is captured as flux, five
    // revolutions, and decoded on the PC; the good sectors found there fill the track.
    ReadDiskResult diskToADF(const std::wstring& fileName, bool hd, int cylinders, const ReadCallback& callback,
                             ReadCoverage* coverage = nullptr, AdfReadRecord* record = nullptr,
                             FluxFallback fallback = FluxFallback{false});
    // Captures cylinders (80 or 82) as flux into an SCP file; three revolutions of every side,
    // whatever revolutions says. record, when given, receives the AmigaDOS sectors the flux of
    // each side decodes to, as the flux converter finds them, and a whole capture with a side
    // whose sectors do not all decode is PartialSuccess (imaging/FluxReadOutcome.h).
    ReadDiskResult diskToSCP(const std::wstring& fileName, bool hd, int cylinders, int revolutions,
                             const ReadCallback& callback, ReadCoverage* coverage = nullptr,
                             AdfReadRecord* record = nullptr);
    WriteDiskResult adfToDisk(const std::wstring& fileName, bool hd, Verify verify, Precomp precomp,
                              EraseFirst eraseFirst, IndexAlign indexAlign, const WriteCallback& callback);
    // Writes the second revolution of each track in the file's range (the first when it holds
    // one), fitted to the drive's speed; double density only.
    WriteDiskResult scpToDisk(const std::wstring& fileName, EraseFirst eraseFirst, const WriteCallback& callback);
    // Loads the CAPS image library at the first IPF job; it stays loaded while this object
    // lives (a library that cannot be loaded is tried again by the next job).
    WriteDiskResult ipfToDisk(const std::wstring& fileName, EraseFirst eraseFirst, const WriteCallback& callback);
    // The same with verify: each track is read back after its write and its AmigaDOS sectors
    // compared with those of the image's flux, retried and asked about as an ADF verify is.
    WriteDiskResult scpToDisk(const std::wstring& fileName, EraseFirst eraseFirst, Verify verify,
                              const WriteCallback& callback);
    WriteDiskResult ipfToDisk(const std::wstring& fileName, EraseFirst eraseFirst, Verify verify,
                              const WriteCallback& callback);
    // With clean on, a track whose sectors all decode in the image is written as freshly
    // encoded AmigaDOS MFM (the image's sector order and gap, the splice in the gap); the other
    // tracks as their flux.
    WriteDiskResult scpToDisk(const std::wstring& fileName, EraseFirst eraseFirst, Verify verify, CleanTracks clean,
                              const WriteCallback& callback);
    const FluxWriteReport& fluxWriteReport() const { return fluxReport_; }
    // The tracks (cylinder x 2 + head) of the last verified flux write whose image flux holds no
    // AmigaDOS sectors to compare with.
    const std::vector<int>& tracksNotVerified() const { return fluxReport_.notVerified; }

private:
    ArduinoLink link_;
    // Declared after the link: the library is released before the port closes.
    std::optional<CapsLibrary::Reference> caps_;
    FluxWriteReport fluxReport_;
};

}  // namespace Tarvelin
