#pragma once
// The diagnostics dialog without its window: the lines of its log, its caption, and the
// message boxes of the diagnostic's questions and prompts.
#include <string>

#include "gui/logic/MessageBoxText.h"

namespace Tarvelin {

// "DIAGNOSTICS FAILED: " before an error line, "\r\n" after every line. The diagnostic's text
// is UTF-8 (the port name in it included), as the core writes it.
std::wstring diagnosticsLogLine(bool isError, const std::string& text);

// "Running Diagnostics on " and the port, when that fits 199 characters; a longer port name
// is cut, with "..." in place of its end.
std::wstring diagnosticsCaption(const std::wstring& port);
inline constexpr size_t DiagnosticsCaptionLimit = 199;

// A question (Yes/No, question icon, "Diagnostics Question") or a prompt (OK/Cancel,
// information icon, "Diagnostics Prompt").
MessageBoxText diagnosticsQuestion(bool isQuestion, const std::string& text);
// Yes to a question and OK to a prompt go back as true.
bool diagnosticsAnswer(MessageAnswer answer);

}  // namespace Tarvelin
