/*
 * Adds no menu item on this platform: the callback is dropped and false tells the caller so.
 */
#include "gui/SystemMenu.h"

namespace Tarvelin {

bool addAboutSystemMenuItem(wxTopLevelWindow&, const wchar_t*, std::function<void()>) { return false; }

}  // namespace Tarvelin
