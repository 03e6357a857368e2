#pragma once
// A value of each thread's own, in a slot of the system's: a compiler's
// emulated thread-locals would leave destructors of this library to threads
// that outlive it. One of the thread block's first 64 slots is read in place,
// so that a read adds no call.

#include <windows.h>
#include <winternl.h>

#include <cstdint>

namespace tolvex {

class ThreadSlot {
public:
    ThreadSlot() noexcept : index_(TlsAlloc()) {}
    ~ThreadSlot() {
        if (index_ != TLS_OUT_OF_INDEXES) TlsFree(index_);
    }
    ThreadSlot(const ThreadSlot&) = delete;
    ThreadSlot& operator=(const ThreadSlot&) = delete;

    std::uintptr_t get() const noexcept {
        if (index_ < kInPlace) return reinterpret_cast<std::uintptr_t>(NtCurrentTeb()->TlsSlots[index_]);
        return index_ == TLS_OUT_OF_INDEXES ? 0 : reinterpret_cast<std::uintptr_t>(TlsGetValue(index_));
    }
    void set(std::uintptr_t value) const noexcept {
        if (index_ < kInPlace)
            NtCurrentTeb()->TlsSlots[index_] = reinterpret_cast<void*>(value);
        else if (index_ != TLS_OUT_OF_INDEXES)
            TlsSetValue(index_, reinterpret_cast<void*>(value));
    }

private:
    static constexpr DWORD kInPlace = 64;
    const DWORD index_;
};

}  // namespace tolvex
