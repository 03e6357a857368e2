#include "callbacks/module_hold.h"

#include <windows.h>

#include <cstdint>

#include "platform/module.h"

namespace tolvex {

namespace {

// The thread's deliveries in its low 16 bits, the locks they hold above.
// A slot of the system's own: a compiler's emulated thread-locals would keep
// destructors in this library for threads that outlive it.
class DeliveryState {
public:
    DeliveryState() noexcept : index_(TlsAlloc()) {}
    ~DeliveryState() {
        if (index_ != TLS_OUT_OF_INDEXES) TlsFree(index_);
    }
    DeliveryState(const DeliveryState&) = delete;
    DeliveryState& operator=(const DeliveryState&) = delete;

    std::uintptr_t get() const noexcept {
        return index_ == TLS_OUT_OF_INDEXES ? 0 : reinterpret_cast<std::uintptr_t>(TlsGetValue(index_));
    }
    void set(std::uintptr_t value) const noexcept {
        if (index_ != TLS_OUT_OF_INDEXES) TlsSetValue(index_, reinterpret_cast<void*>(value));
    }

    static constexpr std::uintptr_t kDepth = 0xFFFF;
    static constexpr unsigned kHeldShift = 16;

private:
    DWORD index_;
};

DeliveryState g_delivery_state;

}  // namespace

ModuleHold::ModuleHold() noexcept { platform::g_module.lock(); }
ModuleHold::~ModuleHold() { platform::g_module.unlock(); }

DeliveryScope::DeliveryScope() noexcept { g_delivery_state.set(g_delivery_state.get() + 1); }

DeliveryScope::~DeliveryScope() {
    const std::uintptr_t state = g_delivery_state.get() - 1;
    if ((state & DeliveryState::kDepth) != 0 || state == 0) {
        g_delivery_state.set(state);
        return;
    }
    g_delivery_state.set(0);
    // The last statements in server code: what follows is the return into the SDK.
    for (std::uintptr_t held = state >> DeliveryState::kHeldShift; held > 0; --held) platform::g_module.unlock();
}

void hold_module_for_running_delivery() noexcept {
    const std::uintptr_t state = g_delivery_state.get();
    if ((state & DeliveryState::kDepth) == 0) return;
    platform::g_module.lock();
    g_delivery_state.set(state + (std::uintptr_t{1} << DeliveryState::kHeldShift));
}

}  // namespace tolvex
