#pragma once
// Counts the heap allocations that one module makes itself: the entries of
// its import address table for the C runtime's, the heap's, COM's and
// Automation's allocation functions are pointed at counting forwarders. What
// the platform allocates inside its own functions (the type information's
// Invoke, say) goes through other modules' tables and is not counted.

#include <windows.h>

namespace bench {

// Patches `module`'s imports; false when none of them could be found.
bool count_allocations_of(HMODULE module);
// Allocations counted so far, on every thread.
long long allocations();

}  // namespace bench
