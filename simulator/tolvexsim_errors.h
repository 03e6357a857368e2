/*
 * The simulated camera SDK's error codes: what TolvexGetLastError and
 * TolvexGetLastErrorForCamera return after a failed call.
 *
 * Every failure sets the code twice: overall, and for the camera the call
 * named when it named an open one. A call that succeeds leaves both alone.
 * The table is the one source of the codes, their names and their meanings;
 * the README reproduces it and clients (the capture tool, the companion)
 * print from it.
 *
 * Usable from C++ without Windows headers.
 */
#ifndef TOLVEX_SIMULATOR_ERRORS_H
#define TOLVEX_SIMULATOR_ERRORS_H

#include <cstdint>
#include <string>

namespace tolvexsim {

enum ErrorCode : int32_t {
#define TOLVEXSIM_ERROR(name, value, meaning) name = value,
#include "tolvexsim_error_table.inc"
#undef TOLVEXSIM_ERROR
};

struct ErrorInfo {
    int32_t code;
    const char* name;
    const char* meaning;
};

inline constexpr ErrorInfo kErrorTable[] = {
#define TOLVEXSIM_ERROR(name, value, meaning) {value, #name, meaning},
#include "tolvexsim_error_table.inc"
#undef TOLVEXSIM_ERROR
};

// The table's entry for a code, or null for a code the SDK never sets.
inline constexpr const ErrorInfo* find_error(int32_t code) {
    for (const ErrorInfo& e : kErrorTable)
        if (e.code == code) return &e;
    return nullptr;
}

// A code as clients print a failure: "SDK error 10 (ERR_TIMEOUT: the
// time-out passed before the frame or event came)".
inline std::string describe_error(int32_t code) {
    const ErrorInfo* info = find_error(code);
    return "SDK error " + std::to_string(code) +
           (info ? std::string(" (") + info->name + ": " + info->meaning + ")" : " (not in the SDK's table)");
}

}  // namespace tolvexsim

#endif
