#pragma once
// The operating-system seam of "who is using this port": on Linux the processes that hold the
// port's device (its lock first, then its open files), on Windows the running processes.
#include <string>

#include "gui/logic/PortHolder.h"

namespace Tarvelin {

PortHolderSearch findPortHolders(const std::wstring& portName);

}  // namespace Tarvelin
