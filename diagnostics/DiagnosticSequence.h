#pragma once
// The guided hardware test of the whole chain: USB-serial adapter, board, cable, drive and disk.
// One fixed sequence of steps; each passes or ends the sequence with lines that name the pins or
// parts to check. The user takes part (swapping disks, watching the drive) through the two
// callbacks, which are all the sequence says or asks.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "board/ArduinoLink.h"
#include "diagnostics/VersionLookup.h"
#include "imaging/DiskImager.h"

namespace Tarvelin {

// What the sequence takes from its surroundings, so that it can be tried without a network and
// without sitting through its 30-second waits.
struct DiagnosticEnvironment {
    std::function<std::chrono::nanoseconds()> now;                 // a monotonic clock
    std::function<void(std::chrono::milliseconds)> wait;           // a pause
    std::function<std::optional<VersionTriple>()> latestFirmware;  // the published version, if any
    std::string testText;     // written to the disk and looked for: 23 characters
    std::string supportChat;  // the invitation address in the closing lines
    // The user's stop of the whole sequence; empty when there is none. The sequence then ends
    // as soon as it can, saying nothing more.
    std::function<bool()> stopRequested;
};

// steady_clock, sleep_for, the lookup of the build's firmware-version host, the build's test
// text and support chat address.
DiagnosticEnvironment diagnosticEnvironmentOfThisBuild();

// Opens portName on link itself (first without, then with CTS flow control) and leaves it open;
// the caller closes it. True only when every step, the write test included, passed. With an
// empty callback nothing is opened and the answer is false.
bool runDiagnostics(ArduinoLink& link, const std::wstring& portName, const MessageCallback& message,
                    const QuestionCallback& question,
                    const DiagnosticEnvironment& environment = diagnosticEnvironmentOfThisBuild());

}  // namespace Tarvelin
