// Windows cannot tell which process holds a COM port without a driver's help: the running
// processes are listed instead, and only the known holders among them are named.
#include <windows.h>
#include <wtsapi32.h>

#include "gui/PortHolders.h"

namespace Tarvelin {

PortHolderSearch findPortHolders(const std::wstring&) {
    PortHolderSearch search;
    search.holdersOnly = false;
    WTS_PROCESS_INFOW* processes = nullptr;
    DWORD count = 0;
    if (!WTSEnumerateProcessesW(WTS_CURRENT_SERVER_HANDLE, 0, 1, &processes, &count)) return search;
    for (DWORD i = 0; i < count; ++i)
        if (processes[i].pProcessName) search.executables.emplace_back(processes[i].pProcessName);
    WTSFreeMemory(processes);
    return search;
}

}  // namespace Tarvelin
