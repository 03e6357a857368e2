// The host's blocks below 2 GiB: MAP_32BIT places a mapping in the low 2 GiB
// on x86-64 Linux. The length is kept in front of the block for munmap.
#include <sys/mman.h>

#include <cstdint>

#include "simulator/model/low_memory.h"

namespace tolvexsim {

namespace {
constexpr size_t kHeader = 64;
}

void* allocate_low(size_t bytes) noexcept {
    if (bytes == 0 || bytes >= (size_t{1} << 31) - kHeader) return nullptr;
    void* map = mmap(nullptr, bytes + kHeader, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    if (map == MAP_FAILED) return nullptr;
    *static_cast<size_t*>(map) = bytes + kHeader;
    return static_cast<char*>(map) + kHeader;
}

void free_low(void* block) noexcept {
    if (!block) return;
    void* map = static_cast<char*>(block) - kHeader;
    munmap(map, *static_cast<size_t*>(map));
}

}  // namespace tolvexsim
