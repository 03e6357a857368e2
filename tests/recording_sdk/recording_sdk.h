// C++ view of the recording camera SDK for tests (header only). What is
// recorded, the output patterns and the default results are described in
// recording_sdk_control.h.
//
//   rec::reset();
//   rec::set_result("TolvexCameraOpen", 0xFFFFFFFF80000000);
//   ... call the server ...
//   const rec::Call c = rec::last();
//   EXPECT_EQ(c.name, "TolvexTakeSnapshot");
//   EXPECT_EQ(c.arg(0).bits, 0xFFFFFFFF80000000);
//   EXPECT_EQ(c.arg(1).bytes.i32(76), 7);
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "recording_sdk_control.h"

namespace rec {

// Captured memory, with readers for a field at a byte offset.
struct Bytes : std::vector<uint8_t> {
    using std::vector<uint8_t>::vector;

    template <class T>
    T at(size_t offset) const {
        if (offset + sizeof(T) > size()) throw std::out_of_range("rec::Bytes: offset past the end");
        T v;
        std::memcpy(&v, data() + offset, sizeof v);
        return v;
    }
    int32_t i32(size_t offset) const { return at<int32_t>(offset); }
    uint32_t u32(size_t offset) const { return at<uint32_t>(offset); }
    uint16_t u16(size_t offset) const { return at<uint16_t>(offset); }
    uint8_t u8(size_t offset) const { return at<uint8_t>(offset); }
    int64_t i64(size_t offset) const { return at<int64_t>(offset); }
    float f32(size_t offset) const { return at<float>(offset); }
    // Element `index` of an array of `size`-byte records.
    Bytes element(size_t index, size_t size) const {
        if ((index + 1) * size > this->size()) throw std::out_of_range("rec::Bytes: no such element");
        return Bytes(begin() + index * size, begin() + (index + 1) * size);
    }
};

struct Arg {
    uint64_t bits = 0;  // zero-extended from `width` bytes
    int width = 0;
    bool is_null = false;
    Bytes bytes;  // memory behind a typed pointer at entry
    std::string text;
    std::wstring wtext;
    Bytes out;                    // what the recording SDK wrote through it
    std::vector<uint64_t> items;  // pointer values of a pointer array

    int32_t i32() const { return static_cast<int32_t>(bits); }
    uint32_t u32() const { return static_cast<uint32_t>(bits); }
    uint8_t u8() const { return static_cast<uint8_t>(bits); }
    int64_t i64() const { return static_cast<int64_t>(bits); }
    float f32() const {
        const uint32_t b = u32();
        float v;
        std::memcpy(&v, &b, sizeof v);
        return v;
    }
};

struct Call {
    std::string name;
    uint32_t thread = 0;
    uint64_t result = 0;
    uint64_t actctx = 0;                          // 0: no activation context was active
    std::optional<std::wstring> actctx_manifest;  // root manifest path, when obtainable
    std::vector<Arg> args;

    const Arg& arg(size_t i) const {
        if (i >= args.size()) throw std::out_of_range(name + ": no argument " + std::to_string(i));
        return args[i];
    }
};

struct Registration {
    int kind = 0;  // REC_RGB_PREVIEW, REC_SNAPSHOT, REC_STREAMING
    int32_t pixel_format = 0;
    int32_t id = 0;
    bool removed = false;
    uint64_t camera = 0;
    uint64_t function = 0;
    uint64_t context = 0;
};

namespace detail {
inline void check(int32_t ok, std::string_view function) {
    if (!ok) throw std::invalid_argument("rec: not a camera SDK function: " + std::string(function));
}
}  // namespace detail

inline void reset() { rec_reset(); }

// Result of every later call of `function`, truncated to its result type.
inline void set_result(const std::string& function, uint64_t value) {
    detail::check(rec_set_result(function.c_str(), value), function);
}
// At most `limit` elements written per output argument (0: none).
inline void set_fill_limit(const std::string& function, int32_t limit) {
    detail::check(rec_set_fill_limit(function.c_str(), limit), function);
}
// Elements behind pointer argument `arg`, read and written.
inline void set_count(const std::string& function, int arg, int32_t count) {
    detail::check(rec_set_count(function.c_str(), arg, count), function);
}
// Bytes written through output argument `arg` in place of the pattern's first ones.
inline void set_output(const std::string& function, int arg, const void* bytes, size_t size) {
    detail::check(rec_set_output(function.c_str(), arg, bytes, size), function);
}
template <class T>
void set_output(const std::string& function, int arg, const T& value) {
    set_output(function, arg, &value, sizeof value);
}

namespace detail {
inline std::optional<Call> read_call(int32_t index) {
    rec_call_info info;
    if (!rec_get_call(index, &info)) return std::nullopt;
    Call c;
    c.name = info.name;
    c.thread = info.thread_id;
    c.result = info.result;
    c.actctx = info.actctx;
    if (info.actctx_manifest) c.actctx_manifest = info.actctx_manifest;
    for (int32_t k = 0; k < info.arg_count; ++k) {
        rec_arg_info a;
        if (!rec_get_arg(index, k, &a)) break;
        Arg arg;
        arg.bits = a.bits;
        arg.width = a.width;
        arg.is_null = a.is_null != 0;
        arg.bytes.assign(a.bytes, a.bytes + a.bytes_size);
        arg.text.assign(a.text, a.text_size);
        arg.wtext.assign(a.wtext, a.wtext_size);
        arg.out.assign(a.out, a.out + a.out_size);
        arg.items.assign(a.items, a.items + a.item_count);
        c.args.push_back(std::move(arg));
    }
    return c;
}
}  // namespace detail

inline std::vector<Call> calls() {
    std::vector<Call> result;
    const int32_t n = rec_call_count();
    for (int32_t i = 0; i < n; ++i)
        if (auto c = detail::read_call(i)) result.push_back(std::move(*c));
    return result;
}

inline std::vector<Call> calls(std::string_view function) {
    std::vector<Call> result;
    for (auto& c : calls())
        if (c.name == function) result.push_back(std::move(c));
    return result;
}

inline size_t call_count() { return static_cast<size_t>(rec_call_count()); }

inline Call last() {
    auto c = detail::read_call(rec_call_count() - 1);
    if (!c) throw std::runtime_error("rec: no call recorded");
    return std::move(*c);
}

inline std::vector<Registration> registrations() {
    std::vector<Registration> result;
    const int32_t n = rec_registration_count();
    for (int32_t i = 0; i < n; ++i) {
        rec_registration_info info;
        if (!rec_get_registration(i, &info)) break;
        result.push_back(
            {info.kind, info.pixel_format, info.id, info.removed != 0, info.camera, info.function, info.context});
    }
    return result;
}

// Delivers a frame through registration `index` (of registrations()) on this
// thread and returns the callback's result.
inline int32_t invoke_callback(size_t index, uint64_t frame, uint32_t length, uint32_t extra = 0) {
    int32_t result = 0;
    if (!rec_invoke_callback(static_cast<int32_t>(index), frame, length, extra, &result))
        throw std::out_of_range("rec: no registration " + std::to_string(index));
    return result;
}

}  // namespace rec
