// Blocks below 2 GiB from the system's virtual memory: walk the free regions
// of the low address space and reserve the first that fits.
#include <windows.h>

#include "simulator/model/low_memory.h"

namespace tolvexsim {

void* allocate_low(size_t bytes) noexcept {
    constexpr uintptr_t kLimit = uintptr_t{1} << 31;
    constexpr uintptr_t kGranularity = 64 * 1024;
    if (bytes == 0 || bytes >= kLimit) return nullptr;
    uintptr_t address = kGranularity;
    MEMORY_BASIC_INFORMATION region;
    while (address + bytes <= kLimit && VirtualQuery(reinterpret_cast<void*>(address), &region, sizeof region)) {
        const uintptr_t base = reinterpret_cast<uintptr_t>(region.BaseAddress);
        const uintptr_t end = base + region.RegionSize;
        if (region.State == MEM_FREE) {
            const uintptr_t start = (address + kGranularity - 1) & ~(kGranularity - 1);
            if (start + bytes <= end && start + bytes <= kLimit) {
                // Another thread may take the region first: then look further on.
                if (void* block = VirtualAlloc(reinterpret_cast<void*>(start), bytes, MEM_RESERVE | MEM_COMMIT,
                                               PAGE_READWRITE))
                    return block;
            }
        }
        address = end > address ? end : address + kGranularity;
    }
    return nullptr;
}

void free_low(void* block) noexcept {
    if (block) VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace tolvexsim
