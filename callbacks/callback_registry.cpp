#include "callbacks/callback_registry.h"

#include "object/method_frame.h"
#include "platform/module_state.h"

namespace tolvex {

// The client is expected to remove its registrations before the last
// release. Those it left in force are removed here, with the identifiers the
// SDK gave them, before any record is freed or interface released: otherwise
// the SDK would go on delivering frames to a freed record and through it to a
// destroyed object.
CallbackRegistry::~CallbackRegistry() {
    // An object whose lock never came to be has registered nothing, so the
    // lock is taken only for a registry that holds something. Read without
    // it: only deliveries can still reach a registry being destroyed, and they
    // change nothing.
    if (empty()) return;
    decltype(tables_) detached;
    {
        platform::ObjectLock lock(owner_);
        std::swap(tables_, detached);  // frames arriving from now on are dropped
    }
    {
        // The SDK is called inside the module's state, as every method calls it.
        platform::ModuleStateScope scope;
        std::apply([](const auto&... kind) { (remove_from_sdk(kind), ...); }, detached);
    }
    std::apply([](auto&... kind) { (kind.held.clear(), ...); }, detached);
    std::apply([](auto&... kind) { (kind.interfaces.clear(), ...); }, detached);
}

template <class Kind>
void CallbackRegistry::remove_from_sdk(const Tables<Kind>& tables) noexcept {
    for (const ContextRecord& record : tables.held)
        if (record.sdk_id) Kind::sdk_remove(widen(record.camera), *record.sdk_id);
}

bool CallbackRegistry::empty() const noexcept {
    return std::apply([](const auto&... kind) { return ((kind.held.empty() && kind.interfaces.empty()) && ...); },
                      tables_);
}

}  // namespace tolvex
