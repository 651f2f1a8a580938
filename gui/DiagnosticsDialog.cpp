/*
 * A diagnostic run starts on a worker as soon as the dialog is initialised, and its output fills a
 * read-only log. The worker does not touch the controls itself: log lines and questions go through
 * windowThread_ to the window's thread. Closing is withheld during the run and offered again when
 * it ends, so the log stays open to be read.
 */
#include "gui/DiagnosticsDialog.h"

#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "gui/UserMessages.h"
#include "gui/logic/DiagnosticsLog.h"

namespace Tarvelin {

// windowThread_ is given a wake-up function that uses CallAfter to reach runPending from the
// window's event loop. worker_ is built from windowThread_, so the member order in the class
// matters.
CDiagnosticsDialog::CDiagnosticsDialog(wxWindow* parent, const std::wstring& port, UserMessages& messages,
                                       DiagnosticEnvironment environment)
    : wxDialog(parent, 142, L"Drive and Arduino Diagnostics", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMAXIMIZE_BOX),
      port_(port),
      messages_(messages),
      environment_(std::move(environment)),
      windowThread_([this] { CallAfter([this] { windowThread_.runPending(); }); }),
      worker_(windowThread_) {
    log_ = new wxTextCtrl(this, Log, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                          wxTE_MULTILINE | wxTE_READONLY | wxVSCROLL | wxBORDER_SUNKEN);
    // The log keeps a 7-unit margin and fills the rest, also when the dialog grows.
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // Horizontal and vertical dialog units differ in pixels, so the horizontal value serves all
    // four sides and keeps the margin even.
    sizer->Add(log_, wxSizerFlags(1).Expand().Border(wxALL, ConvertDialogToPixels(wxSize(7, 0)).x));
    SetSizer(sizer);
    SetClientSize(ConvertDialogToPixels(wxSize(435, 215)));

    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& event) {
        event.Skip();
        startDiagnostic();
    });
    Bind(wxEVT_CHAR_HOOK, &CDiagnosticsDialog::onCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, &CDiagnosticsDialog::onClose, this);
    CentreOnParent();
}

CDiagnosticsDialog::~CDiagnosticsDialog() = default;

void CDiagnosticsDialog::startDiagnostic() {
    // A repeated init event must not start a second run.
    if (worker_.started()) return;
    SetTitle(diagnosticsCaption(port_));
    offerClose(false);
    worker_.start(
        [this] {
            runDiagnostics(imager_.link(), port_, [this](bool isError, const std::string& text) { appendLogLine(isError, text); },
                           [this](bool isQuestion, const std::string& text) { return askUser(isQuestion, text); },
                           environment_);
            // Closing the port here frees the device while the user is still reading the log.
            imager_.link().closePort();
        },
        [this] { offerClose(true); });
}

void CDiagnosticsDialog::offerClose(bool offered) {
    closeOffered_ = offered;
    EnableCloseButton(offered);
}

void CDiagnosticsDialog::appendLogLine(bool isError, const std::string& text) {
    const std::wstring line = diagnosticsLogLine(isError, text);
    // line is a local captured by reference, so this relies on run returning only after the lambda
    // has finished.
    windowThread_.run([this, &line] {
        log_->SetInsertionPointEnd();
        log_->WriteText(line);
        log_->ShowPosition(log_->GetLastPosition());
    });
}

bool CDiagnosticsDialog::askUser(bool isQuestion, const std::string& text) {
    const MessageBoxText box = diagnosticsQuestion(isQuestion, text);
    const std::optional<MessageAnswer> answer =
        windowThread_.call<MessageAnswer>([this, &box] { return messages_.ask(this, box); });
    // No answer at all counts as false, the same as a refusal.
    return answer && diagnosticsAnswer(*answer);
}

void CDiagnosticsDialog::onCharHook(wxKeyEvent& event) {
    switch (event.GetKeyCode()) {
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
        case WXK_ESCAPE: return;  // only the close box closes the log
        default: event.Skip();
    }
}

void CDiagnosticsDialog::onClose(wxCloseEvent& event) {
    // A close that cannot be vetoed goes ahead even during a run.
    if (running() && event.CanVeto()) {
        event.Veto();
        return;
    }
    if (IsModal()) EndModal(wxID_CANCEL);
    else event.Skip();
}

}  // namespace Tarvelin
