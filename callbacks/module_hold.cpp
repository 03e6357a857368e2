#include "callbacks/module_hold.h"

#include "platform/module.h"

namespace tolvex {

const DeliveryState g_delivery_state;

ModuleHold::ModuleHold() noexcept { platform::g_module.lock(); }
ModuleHold::~ModuleHold() { platform::g_module.unlock(); }

void end_outermost_delivery(std::uintptr_t state) noexcept {
    g_delivery_state.set(0);
    // The last statements in server code that the count covers: what follows
    // is the return through the trampoline into the SDK.
    for (std::uintptr_t held = state >> DeliveryState::kHeldShift; held > 0; --held) platform::g_module.unlock();
}

void hold_module_for_running_delivery() noexcept {
    const std::uintptr_t state = g_delivery_state.get();
    if ((state & DeliveryState::kDepth) == 0) return;
    platform::g_module.lock();
    g_delivery_state.set(state + (std::uintptr_t{1} << DeliveryState::kHeldShift));
}

}  // namespace tolvex
