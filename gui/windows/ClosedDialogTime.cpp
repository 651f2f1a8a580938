#include "gui/WindowFocus.h"

namespace Tarvelin {

// Under Wine the windows are X windows: far longer than the window manager takes to answer,
// even on a busy machine. Windows itself needs none of it, and loses nothing by it.
int closedDialogKeptMs() { return 3000; }

}  // namespace Tarvelin
