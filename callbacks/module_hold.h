#pragma once
// What keeps the library loaded for the callback bridge, beyond its objects.
//
// `DllCanUnloadNow` answers by the module's lock count, so whatever the SDK
// may still run in this library holds a lock: every context record (the SDK
// may deliver through it until its registration is removed), and a delivery
// during which an object of the library was destroyed. The last case is the
// client that releases its last reference from inside a callback: once the
// object is gone nothing else counts, yet the delivery still has to return
// through the trampoline. Counting every delivery instead would make all the
// SDK's threads write one shared counter with every frame; a delivery only
// marks its own thread.

#include <cstdint>

#include "callbacks/thread_slot.h"

namespace tolvex {

// One lock of the module for the life of the holder.
class ModuleHold {
public:
    ModuleHold() noexcept;
    ~ModuleHold();
    ModuleHold(const ModuleHold&) = delete;
    ModuleHold& operator=(const ModuleHold&) = delete;
};

// The calling thread's deliveries in its low 16 bits, the module locks they
// hold above.
struct DeliveryState : ThreadSlot {
    static constexpr std::uintptr_t kDepth = 0xFFFF;
    static constexpr unsigned kHeldShift = 16;
};

extern const DeliveryState g_delivery_state;

// Gives back the locks of `state` once its outermost delivery has ended.
void end_outermost_delivery(std::uintptr_t state) noexcept;

// Marks the calling thread as running a delivery in server code, for the
// trampolines; deliveries may nest (a callback that makes the SDK deliver).
class DeliveryScope {
public:
    DeliveryScope() noexcept { g_delivery_state.set(g_delivery_state.get() + 1); }
    ~DeliveryScope() {
        const std::uintptr_t state = g_delivery_state.get() - 1;
        if ((state & DeliveryState::kDepth) != 0 || state == 0)
            g_delivery_state.set(state);
        else
            end_outermost_delivery(state);
    }
    DeliveryScope(const DeliveryScope&) = delete;
    DeliveryScope& operator=(const DeliveryScope&) = delete;
};

// Called as an object is destroyed: inside a delivery on this thread, the
// module stays locked until the outermost delivery has returned to the SDK.
void hold_module_for_running_delivery() noexcept;

}  // namespace tolvex
