#pragma once
// Dialogs that a job opens while another modal window holds the keyboard (its questions, its
// completion picture) or that it closes leave the window system to choose the window with the
// focus, and it does not always choose one: these put it where the user expects it.
#include <memory>

#include <wx/timer.h>

class wxTopLevelWindow;
class wxWindow;

namespace Tarvelin {

// Once window is on screen: raised and activated, focus (its default button) focused.
void takeFocusWhenShown(wxTopLevelWindow& window, wxWindow* focus);

// Activates window again, when it is shown and not active, after a modal dialog of its own
// has closed.
void takeFocusBack(wxTopLevelWindow& window);

// Keeps a modal dialog that has just ended, hidden, for a moment before it is destroyed. When
// a window with the focus closes, an X window manager offers the focus to the window that had
// it before, by a message to that window: when the job's picture closes, that is the progress
// dialog, which ends right after it. Gone by the time the message arrives, it cannot pass the
// focus on (Wine drops the message), and no window has the keyboard; still there, hidden, it
// passes it to the active window. Where the system needs no such moment (GTK answers for a
// window already gone), the dialog goes at once.
class ClosedDialogKeeper {
public:
    ClosedDialogKeeper();
    ~ClosedDialogKeeper();
    // Destroys the dialog kept before, if it is still kept.
    void keep(std::unique_ptr<wxTopLevelWindow> dialog);

private:
    std::unique_ptr<wxTopLevelWindow> kept_;
    wxTimer timer_;
};

// How long a closed dialog is kept, in milliseconds (windows/, posix/): 0 for at once.
int closedDialogKeptMs();

}  // namespace Tarvelin
