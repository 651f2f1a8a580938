/*
 * Moves the keyboard focus to dialogs as they open and back as they close. A show handler defers
 * the activation, takeFocusBack raises a window that lost it, and ClosedDialogKeeper holds one
 * ended dialog until its timer fires.
 */
#include "gui/WindowFocus.h"

#include <wx/toplevel.h>
#include <wx/weakref.h>

namespace Tarvelin {

void takeFocusWhenShown(wxTopLevelWindow& window, wxWindow* focus) {
    // Becomes null if the control is destroyed before the deferred call runs.
    wxWeakRef<wxWindow> focused(focus);
    window.Bind(wxEVT_SHOW, [&window, focused](wxShowEvent& event) {
        event.Skip();
        if (!event.IsShown()) return;
        // After the show has reached the window system: activating before that is lost on X.
        window.CallAfter([&window, focused] {
            if (!window.IsShown()) return;
            if (!window.IsActive()) window.Raise();
            if (focused) focused->SetFocus();
        });
    });
}

void takeFocusBack(wxTopLevelWindow& window) {
    if (!window.IsShown() || window.IsActive()) return;
    window.Raise();
}

ClosedDialogKeeper::ClosedDialogKeeper() {
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { kept_.reset(); });
}

ClosedDialogKeeper::~ClosedDialogKeeper() {
    timer_.Stop();
    kept_.reset();
}

void ClosedDialogKeeper::keep(std::unique_ptr<wxTopLevelWindow> dialog) {
    // Otherwise the previous dialog's timer could destroy the new one too early.
    timer_.Stop();
    kept_ = std::move(dialog);
    const int keptMs = closedDialogKeptMs();
    if (keptMs <= 0) {
        kept_.reset();
    } else if (kept_) {
        kept_->Hide();
        timer_.StartOnce(keptMs);
    }
}

}  // namespace Tarvelin
