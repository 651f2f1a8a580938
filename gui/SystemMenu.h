#pragma once
// The operating-system seam of the window's system menu, where the about box is offered on
// Windows (windows/). GTK gives programs no such menu (posix/): there the about box is
// reached from the product logo and F1 instead.
#include <functional>

class wxTopLevelWindow;

namespace Tarvelin {

// The system command identifier of the about item.
inline constexpr int AboutSystemCommand = 16;

// Appends a separator and the item to the window's system menu; false when there is none.
bool addAboutSystemMenuItem(wxTopLevelWindow& window, const wchar_t* text, std::function<void()> onChosen);

}  // namespace Tarvelin
