#pragma once
// Dialogs that a job opens while another modal window holds the keyboard (its questions, its
// completion picture) or that it closes leave the window system to choose the window with the
// focus, and it does not always choose one: these put it where the user expects it.
class wxTopLevelWindow;
class wxWindow;

namespace Tarvelin {

// Once window is on screen: raised and activated, focus (its default button) focused.
void takeFocusWhenShown(wxTopLevelWindow& window, wxWindow* focus);

// Activates window again, when it is shown and not active, after a modal dialog of its own
// has closed.
void takeFocusBack(wxTopLevelWindow& window);

}  // namespace Tarvelin
