#include <windows.h>

#include <thread>

#include "fs/host.h"

namespace talvoren {

int host_processor_count() {
    // A process pinned to some processors counts only those.
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        int count = 0;
        for (; process != 0; process &= process - 1) {
            ++count;
        }
        return count;
    }
    const unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : static_cast<int>(count);
}

}  // namespace talvoren
