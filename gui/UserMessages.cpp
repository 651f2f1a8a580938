#include "gui/UserMessages.h"

#include <wx/msgdlg.h>

namespace Tarvelin {
namespace {

long iconStyle(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Warning: return wxICON_WARNING;
        case MessageIcon::Information: return wxICON_INFORMATION;
        case MessageIcon::Question: return wxICON_QUESTION;
        case MessageIcon::None: break;
    }
    return wxICON_NONE;
}

}  // namespace

void MessageBoxes::show(wxWindow* owner, const std::wstring& text, const std::wstring& caption, MessageIcon icon) {
    wxMessageBox(text, caption, wxOK | iconStyle(icon), owner);
}

MessageAnswer MessageBoxes::ask(wxWindow* owner, const MessageBoxText& box) {
    switch (box.buttons) {
        case MessageButtons::Ok: show(owner, box); return MessageAnswer::Ok;
        case MessageButtons::OkCancel: {
            wxMessageDialog dialog(owner, box.text, box.caption, wxOK | wxCANCEL | iconStyle(box.icon));
            return dialog.ShowModal() == wxID_OK ? MessageAnswer::Ok : MessageAnswer::Cancel;
        }
        case MessageButtons::YesNo: {
            wxMessageDialog dialog(owner, box.text, box.caption, wxYES_NO | iconStyle(box.icon));
            return dialog.ShowModal() == wxID_YES ? MessageAnswer::Yes : MessageAnswer::No;
        }
        case MessageButtons::AbortRetryIgnore: break;
    }
    // wx has no Abort/Retry/Ignore set: three relabelled buttons in that order, Abort in the
    // place of Cancel, so that Escape and the close box abort rather than ignore.
    wxMessageDialog dialog(owner, box.text, box.caption, wxYES_NO | wxCANCEL | wxCANCEL_DEFAULT | iconStyle(box.icon));
    dialog.SetYesNoCancelLabels(L"&Ignore", L"&Retry", L"&Abort");
    switch (dialog.ShowModal()) {
        case wxID_YES: return MessageAnswer::Ignore;
        case wxID_NO: return MessageAnswer::Retry;
        default: return MessageAnswer::Abort;
    }
}

}  // namespace Tarvelin
