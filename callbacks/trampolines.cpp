// The trampolines: the SDK calls one of these with every frame, on a thread of
// its own, and the frame goes on to the client's interface on that thread.
// The record leads to its camera's slot: no lookup, no object lock, no
// allocation, and the client's method called early-bound through its virtual
// table with the slot's lock left.

#include <cstdint>

#include "callbacks/callback_kinds.h"
#include "callbacks/client_slot.h"
#include "callbacks/context_record.h"
#include "callbacks/module_hold.h"

namespace tolvex {

namespace {

// The callback interfaces carry contexts and addresses as 32-bit values.
long low_32_bits(std::uintptr_t value) { return static_cast<long>(static_cast<std::uint32_t>(value)); }

template <class Kind, class... Extra>
LONG deliver(void* context, void* frame, ULONG length, Extra... extra) noexcept {
    // The record's fields other than the SDK's identifier never change after
    // the SDK has been given it, so they are read without the lock.
    // Declared first, so that it ends last, after the client's reference.
    const DeliveryScope delivering;
    const ContextRecord& record = *static_cast<const ContextRecord*>(context);
    const platform::ComPtr<IUnknown> client = record.slot->client();
    if (!client) return S_OK;  // nothing registered for the camera: the frame is dropped
    // The slot of a kind holds only that kind's interface.
    auto* const callback = static_cast<typename Kind::Interface*>(client.get());
    return (callback->*Kind::client_method)(low_32_bits(record.client_context),
                                            low_32_bits(reinterpret_cast<std::uintptr_t>(frame)), length, extra...);
}

}  // namespace

LONG deliver_rgb_preview(void* context, void* frame, ULONG length, ULONG extra) noexcept {
    return deliver<RgbPreview>(context, frame, length, extra);
}
LONG deliver_snapshot(void* context, void* frame, ULONG length) noexcept {
    return deliver<Snapshot>(context, frame, length);
}
LONG deliver_streaming(void* context, void* frame, ULONG length) noexcept {
    return deliver<Streaming>(context, frame, length);
}

}  // namespace tolvex
