/*
 * Builds the texts of the diagnostics dialog and turns the user's answer into a bool, keeping no
 * state.
 */
#include "gui/logic/DiagnosticsLog.h"

#include "base/WideText.h"

namespace Tarvelin {

std::wstring diagnosticsLogLine(bool isError, const std::string& text) {
    return (isError ? L"DIAGNOSTICS FAILED: " : L"") + fromUtf8(text) + L"\r\n";
}

std::wstring diagnosticsCaption(const std::wstring& port) {
    const std::wstring start = L"Running Diagnostics on ";
    if (start.size() + port.size() <= DiagnosticsCaptionLimit) return start + port;
    const std::wstring cut = L"...";
    // The opening text has 23 characters, so a port of 176 fits whole (23 + 176 = 199), while one
    // of 177 is cut to 173 plus the three dots.
    return start + port.substr(0, DiagnosticsCaptionLimit - start.size() - cut.size()) + cut;
}

MessageBoxText diagnosticsQuestion(bool isQuestion, const std::string& text) {
    if (isQuestion) return {fromUtf8(text), L"Diagnostics Question", MessageIcon::Question, MessageButtons::YesNo};
    return {fromUtf8(text), L"Diagnostics Prompt", MessageIcon::Information, MessageButtons::OkCancel};
}

bool diagnosticsAnswer(MessageAnswer answer) { return answer == MessageAnswer::Yes || answer == MessageAnswer::Ok; }

}  // namespace Tarvelin
