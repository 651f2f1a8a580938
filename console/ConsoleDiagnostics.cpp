/*
 * Runs the diagnostic sequence on the imager's own link, with messages and questions going through
 * one ConsoleIO, and turns its verdict into an exit code.
 */
#include "console/ConsoleDiagnostics.h"

#include "console/DiagnosticCallbacks.h"
#include "diagnostics/DiagnosticSequence.h"

namespace Tarvelin {

ExitCode runDiagnosticsOnConsole(DiskImager& imager, const std::wstring& portName, ConsoleIO& io) {
    const bool passed =
        runDiagnostics(imager.link(), portName, consoleMessageCallback(io), consoleQuestionCallback(io));
    return passed ? ExitCode::Success : ExitCode::Failed;
}

}  // namespace Tarvelin
