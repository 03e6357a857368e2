// The frame that every exported function of the simulated SDK runs in: the
// body throws Failure (simulator/failure.h), and the frame turns
// that (or any other exception) into the function's failure value and the
// SDK's last-error code. Nothing thrown leaves an exported function.
#pragma once

#include <cstdint>
#include <new>

#include "simulator/failure.h"

namespace tolvexsim {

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
