#pragma once
// What the camera SDK keeps for one registration: the address of this record
// is the context it hands back with every frame of that registration.

#include <windows.h>

#include <cstdint>
#include <optional>

namespace tolvex {

class CallbackRegistry;

struct ContextRecord {
    // The registering object's registry, which lives exactly as long as the
    // object; not counted.
    CallbackRegistry* owner;
    // The client's pCBContext, kept as a number: never read or written through.
    std::uintptr_t client_context;
    // The camera handle as the client passed it, before widening.
    long camera;
    // What the SDK's Add returned for this record's registration, once it has
    // returned; the Remove that names it may free the record. Guarded by the
    // owner's lock.
    std::optional<LONG> sdk_id;
};

}  // namespace tolvex
