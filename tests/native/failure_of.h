// The code a call of the model fails with, or ERR_NONE when it succeeds.
#pragma once

#include "simulator/failure.h"

inline int32_t failure_of(auto&& call) {
    try {
        call();
    } catch (const tolvexsim::Failure& f) {
        return f.code;
    }
    return tolvexsim::ERR_NONE;
}
