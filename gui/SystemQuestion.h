#pragma once
// The operating-system seam of the Abort/Retry/Ignore question: Windows has a message box of
// its own for it (windows/); GTK has none (posix/), and the dialog program makes one.
#include <optional>

#include "gui/logic/MessageBoxText.h"

class wxWindow;

namespace Tarvelin {

// The system's own Abort/Retry/Ignore box and its answer; nothing where there is none.
std::optional<MessageAnswer> askAbortRetryIgnoreBySystem(wxWindow* owner, const MessageBoxText& box);

}  // namespace Tarvelin
