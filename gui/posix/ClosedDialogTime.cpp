#include "gui/WindowFocus.h"

namespace Tarvelin {

// GTK answers the window manager for a window already gone, and a dialog kept hidden could
// still be mapped late and count as shown.
int closedDialogKeptMs() { return 0; }

}  // namespace Tarvelin
