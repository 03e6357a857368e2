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
// SDK's threads write one shared counter with every frame.

namespace tolvex {

// One lock of the module for the life of the holder.
class ModuleHold {
public:
    ModuleHold() noexcept;
    ~ModuleHold();
    ModuleHold(const ModuleHold&) = delete;
    ModuleHold& operator=(const ModuleHold&) = delete;
};

// Marks the calling thread as running a delivery in server code, for the
// trampolines; deliveries may nest (a callback that makes the SDK deliver).
class DeliveryScope {
public:
    DeliveryScope() noexcept;
    ~DeliveryScope();
    DeliveryScope(const DeliveryScope&) = delete;
    DeliveryScope& operator=(const DeliveryScope&) = delete;
};

// Called as an object is destroyed: inside a delivery on this thread, the
// module stays locked until the outermost delivery has returned to the SDK.
void hold_module_for_running_delivery() noexcept;

}  // namespace tolvex
