// The failure that every layer of the simulated SDK throws: a code from the
// error table. The exported functions' frame (exports/export_frame.h) turns
// it into the function's failure value and the SDK's last-error code.
#pragma once

#include <cstdint>

#include "simulator/tolvexsim_errors.h"

namespace tolvexsim {

struct Failure {
    int32_t code;
};

[[noreturn]] inline void fail(int32_t code) { throw Failure{code}; }

// Fails with a code that a lower layer returned, unless it is ERR_NONE.
inline void check(int32_t code) {
    if (code != ERR_NONE) fail(code);
}

// A pointer the call reads or writes, refused when null.
template <class T>
T* needs(T* pointer) {
    if (!pointer) fail(ERR_NULL_POINTER);
    return pointer;
}

}  // namespace tolvexsim
