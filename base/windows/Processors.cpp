// The processor seam on Windows: the processors of the process's affinity mask (of its
// processor group), else the processors the library knows of.
#include "base/Processors.h"

#include <windows.h>

#include <bit>
#include <thread>

namespace Tarvelin {

unsigned usableProcessors() {
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
        return unsigned(std::popcount(static_cast<unsigned long long>(process)));
    const unsigned known = std::thread::hardware_concurrency();
    return known > 0 ? known : 1;
}

}  // namespace Tarvelin
