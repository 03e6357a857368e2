#pragma once
// What every method of the interface does around its one camera SDK call:
// enter the module state scope, refuse null pointers the method itself uses,
// widen 32-bit handles and addresses, store the SDK's result by its kind.

#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <new>
#include <type_traits>

#include "platform/module_state.h"

namespace tolvex {

// A 32-bit handle or client address, sign-extended to whatever pointer-width
// type the SDK declares for it.
class Widened {
public:
    explicit constexpr Widened(long value) : value_(static_cast<std::intptr_t>(value)) {}
    template <class Pointee>
    operator Pointee*() const {
        return reinterpret_cast<Pointee*>(value_);
    }
    constexpr operator std::intptr_t() const { return value_; }

private:
    std::intptr_t value_;
};

constexpr Widened widen(long value) { return Widened(value); }

// The SDK's 32-bit boolean keeps its low 16 bits: success is 1, not VARIANT_TRUE.
template <class Result>
requires std::is_integral_v<Result>
void store_result(VARIANT_BOOL* out, Result result) {
    static_assert(sizeof(Result) == 4);
    *out = static_cast<VARIANT_BOOL>(static_cast<std::uint32_t>(result) & 0xFFFFu);
}

// A 32-bit number goes whole.
template <class Result>
requires std::is_integral_v<Result>
void store_result(long* out, Result result) {
    static_assert(sizeof(Result) == 4);
    *out = static_cast<long>(result);
}

// A pointer-width handle goes as its low 32 bits.
inline void store_result(long* out, void* handle) {
    *out = static_cast<long>(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle)));
}

// Whether the pointers that a method reads or writes itself are all there.
struct Required {
    bool present;
};
template <class... Pointers>
Required needs(const Pointers*... pointers) {
    return {((pointers != nullptr) && ...)};
}
// A pointer the method uses only when `used`.
inline Required needs_if(bool used, const void* pointer) { return {!used || pointer != nullptr}; }

// Ends a method early with an HRESULT of its own (a conversion or an
// allocation that failed); `out` is left unwritten.
struct MethodFailure {
    HRESULT result;
};
[[noreturn]] inline void fail_method(HRESULT result) { throw MethodFailure{result}; }

// Runs one method: `call` converts the arguments, makes the SDK call and
// returns the SDK's result, which is stored into `out`.
template <class Out, class Call>
HRESULT method_frame(Out* out, Required required, Call&& call) noexcept {
    platform::ModuleStateScope scope;
    if (!out || !required.present) return E_POINTER;
    try {
        store_result(out, call());
    } catch (const MethodFailure& failure) {
        return failure.result;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
    return S_OK;
}

template <class Out, class Call>
HRESULT method_frame(Out* out, Call&& call) noexcept {
    return method_frame(out, Required{true}, static_cast<Call&&>(call));
}

// A method with no SDK call: the frame alone.
inline HRESULT empty_frame() noexcept {
    platform::ModuleStateScope scope;
    return S_OK;
}

}  // namespace tolvex
