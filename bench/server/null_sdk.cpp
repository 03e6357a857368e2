// A camera SDK that does nothing, for the benchmark's floor: every function
// answers 1 at once (one function serves them all, since the SDK's results
// are integers and the caller cleans the stack), and the Add functions keep
// the trampoline and context they are given, so that the benchmark can
// deliver frames through them as an SDK's thread would.

#include <windows.h>

#include <cstdint>

namespace {

struct Registration {
    void* function;
    void* context;
};

constexpr LONG kMaxRegistrations = 4096;
Registration g_registrations[kMaxRegistrations];
LONG g_next_id = 0;
SRWLOCK g_lock = SRWLOCK_INIT;

LONG keep(void* function, void* context) {
    AcquireSRWLockExclusive(&g_lock);
    const LONG id = g_next_id < kMaxRegistrations ? g_next_id++ : -1;
    if (id >= 0) g_registrations[id] = {function, context};
    ReleaseSRWLockExclusive(&g_lock);
    return id;
}

}  // namespace

extern "C" {

__declspec(dllexport) INT_PTR null_answer() { return 1; }

LONG TolvexAddRgbPreviewCallback(void*, void* callback, void* context, LONG) { return keep(callback, context); }
LONG TolvexAddSnapshotCallback(void*, void* callback, void* context) { return keep(callback, context); }
LONG TolvexAddStreamingCallback(void*, void* callback, void* context) { return keep(callback, context); }

// The trampoline and context that Add call `id` was given; false for none.
__declspec(dllexport) BOOL null_sdk_registration(LONG id, void** function, void** context) {
    AcquireSRWLockShared(&g_lock);
    const bool known = id >= 0 && id < g_next_id;
    if (known) {
        *function = g_registrations[id].function;
        *context = g_registrations[id].context;
    }
    ReleaseSRWLockShared(&g_lock);
    return known;
}

}  // extern "C"
