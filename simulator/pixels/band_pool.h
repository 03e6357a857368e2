// Runs the bands of one frame on a small pool of worker threads shared by
// every conversion of the process. Workers start when first needed and end
// after a second without work. (The simulated SDK's library stays loaded
// for the life of the process, so a worker never outlives its code.)
#pragma once

#include <cstdint>
#include <functional>

namespace tolvexsim::pixels {

// Worker threads for `requested` (0: one per core the process may use),
// never more than `bands`.
int worker_count(int requested, int64_t bands);

// band(i) for every i in [0, bands), on up to `workers` threads (the calling
// one included). An exception of any band is rethrown after all have
// finished.
void run_bands(int64_t bands, int workers, const std::function<void(int64_t)>& band);

}  // namespace tolvexsim::pixels
