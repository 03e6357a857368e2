// Sleeping on a 32-bit word until another thread changes it and wakes the
// word: the one primitive of the platform that locks and conditions here are
// built on, so that a wake-up costs what the platform's own slim primitives
// cost (a futex natively, WaitOnAddress under Windows) and never a kernel
// object per wait. Implemented by the platform edge (win/ for the DLL,
// native/ on the host).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace tolvexsim {

// Sleeps while `word` holds `expected`, for at most `timeout` (negative: no
// limit). May return early without a change: callers check and loop.
void wait_word(const std::atomic<uint32_t>& word, uint32_t expected, std::chrono::nanoseconds timeout) noexcept;
void wake_one(const std::atomic<uint32_t>& word) noexcept;
void wake_all(const std::atomic<uint32_t>& word) noexcept;

inline constexpr std::chrono::nanoseconds kNoTimeout{-1};

}  // namespace tolvexsim
