#include "gui/UserMessages.h"

#include <wx/msgdlg.h>

namespace Tarvelin {

void MessageBoxes::show(wxWindow* owner, const std::wstring& text, const std::wstring& caption, MessageIcon icon) {
    const long style = wxOK | (icon == MessageIcon::Warning ? wxICON_WARNING : wxICON_INFORMATION);
    wxMessageBox(text, caption, style, owner);
}

}  // namespace Tarvelin
