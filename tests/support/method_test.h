#pragma once
// What the tests of a method family share: a fresh object over a reset
// recording SDK, and small readers for what crossed to the SDK.

#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/recording_sdk/recording_sdk.h"
#include "tests/support/server_module.h"

namespace test {

// The bits of a pointer, as the SDK receives a pointer-width argument.
inline std::uint64_t bits_of(const void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }

// A record's bytes, to compare with what the SDK captured.
template <class Record>
rec::Bytes bytes_of(const Record& record) {
    const auto* begin = reinterpret_cast<const std::uint8_t*>(&record);
    return rec::Bytes(begin, begin + sizeof record);
}

inline std::uint32_t float_bits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// A settings record whose every byte differs from the others' and from those
// of records with another seed, so that a misplaced field shows.
inline TOLVEX_SNAPSHOT_COM patterned_settings(std::uint8_t seed = 0x10) {
    TOLVEX_SNAPSHOT_COM settings;
    auto* bytes = reinterpret_cast<std::uint8_t*>(&settings);
    for (size_t i = 0; i < sizeof settings; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i);
    return settings;
}
inline TOLVEX_SNAPSHOT_COM patterned_settings(long buffer_last_frame, long reserved1) {
    TOLVEX_SNAPSHOT_COM settings = patterned_settings();
    settings.bufferLastFrame = buffer_last_frame;
    settings.ulReserved1 = reserved1;
    return settings;
}

// The SDK's 92 bytes for a client record: the first 24 in place, the rest 4
// lower once bufferLastFrame is left out, slot 76 as the operation picks.
inline rec::Bytes sdk_settings(const TOLVEX_SNAPSHOT_COM& client, long slot76) {
    const rec::Bytes c = bytes_of(client);
    rec::Bytes sdk(c.begin(), c.begin() + 24);
    sdk.insert(sdk.end(), c.begin() + 28, c.end());
    std::memcpy(sdk.data() + 76, &slot76, 4);
    return sdk;
}

// One SDK argument as it should arrive: its bits and its width in bytes.
struct Expected {
    std::uint64_t bits;
    int width;
    bool any_bits = false;
};
inline Expected widened(long value) { return {static_cast<std::uint64_t>(static_cast<std::int64_t>(value)), 8}; }
inline Expected bits32(long value) { return {static_cast<std::uint32_t>(value), 4}; }
inline Expected byte(std::uint8_t value) { return {value, 1}; }
inline Expected pointer(const void* p) { return {bits_of(p), 8}; }
inline Expected single(float value) { return {float_bits(value), 4}; }
inline Expected single_bits(std::uint32_t bits) { return {bits, 4}; }
// The address of a record the server built: checked by its bytes instead.
inline Expected server_record() { return {0, 8, true}; }

// Also: the call ran inside the module's activation context (the test's own
// thread has none), as every method's does.
inline void expect_args(const rec::Call& call, const std::vector<Expected>& expected) {
    EXPECT_NE(call.actctx, 0u) << call.name << " ran outside the module state scope";
    ASSERT_EQ(call.args.size(), expected.size()) << call.name;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (!expected[i].any_bits) {
            EXPECT_EQ(call.args[i].bits, expected[i].bits) << call.name << " argument " << i;
        }
        EXPECT_EQ(call.args[i].width, expected[i].width) << call.name << " argument " << i;
    }
}

// Owns a BSTR; an empty one is the null BSTR.
class Bstr {
public:
    Bstr() = default;
    explicit Bstr(const std::wstring& text) : value_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { SysFreeString(value_); }

    BSTR get() const { return value_; }
    BSTR* address() { return &value_; }

private:
    BSTR value_ = nullptr;
};

// A method called with chosen arguments.
using Method = std::function<HRESULT(ItolvexCOM&, VARIANT_BOOL*)>;

// One method called with chosen arguments, and the one SDK call it must make:
// the function and each argument's bits as the SDK receives them.
struct SdkCallRow {
    const char* sdk_function;
    Method call;
    std::vector<std::uint64_t> args;
};

// A fresh object for each test, with the recording SDK reset.
class MethodTest : public ::testing::Test {
protected:
    void SetUp() override {
        rec::reset();
        object_ = ServerModule::get().create();
        ASSERT_TRUE(object_);
    }

    // Each row makes exactly its SDK call with exactly its arguments inside
    // the module state scope, stores the low 16 bits of the SDK's boolean,
    // and with a null result pointer calls nothing.
    void expect_rows(const std::vector<SdkCallRow>& rows) {
        for (const SdkCallRow& row : rows) {
            SCOPED_TRACE(row.sdk_function);
            rec::reset();
            rec::set_result(row.sdk_function, 0x00010002);
            VARIANT_BOOL result = 0;
            ASSERT_EQ(row.call(*object_.get(), &result), S_OK);
            ASSERT_EQ(rec::call_count(), 1u);
            const rec::Call call = rec::last();
            EXPECT_EQ(call.name, row.sdk_function);
            EXPECT_NE(call.actctx, 0u) << "the call ran outside the module state scope";
            ASSERT_EQ(call.args.size(), row.args.size());
            for (size_t i = 0; i < row.args.size(); ++i) EXPECT_EQ(call.arg(i).bits, row.args[i]) << "argument " << i;
            EXPECT_EQ(result, 2);

            rec::reset();
            EXPECT_EQ(row.call(*object_.get(), nullptr), E_POINTER);
            EXPECT_EQ(rec::call_count(), 0u);
        }
    }

    // Each method stores a failed SDK call as 0, and with a null result
    // pointer calls nothing.
    void expect_failures_stored(const std::vector<std::pair<const char*, Method>>& methods) {
        for (const auto& [sdk_function, method] : methods) {
            rec::reset();
            rec::set_result(sdk_function, 0);
            VARIANT_BOOL result = 7;
            EXPECT_EQ(method(*object_.get(), &result), S_OK) << sdk_function;
            EXPECT_EQ(result, 0) << sdk_function;

            rec::reset();
            EXPECT_EQ(method(*object_.get(), nullptr), E_POINTER) << sdk_function;
            EXPECT_EQ(rec::call_count(), 0u) << sdk_function;
        }
    }

    ComApartment apartment_;
    ComPtr<ItolvexCOM> object_;
};

}  // namespace test
