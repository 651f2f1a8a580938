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
    // Whether the window offers its close command (greyed while the diagnostic runs).
    bool closeOffered() const { return closeOffered_; }

private:
    void startDiagnostic();
    void offerClose(bool offered);
    void appendLogLine(bool isError, const std::string& text);
    bool askUser(bool isQuestion, const std::string& text);
    void onCharHook(wxKeyEvent& event);
    void onClose(wxCloseEvent& event);

    std::wstring port_;
    UserMessages& messages_;
    DiagnosticEnvironment environment_;
    wxTextCtrl* log_ = nullptr;
    bool closeOffered_ = true;
    DiskImager imager_;  // first: it goes after the worker that uses it has been joined
    WindowThreadHandover windowThread_;
    JobWorker worker_;
};

}  // namespace Tarvelin
