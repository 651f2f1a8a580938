// The processor seam on Linux: the processors of the process's affinity mask. Elsewhere, or
// when the mask cannot be had, the processors the library knows of.
#include "base/Processors.h"

#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace Tarvelin {

unsigned usableProcessors() {
#if defined(__linux__)
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
        const int count = CPU_COUNT(&mask);
        if (count > 0) return unsigned(count);
    }
#endif
    const unsigned known = std::thread::hardware_concurrency();
    return known > 0 ? known : 1;
}

}  // namespace Tarvelin
