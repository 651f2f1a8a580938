#pragma once
// The operating-system seam of the dialog program's settings: the Windows registry on
// Windows (windows/), a per-user file on Linux (posix/).
#include <memory>

#include "gui/logic/SettingsStore.h"

namespace Tarvelin {

std::unique_ptr<SettingsStore> openUserSettings();

}  // namespace Tarvelin
