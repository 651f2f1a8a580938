// The write callback of the console: one progress line per track, and a key press when a
// track will not verify.
#include "console/ConsoleWriteCallback.h"

#include <array>
#include <cctype>

namespace Tarvelin {
namespace {

// Builds the function the disk writer calls for each track and for each failed verification. A
// plain call prints progress and continues. A failed one counts how often this track has come up,
// then answers from the options if they settle it, or else from the keyboard. The count lives
// inside the callback, so each write needs a newly made one.
struct CallbackTexts {
    const char* progress;
    const char* question;
};

// One row per variant, in the order of WriteCallbackVariant.
constexpr std::array<CallbackTexts, 3> VariantTexts{{
    {"\nWriting Track %i, %s side     ",
     "\nDisk write verify error on track %i, %s side. [R]etry, [S]kip, [A]bort?                                   "},
    {"\nWriting Track %i, %s side     ",
     "\rDisk write verify error on track %i, %s side. [R]etry, [S]kip, [A]bort?                                   "},
    {"\rWriting Track %i, %s side     ",
     "\rDisk write verify error on track %i, %s side. [R]etry, [S]kip, [A]bort?                                   "},
}};

const char* sideName(DiskSurface side) { return side == DiskSurface::Upper ? "Upper" : "Lower"; }

}  // namespace

// io is held by reference and must outlive the callback; retries and onError are copied out of
// options.
WriteCallback consoleWriteCallback(ConsoleIO& io, WriteCallbackVariant variant, const ConsoleOptions& options) {
    const CallbackTexts& texts = VariantTexts[static_cast<size_t>(variant)];
    struct InARow {
        // No real track has cylinder -1, so the first failure always starts a new count.
        int cylinder = -1;
        DiskSurface side = DiskSurface::Upper;
        int questions = 0;
    };
    return [&io, &texts, retries = options.retries, onError = options.onError, row = InARow{}](
               int cylinder, DiskSurface side, bool verifyError, CallbackOperation) mutable {
        if (io.stopRequested()) return WriteResponse::Abort;
        if (!verifyError) {
            io.progress(format(texts.progress, cylinder, sideName(side)));
            return WriteResponse::Continue;
        }
        const std::string question = format(texts.question, cylinder, sideName(side));
        // Only failures touch the count, so progress calls in between do not reset it; a failure
        // on another track or side starts again at 1.
        row.questions = row.cylinder == cylinder && row.side == side ? row.questions + 1 : 1;
        row.cylinder = cylinder;
        row.side = side;
        // Each question stands for five attempts, the first of which is no retry. With --retries
        // 12 the first two questions give 4 and 9, so both retry; the third gives 14 and falls to
        // --on-error. The default of -1 never retries here.
        const bool moreRewrites = WriteAttemptsPerSeries * row.questions - 1 < retries;
        const WriteResponse scripted = moreRewrites ? WriteResponse::Retry : scriptedResponse(onError);
        // Continue means the options gave no answer, so the user is asked below.
        if (scripted != WriteResponse::Continue) {
            io.note(question);
            if (scripted == WriteResponse::Skip) io.progress(format(texts.progress, cylinder, sideName(side)));
            return scripted;
        }
        for (;;) {
            io.print(question);
            const int key = io.readKey();
            // With no more input nobody can answer; stop rather than ask for ever.
            if (key < 0) return WriteResponse::Abort;
            switch (std::toupper(key)) {
                case 'R': return WriteResponse::Retry;
                case 'S':
                    io.progress(format(texts.progress, cylinder, sideName(side)));
                    return WriteResponse::Skip;
                case 'A': return WriteResponse::Abort;
                default: break;
            }
        }
    };
}

}  // namespace Tarvelin
