#pragma once
// The rules of the dialog program's disk jobs that need no board: which firmware gets which
// treatment, how the density is chosen, what the status line says, and what the user is told
// at the end of a job for each result of the disk image engine.
#include <optional>
#include <string>

#include "board/FirmwareInfo.h"
#include "gui/logic/CompletionKind.h"
#include "gui/logic/MessageBoxText.h"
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
};

// linkMessage: the link's lastResultText, taken before the link was closed.
JobOutcome readJobOutcome(ReadDiskResult result, bool scp, const std::string& linkMessage);

struct WriteJobFacts {
    bool isSCP = false;
    int diskType = DiskTypeAuto;
    bool hd = false;
    bool verify = false;         // the verify box as the job read it
    int lastResult = 0;          // the link's lastResult after it was closed
    std::string linkMessage;     // the link's lastResultText before it was closed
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
MessageBoxText portOpenFailedMessage(const std::string& linkMessage);
MessageBoxText firmwareUpgradeNote();
MessageBoxText densityUnknownMessage();
MessageBoxText readErrorQuestion();
MessageBoxText verifyErrorQuestion();
// The answer to a read or verify error question as the engine takes it.
WriteResponse responseTo(MessageAnswer answer);

// Past this many retries of one track, a read asks the user what to do.
inline constexpr int ReadRetriesBeforeQuestion = 20;

}  // namespace Tarvelin
