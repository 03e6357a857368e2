/*
 * Counts the processors this process may run on, once at the first call: an affinity mask of 0xF
 * gives 4. Without a usable mask, the system's count serves.
 */
#include <windows.h>

#include <bit>

#include "simulator/sync/cores.h"

namespace tolvexsim {

int usable_cores() noexcept {
    static const int cores = [] {
        DWORD_PTR process = 0, system = 0;
        if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process)
            return std::popcount(static_cast<unsigned long long>(process));
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return static_cast<int>(info.dwNumberOfProcessors);
    }();
    return cores > 0 ? cores : 1;
}

}  // namespace tolvexsim
