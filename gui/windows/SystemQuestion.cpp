/*
 * Asks an Abort, Retry or Ignore question in the system's own message box and turns the button
 * pressed into a MessageAnswer.
 */
#include "gui/SystemQuestion.h"

#include <windows.h>

#include <wx/toplevel.h>

namespace Tarvelin {

std::optional<MessageAnswer> askAbortRetryIgnoreBySystem(wxWindow* owner, const MessageBoxText& box) {
    UINT style = MB_ABORTRETRYIGNORE;
    switch (box.icon) {
        case MessageIcon::Warning: style |= MB_ICONWARNING; break;
        case MessageIcon::Information: style |= MB_ICONINFORMATION; break;
        case MessageIcon::Question: style |= MB_ICONQUESTION; break;
        case MessageIcon::None: break;
    }
    // MessageBoxW disables its owner while open, so it gets the whole top-level window, not a
    // control inside it.
    wxWindow* top = owner ? wxGetTopLevelParent(owner) : nullptr;
    switch (MessageBoxW(top ? static_cast<HWND>(top->GetHWND()) : nullptr, box.text.c_str(), box.caption.c_str(), style)) {
        case IDRETRY: return MessageAnswer::Retry;
        case IDIGNORE: return MessageAnswer::Ignore;
        // Also reached when MessageBoxW fails and returns 0: a question that could not be shown
        // counts as Abort.
        default: return MessageAnswer::Abort;
    }
}

}  // namespace Tarvelin
