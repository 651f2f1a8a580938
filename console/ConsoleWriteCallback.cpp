// The write callback of the console: one progress line per track, and a key press when a
// track will not verify.
#include "console/ConsoleWriteCallback.h"

#include <array>
#include <cctype>

namespace Tarvelin {
namespace {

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

WriteCallback consoleWriteCallback(ConsoleIO& io, WriteCallbackVariant variant) {
    const CallbackTexts& texts = VariantTexts[static_cast<size_t>(variant)];
    return [&io, &texts](int cylinder, DiskSurface side, bool verifyError, CallbackOperation) {
        if (io.stopRequested()) return WriteResponse::Abort;
        if (!verifyError) {
            io.print(format(texts.progress, cylinder, sideName(side)));
            return WriteResponse::Continue;
        }
        for (;;) {
            io.print(format(texts.question, cylinder, sideName(side)));
            const int key = io.readKey();
            // With no more input nobody can answer; stop rather than ask for ever.
            if (key < 0) return WriteResponse::Abort;
            switch (std::toupper(key)) {
                case 'R': return WriteResponse::Retry;
                case 'S':
                    io.print(format(texts.progress, cylinder, sideName(side)));
                    return WriteResponse::Skip;
                case 'A': return WriteResponse::Abort;
                default: break;
            }
        }
    };
}

}  // namespace Tarvelin
