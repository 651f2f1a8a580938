#pragma once
// The console's side of the hardware diagnostic: its messages as lines of text and its
// questions answered with one key press.
#include "console/ConsoleIO.h"
#include "imaging/DiskImager.h"

namespace Tarvelin {

// Prints "DIAGNOSTICS FAILED: <text>\n" for an error, "<text>\n" otherwise.
MessageCallback consoleMessageCallback(ConsoleIO& io);
// Prints "<text> [Y/N]: " for a question, "<text> [Enter/ESC]: " for a prompt, and reads keys
// until Y, N, Enter or escape (any case; others are ignored silently), then echoes it.
// Y and Enter answer true, N and escape false, whichever form was asked.
QuestionCallback consoleQuestionCallback(ConsoleIO& io);

}  // namespace Tarvelin
