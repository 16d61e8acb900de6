#pragma once
// The processors this process may run on.
#include <cstddef>

namespace platform {

// The processors of the process's affinity mask (taskset, a container's set), at least 1.
size_t usableProcessors();

}  // namespace platform
