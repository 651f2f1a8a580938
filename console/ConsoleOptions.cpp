// What --quiet holds back: the jobs name each text's kind, so progress lines, mode banners,
// advice and questions the options answered are left out, and final lines, errors and the
// sector map pass.
#include "console/ConsoleOptions.h"

namespace Tarvelin {

bool ConsoleOptions::any() const {
    return retries >= 0 || onError != ErrorAnswer::Ask || quiet || !mapFile.empty() || !reportFile.empty() ||
           !mergeFile.empty() || !mergeReport.empty() || density != DensityChoice::FromImage || info ||
           badSectorFiller || !batchFolder.empty() || batchScp || batchAdf || batchAdz || !summaryFile.empty() ||
           fluxFallback || clean || extract || undelete;
}

void OptionsConsole::show(TextKind kind, const std::string& text) {
    const bool held = kind == TextKind::Progress || kind == TextKind::Note || kind == TextKind::Warning;
    if (options_.quiet && held) return;
    inner_.show(kind, text);
}

WriteResponse scriptedResponse(ErrorAnswer answer) {
    switch (answer) {
        case ErrorAnswer::Retry: return WriteResponse::Retry;
        case ErrorAnswer::Ignore: return WriteResponse::Skip;
        case ErrorAnswer::Abort: return WriteResponse::Abort;
        case ErrorAnswer::Ask: break;
    }
    return WriteResponse::Continue;
}

}  // namespace Tarvelin
