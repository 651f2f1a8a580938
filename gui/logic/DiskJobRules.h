#pragma once
// The rules of the dialog program's disk jobs that need no board: which firmware gets which
// treatment, how the density is chosen, what the status line says, and what the user is told
// at the end of a job for each result of the disk image engine.
#include <optional>
#include <string>
#include <vector>

#include "base/ReadTarget.h"
#include "board/FirmwareInfo.h"
#include "codec/SectorMap.h"
#include "gui/logic/CompletionKind.h"
#include "gui/logic/MessageBoxText.h"
#include "imagefile/CapsLibrary.h"
#include "imaging/DiskImager.h"

namespace Tarvelin {

// Disk type drop-down: 0 "Auto" (detect), 1 "DD", 2 "HD". Anything but 0 forces a density.
inline constexpr int DiskTypeAuto = 0;
inline constexpr int DiskTypeHD = 2;

// At least 1.9: a major number above 1, or 1 with a minor of 9 or more (0.x is older).
bool firmwareAtLeast19(const FirmwareInfo& firmware);
// 1.0 to 1.8: the firmware the upgrade note and the board settings dialog speak to.
bool firmwareIsEarly1x(const FirmwareInfo& firmware);

enum class DensityChoice { DoubleDensity, HighDensity, Detect };

// Reads and ADF writes: a forced type wins; "Auto" asks the board when its firmware can tell.
DensityChoice densityChoice(int diskType, bool atLeast19);

enum class WriteImage { Adf, Scp, Ipf };

struct WritePlan {
    std::optional<MessageBoxText> refusal;  // the job stops here with this box
    WriteImage image = WriteImage::Adf;
    DensityChoice density = DensityChoice::DoubleDensity;
};

// SCP and IPF images are double density only: a forced "HD" refuses them, "Auto" writes them
// as DD without asking the board.
WritePlan planWrite(int diskType, bool isSCP, bool isIPF, bool atLeast19);

std::wstring readStatusText(bool hd, bool scp, bool compressed = false);
std::wstring writeStatusText(WriteImage image, bool hd);

struct JobOutcome {
    enum class Kind { Nothing, Message, Completion };
    Kind kind = Kind::Nothing;
    MessageBoxText message;
    CompletionKind completion = CompletionKind::ReadComplete;
    std::wstring note;  // under the completion picture: what it alone does not say
};

// linkMessage: the link's lastResultText, taken before the link was closed.
JobOutcome readJobOutcome(ReadDiskResult result, bool scp, const std::string& linkMessage);

// A read the user aborted after some tracks: the partial picture, saying how many tracks the
// file holds and where it is (beside the old file of the name given, which is kept, or under
// that name when there was none).
JobOutcome abortedReadOutcome(const ReadCoverage& coverage, const ReadTarget::Placed& placed,
                              const std::wstring& fileName);

struct WriteJobFacts {
    bool isSCP = false;
    int diskType = DiskTypeAuto;
    bool hd = false;
    bool verify = false;         // the verify box as the job read it
    int lastResult = 0;          // the link's lastResult after it was closed
    std::string linkMessage;     // the link's lastResultText before it was closed
    std::vector<int> skipped;    // tracks (cylinder * 2 + head) whose verify question was answered Ignore
    std::vector<int> uncheckable;  // tracks of a flux image without AmigaDOS sectors, not verified
};

JobOutcome writeJobOutcome(WriteDiskResult result, const WriteJobFacts& facts);

// A read that ended early, the drive or the board failing between two tracks, keeps the
// tracks it read: after the partial picture the user is told why and how much the file holds.
// lastResult and linkMessage: the link's, taken before it was closed.
MessageBoxText readCutShortMessage(const ReadCoverage& coverage, LinkResult lastResult, const std::string& linkMessage);

// The boxes a job shows before or instead of the engine's work.
// An .adz image to write that is no sound gzip image, before the board is touched: fileName
// and what is wrong with it.
MessageBoxText unusableImageMessage(const std::wstring& fileName, const std::string& problem);
// noBoardAnswered: the port opened, but nothing answered on it.
MessageBoxText portOpenFailedMessage(const std::string& linkMessage, bool noBoardAnswered = false);
MessageBoxText firmwareUpgradeNote();
// lastResult: the link's after the failed question; a missing disk is named.
MessageBoxText densityUnknownMessage(LinkResult lastResult = LinkResult::Ok);
MessageBoxText noDiskMessage();
// The CAPS library could not be had for an IPF write: which files were looked for.
MessageBoxText capsLibraryMissingMessage(CapsLoadResult load);
// The questions' fixed texts, and the same with a line that names the track: its failing
// sectors when known (a track under way, done false), else how many sectors read good.
MessageBoxText readErrorQuestion();
MessageBoxText readErrorQuestion(int cylinder, DiskSurface side, const TrackRecord* sectors, int sectorsPerTrack,
                                 int sectorsFound);
MessageBoxText verifyErrorQuestion();
MessageBoxText verifyErrorQuestion(int cylinder, DiskSurface side);
// "cylinder 40, Upper side", the way the progress dialog names a track side.
std::wstring trackSideName(int cylinder, DiskSurface side);
// The answer to a read or verify error question as the engine takes it.
WriteResponse responseTo(MessageAnswer answer);

// What a job waits for while a box or the picture is up, said by the progress dialog behind it
// in the place of the operation, which would be out of date.
enum class JobWait { Answer, Message, Picture };
const wchar_t* waitingText(JobWait wait);

// Past this many retries of one track, a read asks the user what to do.
inline constexpr int ReadRetriesBeforeQuestion = 20;

}  // namespace Tarvelin
