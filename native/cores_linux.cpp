#include <sched.h>

#include <thread>

#include "simulator/sync/cores.h"

namespace tolvexsim {

int usable_cores() noexcept {
    static const int cores = [] {
        cpu_set_t set;
        if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
        return static_cast<int>(std::thread::hardware_concurrency());
    }();
    return cores > 0 ? cores : 1;
}

}  // namespace tolvexsim
