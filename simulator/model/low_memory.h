// Memory that clients reach through 32-bit addresses: every block lies below
// 2 GiB, so that the sign extension of its low 32 bits is its address.
// Implemented by the platform edge (win/ for the DLL, native/ on the host).
#pragma once

#include <cstddef>
#include <memory>

namespace tolvexsim {

// A zeroed block of `bytes` below 2 GiB, or null when none is left.
void* allocate_low(size_t bytes) noexcept;
void free_low(void* block) noexcept;

struct LowMemoryDeleter {
    void operator()(void* block) const noexcept { free_low(block); }
};
using LowBlock = std::unique_ptr<void, LowMemoryDeleter>;

}  // namespace tolvexsim
