// Runs the bands of one frame on threads of their own, made for the call
// and joined before it returns: no thread outlives a conversion, so none is
// left running when the library unloads.
#pragma once

#include <cstdint>
#include <functional>

namespace tolvexsim::pixels {

// Worker threads for `requested` (0: one per core), never more than `bands`.
int worker_count(int requested, int64_t bands);

// band(i) for every i in [0, bands), spread over `workers` threads (the
// calling one included). An exception of any band is rethrown after all
// have finished.
void run_bands(int64_t bands, int workers, const std::function<void(int64_t)>& band);

}  // namespace tolvexsim::pixels
