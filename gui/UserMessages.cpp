/*
 * Shows the program's messages through wx and turns the id of the button pressed into a
 * MessageAnswer. ask picks a wx dialog by the button set and passes Abort/Retry/Ignore on to
 * askAbortRetryIgnore. That one tries the system's box first and builds a dialog only when it gets
 * no answer.
 */
#include "gui/UserMessages.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "gui/SystemQuestion.h"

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

// Any result other than the confirming button counts as the cautious answer: Cancel for OkCancel,
// No for YesNo.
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
    return askAbortRetryIgnore(owner, box);
}

// wx's message dialogs have no Abort/Retry/Ignore set, and GTK would order relabelled buttons
// its own way: where the system has no such box, a small dialog of its own, Abort first and the
// default, and Escape or the close box answering Abort rather than Ignore.
MessageAnswer MessageBoxes::askAbortRetryIgnore(wxWindow* owner, const MessageBoxText& box) {
    if (const std::optional<MessageAnswer> answer = askAbortRetryIgnoreBySystem(owner, box)) return *answer;
    wxDialog dialog(owner, wxID_ANY, box.caption);
    auto* column = new wxBoxSizer(wxVERTICAL);
    wxString text = box.text;
    // The text may carry Windows line ends, which become plain newlines for the label; Trim then
    // removes trailing white space, which would only make the dialog taller.
    text.Replace(L"\r\n", L"\n");
    text.Trim();
    column->Add(new wxStaticText(&dialog, wxID_STATIC, text), wxSizerFlags().Border(wxALL, 16));
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    const std::pair<int, const wchar_t*> choices[] = {{wxID_ABORT, L"&Abort"}, {wxID_RETRY, L"&Retry"}, {wxID_IGNORE, L"&Ignore"}};
    for (const auto& [id, label] : choices) {
        auto* button = new wxButton(&dialog, id, label);
        // The id is copied by an init-capture because C++17 lambdas cannot capture a structured
        // binding directly. The dialog may be captured by reference, since it outlives its
        // buttons.
        button->Bind(wxEVT_BUTTON, [&dialog, id = id](wxCommandEvent&) { dialog.EndModal(id); });
        buttons->Add(button, wxSizerFlags().Border(wxLEFT, 6));
        if (id == wxID_ABORT) {
            button->SetDefault();
            button->SetFocus();
        }
    }
    column->Add(buttons, wxSizerFlags().Right().Border(wxLEFT | wxRIGHT | wxBOTTOM, 12));
    dialog.SetSizerAndFit(column);
    // Escape and the close box now end the dialog with wxID_ABORT, which the default case below
    // turns into Abort.
    dialog.SetEscapeId(wxID_ABORT);
    dialog.CentreOnParent();
    switch (dialog.ShowModal()) {
        case wxID_RETRY: return MessageAnswer::Retry;
        case wxID_IGNORE: return MessageAnswer::Ignore;
        default: return MessageAnswer::Abort;
    }
}

}  // namespace Tarvelin
