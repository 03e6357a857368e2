// Waits on a word with the system's address waits. WaitOnAddress takes its
// time-out in whole milliseconds, too coarse for a frame's time on a grid of
// a few milliseconds, so timed waits call the ntdll function beneath it,
// whose time-out is in 100 ns units.
#include <windows.h>

#include "simulator/sync/word_wait.h"

extern "C" NTSYSAPI LONG NTAPI RtlWaitOnAddress(const volatile void* address, const void* compare, SIZE_T size,
                                                const LARGE_INTEGER* timeout);

namespace tolvexsim {

void wait_word(const std::atomic<uint32_t>& word, uint32_t expected, std::chrono::nanoseconds timeout) noexcept {
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
    const volatile void* address = &word;
    if (timeout.count() < 0) {
        WaitOnAddress(const_cast<volatile void*>(address), &expected, sizeof expected, INFINITE);
        return;
    }
    LARGE_INTEGER relative;
    relative.QuadPart = -static_cast<LONGLONG>((timeout.count() + 99) / 100);  // negative: relative
    RtlWaitOnAddress(address, &expected, sizeof expected, &relative);
}

void wake_one(const std::atomic<uint32_t>& word) noexcept {
    WakeByAddressSingle(const_cast<std::atomic<uint32_t>*>(&word));
}

void wake_all(const std::atomic<uint32_t>& word) noexcept {
    WakeByAddressAll(const_cast<std::atomic<uint32_t>*>(&word));
}

}  // namespace tolvexsim
