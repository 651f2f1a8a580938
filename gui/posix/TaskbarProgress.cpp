// The desktops of Linux have no common taskbar progress display: there is none.
#include "gui/TaskbarProgress.h"

namespace Tarvelin {

std::unique_ptr<TaskbarProgress> openTaskbarProgress(wxWindow&) { return nullptr; }

}  // namespace Tarvelin
