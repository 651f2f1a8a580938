/*
 * Adds a separator and an item to the window's system menu and calls onChosen when it is chosen;
 * false means there is no such menu and nothing was changed.
 */
#include "gui/SystemMenu.h"

#include <wx/menu.h>
#include <wx/toplevel.h>

namespace Tarvelin {

bool addAboutSystemMenuItem(wxTopLevelWindow& window, const wchar_t* text, std::function<void()> onChosen) {
    wxMenu* menu = window.MSWGetSystemMenu();
    if (!menu) return false;
    menu->AppendSeparator();
    menu->Append(AboutSystemCommand, text);
    window.Bind(wxEVT_MENU, [onChosen](wxCommandEvent&) { onChosen(); }, AboutSystemCommand);
    return true;
}

}  // namespace Tarvelin
