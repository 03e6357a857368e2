#pragma once
// What the camera SDK keeps for one registration: the address of this record
// is the context it hands back with every frame of that registration.

#include <windows.h>

#include <cstdint>
#include <optional>

#include "callbacks/module_hold.h"

namespace tolvex {

class ClientSlot;

struct ContextRecord {
    // The slot of the record's camera and kind in the registering object's
    // registry; it outlives every record that points at it. Not counted.
    ClientSlot* slot;
    // The client's pCBContext, kept as a number: never read or written through.
    std::uintptr_t client_context;
    // The camera handle as the client passed it, before widening.
    long camera;
    // What the SDK's Add returned for this record's registration, once it has
    // returned; the Remove that names it may free the record. Guarded by the
    // object's lock.
    std::optional<LONG> sdk_id;
    // The SDK may run the library's code through the record while it lives.
    ModuleHold hold{};
};

}  // namespace tolvex
