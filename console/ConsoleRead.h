#pragma once
// The console's read callback: one progress line per track attempt, and the question about a
// track that keeps failing.
#include <string>

#include "console/ConsoleIO.h"
#include "console/ConsoleOptions.h"
#include "imaging/DiskImager.h"

namespace Tarvelin {

// The console asks the user once a track has had this many retries.
inline constexpr int ConsoleReadRetryLimit = 20;

// The line for a density question that failed. When the cause is a missing disk, the link's
// words for it follow, the line every job gives for a missing disk.
void printDensityFailure(DiskImager& imager, ConsoleIO& io);

// A final line of a read: padded so it covers the last progress line.
std::string finalReadLine(const char* text);

// retryLimit replaces the documented 20 when the command line asks for another; scripted, unless
// Ask, answers the question in the user's place (it is still shown, as a note).
ReadCallback consoleReadCallback(bool isADF, bool isHD, ConsoleIO& io, int retryLimit = ConsoleReadRetryLimit,
                                 ErrorAnswer scripted = ErrorAnswer::Ask);

}  // namespace Tarvelin
