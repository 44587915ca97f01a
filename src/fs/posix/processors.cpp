#include "fs/host.h"

#if defined(__linux__)
#include <sched.h>
#endif

#include <thread>

namespace talvoren {

int host_processor_count() {
#if defined(__linux__)
    // A process pinned to some processors counts only those.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) {
            return count;
        }
    }
#endif
    const unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : static_cast<int>(count);
}

}  // namespace talvoren
