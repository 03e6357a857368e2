// The trampolines: the SDK calls one of these with every frame, on a thread of
// its own, and the frame goes on to the client's interface on that thread.
// The record leads to its camera's slot: no lookup, no object lock, no
// allocation, and the client's method called early-bound through its virtual
// table with the slot's lock left.

#include <cstdint>
#include <cstdio>

#include "callbacks/callback_kinds.h"
#include "callbacks/client_slot.h"
#include "callbacks/context_record.h"
#include "callbacks/module_hold.h"

namespace tolvex {

namespace {

// The callback interfaces carry contexts and addresses as 32-bit values.
long low_32_bits(std::uintptr_t value) { return static_cast<long>(static_cast<std::uint32_t>(value)); }

// A client reads the frame at the 32-bit address it receives, so a frame
// above 2 GiB would reach it cut short: pointing at other memory. Such a
// frame is refused instead: where a client is registered, the SDK gets
// kFrameOutOfReach and the debugger output says why at the first frame of
// the camera and kind. Out of line, so that the delivery's own path stays as
// short as it was.
[[gnu::noinline, gnu::cold]] LONG refuse_unreachable(void* context, void* frame, const char* kind) noexcept {
    const DeliveryScope delivering;
    const ContextRecord& record = *static_cast<const ContextRecord*>(context);
    if (!record.slot->client()) return S_OK;  // nothing registered: dropped, as any frame
    if (!record.slot->count_unreachable()) return kFrameOutOfReach;
    char line[320];
    std::snprintf(line, sizeof line,
                  "tolvexAPICOM: the camera SDK delivered a %s frame of camera 0x%08lX at %p, above 2 GiB, where "
                  "the interface's 32-bit addresses do not reach; it and every such frame are refused, not "
                  "passed to the client (0x%08lX). The SDK must keep its frames below 2 GiB.\n",
                  kind, static_cast<unsigned long>(record.camera), frame, static_cast<unsigned long>(kFrameOutOfReach));
    OutputDebugStringA(line);
    return kFrameOutOfReach;
}

template <class Kind, class... Extra>
LONG deliver(void* context, void* frame, ULONG length, Extra... extra) noexcept {
    if (reinterpret_cast<std::uintptr_t>(frame) > kHighestReachable) [[unlikely]]
        return refuse_unreachable(context, frame, Kind::name);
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
