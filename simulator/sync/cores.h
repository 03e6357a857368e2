// The cores this process may run on (its affinity), which is what a pool of
// workers should size itself by: the processor count says more cores than
// a process restricted to a few can use, and workers that spin on cores
// they share only slow each other down. Implemented by the platform edge.
#pragma once

namespace tolvexsim {

// At least 1; read once, when first asked.
int usable_cores() noexcept;

}  // namespace tolvexsim
