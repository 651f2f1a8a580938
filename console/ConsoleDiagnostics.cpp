#include "console/ConsoleDiagnostics.h"

#include "console/DiagnosticCallbacks.h"
#include "diagnostics/DiagnosticSequence.h"

namespace Tarvelin {

ExitCode runDiagnosticsOnConsole(DiskImager& imager, const std::wstring& portName, ConsoleIO& io) {
    DiagnosticEnvironment environment = diagnosticEnvironmentOfThisBuild();
    // Ctrl-C stops the sequence itself: taken as a "no", it would blame the board's pins.
    environment.stopRequested = [&io] { return io.stopRequested(); };
    const bool passed =
        runDiagnostics(imager.link(), portName, consoleMessageCallback(io), consoleQuestionCallback(io), environment);
    if (io.stopRequested()) {
        io.print("Diagnostic aborted.\n");
        return ExitCode::Failed;
    }
    return passed ? ExitCode::Success : ExitCode::Failed;
}

}  // namespace Tarvelin
