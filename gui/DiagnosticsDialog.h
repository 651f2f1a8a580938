#pragma once
// The diagnostics window: the guided hardware test runs on a worker thread of the dialog and
// writes its commentary into one large read-only log; its questions and prompts are message
// boxes. The dialog stays open when the test ends, so the log can be read, and closes with its
// close box only then.
#include <string>

#include <wx/dialog.h>

#include "diagnostics/DiagnosticSequence.h"
#include "gui/logic/JobWorker.h"
#include "gui/logic/WindowThreadHandover.h"
#include "imaging/DiskImager.h"

class wxTextCtrl;

namespace Tarvelin {

class UserMessages;

class CDiagnosticsDialog : public wxDialog {
public:
    enum ControlId : int { Log = 1019 };

    CDiagnosticsDialog(wxWindow* parent, const std::wstring& port, UserMessages& messages,
                       DiagnosticEnvironment environment);
    ~CDiagnosticsDialog() override;

    // True from construction until the diagnostic has ended.
    bool running() const { return !worker_.started() || worker_.running(); }
    wxTextCtrl& log() { return *log_; }

private:
    void startDiagnostic();
    void appendLogLine(bool isError, const std::string& text);
    bool askUser(bool isQuestion, const std::string& text);
    void onCharHook(wxKeyEvent& event);
    void onClose(wxCloseEvent& event);

    std::wstring port_;
    UserMessages& messages_;
    DiagnosticEnvironment environment_;
    wxTextCtrl* log_ = nullptr;
    DiskImager imager_;  // first: it goes after the worker that uses it has been joined
    WindowThreadHandover windowThread_;
    JobWorker worker_;
};

}  // namespace Tarvelin
