// The frame that every exported function of the simulated SDK runs in: the
// body throws Failure with a code from the error table, and the frame turns
// that (or any other exception) into the function's failure value and the
// SDK's last-error code. Nothing thrown leaves an exported function.
#pragma once

#include <cstdint>
#include <new>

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

// The overall last error; the camera's own is kept by the camera model.
void set_overall_error(int32_t code) noexcept;
int32_t overall_error() noexcept;

// Runs body() and returns its result; on a failure sets the overall error
// and returns failure_value.
template <class R, class Body>
R guarded(R failure_value, Body&& body) noexcept {
    try {
        return body();
    } catch (const Failure& f) {
        set_overall_error(f.code);
    } catch (const std::bad_alloc&) {
        set_overall_error(ERR_OUT_OF_MEMORY);
    } catch (...) {
        set_overall_error(ERR_INTERNAL);
    }
    return failure_value;
}

// What a function of a later stage answers until it is built.
template <class R>
R not_supported(R failure_value) noexcept {
    set_overall_error(ERR_NOT_SUPPORTED);
    return failure_value;
}

}  // namespace tolvexsim
