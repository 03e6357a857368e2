#include "callbacks/callback_registry.h"

#include "callbacks/module_hold.h"
#include "callbacks/pumping_call.h"
#include "object/method_frame.h"
#include "platform/module_state.h"

namespace tolvex {

// The client is expected to remove its registrations before the last
// release. Those it left in force are removed here, with the identifiers the
// SDK gave them, before any record is freed or interface released: otherwise
// the SDK would go on delivering frames to a freed record and through it to a
// destroyed object.
CallbackRegistry::~CallbackRegistry() {
    // Every object comes here as it is destroyed, so this is where a release
    // from inside a callback keeps the library for the rest of the delivery.
    hold_module_for_running_delivery();
    // An object whose lock never came to be has registered nothing, so the
    // lock is taken only for a registry that holds something. Read without
    // it: only deliveries can still reach a registry being destroyed, and they
    // change nothing.
    if (empty()) return;
    Tables detached[3];
    {
        platform::ObjectLock lock(owner_);
        for (size_t kind = 0; kind < 3; ++kind) {
            // The records keep pointing at their slots, which move with their table.
            std::swap(tables_[kind], detached[kind]);
            for (auto& [camera, slot] : detached[kind].slots) slot.close();  // frames from now on are dropped
        }
    }
    {
        // The SDK is called inside the module's state, as every method calls it.
        platform::ModuleStateScope scope;
        call_pumping([&] {
            remove_from_sdk<RgbPreview>(detached[index_of<RgbPreview>()]);
            remove_from_sdk<Snapshot>(detached[index_of<Snapshot>()]);
            remove_from_sdk<Streaming>(detached[index_of<Streaming>()]);
            return true;
        });
    }
    for (Tables& kind : detached) kind.held.clear();
    for (Tables& kind : detached) kind.slots.clear();  // releases the interfaces
}

template <class Kind>
void CallbackRegistry::remove_from_sdk(const Tables& tables) noexcept {
    for (const ContextRecord& record : tables.held)
        if (record.sdk_id) Kind::sdk_remove(widen(record.camera), *record.sdk_id);
}

void CallbackRegistry::forget(Tables& tables, RecordList& records) noexcept {
    for (const ContextRecord& record : records) {
        ClientSlot& slot = *record.slot;
        if (--slot.records == 0 && !slot.has_client()) tables.slots.erase(record.camera);
    }
}

bool CallbackRegistry::empty() const noexcept {
    for (const Tables& kind : tables_)
        if (!kind.held.empty() || !kind.slots.empty()) return false;
    return true;
}

}  // namespace tolvex
