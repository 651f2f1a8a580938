#include "gui/EndingWatcher.h"

namespace Tarvelin {

// Windows asks a window program to end through its windows (the session's end, a closed
// window), which the dialogs handle; there are no signals or lost display to watch.
std::unique_ptr<EndingWatcher> watchEndingRequests(wxWindow&, std::function<void()>, std::function<void()>) {
    return nullptr;
}

}  // namespace Tarvelin
