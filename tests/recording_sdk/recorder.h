// The recording engine behind every exported camera SDK function. What an
// argument records and whether it is an output follows from its C++ type;
// only array lengths need a table (count rules in recorder.cpp).
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "sdk/tolvexapi.h"

namespace recording {

struct ArgLog {
    uint64_t bits = 0;
    int32_t width = 0;
    bool is_null = false;
    std::vector<uint8_t> bytes;
    std::string text;
    std::wstring wtext;
    std::vector<uint8_t> out;
    std::vector<uint64_t> items;
};

struct CallLog {
    std::string name;
    uint32_t thread_id = 0;
    uint64_t result = 0;
    uint64_t actctx = 0;
    bool manifest_known = false;
    std::wstring manifest;
    std::vector<ArgLog> args;
};

// What the test set for one function.
struct FunctionSettings {
    std::optional<uint64_t> result;
    int32_t fill_limit = -1;  // -1: no limit
    std::map<int32_t, int32_t> counts;
    std::map<int32_t, std::vector<uint8_t>> outputs;
};

// Whether `name` is one of the camera SDK functions this DLL exports.
bool is_sdk_function(const char* name);

// Whether [p, p + size) is committed memory that may be read (or written).
bool accessible(const void* p, size_t size, bool write);

// One call in progress. Takes the test's settings at entry, is filled
// argument by argument without a lock, and enters the log in finish().
class Recorder {
public:
    Recorder(const char* name, const uint64_t* raw, size_t argc);

    ArgLog& arg(size_t i) { return call_.args[i]; }
    // Elements behind pointer argument i: the test's count, else the
    // function's count rule, else 1; never negative.
    size_t count_of(size_t i) const;

    void capture_memory(size_t i, const void* p, size_t size);
    void capture_record_pointers(size_t i, const void* const* items, size_t record_size);
    void capture_pointers(size_t i, const void* const* items);
    template <class C>
    void capture_string(size_t i, const C* s);

    // Writes `count_of(i)` elements (at most the fill limit) made by
    // `pattern(i, k, element)`, then the test's bytes over their start.
    template <class Pattern>
    void write_output(size_t i, void* p, size_t element_size, Pattern pattern);

    // Decides the result, applies the call's effect on groups and
    // registrations, and logs the call. Returns the result's bits.
    uint64_t finish(size_t result_size, bool boolean);

private:
    void write_bytes(size_t i, void* p, std::vector<uint8_t> bytes);

    CallLog call_;
    std::vector<uint64_t> raw_;
    FunctionSettings settings_;
    int32_t group_size_ = 0;  // cameras of the group named by argument 0, if any
};

template <class C>
void Recorder::capture_string(size_t i, const C* s) {
    if (!s) return;
    // Read page by page so that a bad pointer is recorded, not followed.
    std::basic_string<C> text;
    uintptr_t checked_end = 0;  // end of the last page found readable
    for (const C* c = s;; ++c) {
        const uintptr_t end = reinterpret_cast<uintptr_t>(c + 1);
        if (end > checked_end) {
            if (!accessible(c, sizeof(C), false)) return;
            checked_end = ((end - 1) | 0xFFF) + 1;
        }
        if (*c == 0) break;
        text.push_back(*c);
    }
    if constexpr (std::is_same_v<C, char>)
        call_.args[i].text = std::move(text);
    else
        call_.args[i].wtext = std::move(text);
}

template <class Pattern>
void Recorder::write_output(size_t i, void* p, size_t element_size, Pattern pattern) {
    size_t count = count_of(i);
    if (settings_.fill_limit >= 0) count = std::min(count, static_cast<size_t>(settings_.fill_limit));
    std::vector<uint8_t> bytes(count * element_size);
    for (size_t k = 0; k < count; ++k) pattern(i, k, bytes.data() + k * element_size);
    write_bytes(i, p, std::move(bytes));
}

// ---- Per type: what an argument records -----------------------------------

template <class T>
uint64_t raw_bits(T v) {
    if constexpr (std::is_same_v<T, float>) {
        uint32_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    } else if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<uintptr_t>(v);
    } else {
        return static_cast<std::make_unsigned_t<T>>(v);
    }
}

template <class T>
constexpr bool is_address_only_v =
    std::is_same_v<T, HWND> || std::is_void_v<std::remove_pointer_t<T>> || std::is_function_v<std::remove_pointer_t<T>>;

template <class T>
void capture(Recorder& r, size_t i, T v) {
    ArgLog& a = r.arg(i);
    a.bits = raw_bits(v);
    a.width = sizeof(T);
    if constexpr (std::is_pointer_v<T>) {
        a.is_null = v == nullptr;
        using P = std::remove_cv_t<std::remove_pointer_t<T>>;
        if constexpr (is_address_only_v<T>) {
        } else if constexpr (std::is_same_v<P, char> || std::is_same_v<P, wchar_t>) {
            r.capture_string(i, v);
        } else if constexpr (std::is_pointer_v<P>) {
            using Record = std::remove_cv_t<std::remove_pointer_t<P>>;
            const void* const* items = reinterpret_cast<const void* const*>(v);
            if constexpr (std::is_void_v<Record>)
                r.capture_pointers(i, items);
            else
                r.capture_record_pointers(i, items, sizeof(Record));
        } else {
            r.capture_memory(i, v, r.count_of(i) * sizeof(P));
        }
    }
}

// The pattern element k of output argument i receives (see the control header).
template <class P>
void pattern(size_t i, size_t k, uint8_t* dst) {
    if constexpr (std::is_same_v<P, LONG>) {
        const uint32_t v = 0x4C000000u | static_cast<uint32_t>(i) << 16 | static_cast<uint32_t>(k);
        std::memcpy(dst, &v, sizeof v);
    } else if constexpr (std::is_same_v<P, float>) {
        const float v = 1000.0f * static_cast<float>(i) + static_cast<float>(k) + 0.25f;
        std::memcpy(dst, &v, sizeof v);
    } else if constexpr (std::is_same_v<P, LONGLONG>) {
        const uint64_t v = 0x3634000000000000ull | static_cast<uint64_t>(i) << 16 | k;
        std::memcpy(dst, &v, sizeof v);
    } else if constexpr (std::is_same_v<P, UCHAR>) {
        *dst = static_cast<uint8_t>(0xA0 + i + k);
    } else {
        static_assert(std::is_class_v<P> && sizeof(P) % 4 == 0, "records are 32-bit words");
        for (uint32_t w = 0; w < sizeof(P) / 4; ++w) {
            const uint32_t v = 0x52000000u | static_cast<uint32_t>(i) << 16 | static_cast<uint32_t>(k & 0xFF) << 8 | w;
            std::memcpy(dst + 4 * w, &v, sizeof v);
        }
    }
}

template <class T>
void fill(Recorder& r, size_t i, T v) {
    if constexpr (std::is_pointer_v<T> && !is_address_only_v<T>) {
        using P = std::remove_pointer_t<T>;
        if constexpr (!std::is_const_v<P> && !std::is_pointer_v<P>) r.write_output(i, v, sizeof(P), pattern<P>);
    }
}

template <class R>
R from_bits(uint64_t bits) {
    if constexpr (std::is_pointer_v<R>)
        return reinterpret_cast<R>(static_cast<uintptr_t>(bits));
    else
        return static_cast<R>(static_cast<std::make_unsigned_t<R>>(bits));
}

// The body of every exported function.
template <class R, class... A>
R record(const char* name, A... args) {
    const uint64_t raw[sizeof...(A) + 1] = {raw_bits(args)..., 0};
    Recorder r(name, raw, sizeof...(A));
    size_t i = 0;
    (capture(r, i++, args), ...);
    i = 0;
    (fill(r, i++, args), ...);
    return from_bits<R>(r.finish(sizeof(R), std::is_same_v<R, BOOL>));
}

}  // namespace recording
