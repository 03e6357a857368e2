// Runs the bands of one frame on a small pool of worker threads shared by
// every conversion of the process. Workers start when first needed and end
// after a second without work. Where the code runs inside a library that
// may be unloaded, the platform layer supplies the way workers start
// (set_worker_starter): on Windows each worker holds a reference to the
// module while it lives and drops it as it exits, so no worker ever runs in
// a library that is gone.
#pragma once

#include <cstdint>
#include <functional>

namespace tolvexsim::pixels {

// Starts a thread running body(argument) and returns whether it started.
using WorkerStarter = bool (*)(void (*body)(void*), void* argument);
void set_worker_starter(WorkerStarter starter);

// Worker threads for `requested` (0: one per core), never more than `bands`.
int worker_count(int requested, int64_t bands);

// band(i) for every i in [0, bands), on up to `workers` threads (the calling
// one included). An exception of any band is rethrown after all have
// finished.
void run_bands(int64_t bands, int workers, const std::function<void(int64_t)>& band);

}  // namespace tolvexsim::pixels
