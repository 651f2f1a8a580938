#pragma once
// The processor seam: how many processors this process may run on, which is fewer than the
// machine has when it is held to some of them (taskset, a container's share, a job object).
// One source per platform (base/posix/, base/windows/).

namespace Tarvelin {

// At least 1.
unsigned usableProcessors();

}  // namespace Tarvelin
