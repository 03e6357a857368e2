#pragma once
// What the tests of a method family share: a fresh object over a reset
// recording SDK, and small readers for what crossed to the SDK.

#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/recording_sdk/recording_sdk.h"
#include "tests/support/server_module.h"

namespace test {

// The bits of a pointer, as the SDK receives a pointer-width argument.
inline std::uint64_t bits_of(const void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }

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

// One method called with chosen arguments, and the one SDK call it must make:
// the function and each argument's bits as the SDK receives them.
struct SdkCallRow {
    const char* sdk_function;
    std::function<HRESULT(ItolvexCOM&, VARIANT_BOOL*)> call;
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

    // Each row makes exactly its SDK call with exactly its arguments, stores
    // the low 16 bits of the SDK's boolean, and with a null result pointer
    // calls nothing.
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
            ASSERT_EQ(call.args.size(), row.args.size());
            for (size_t i = 0; i < row.args.size(); ++i) EXPECT_EQ(call.arg(i).bits, row.args[i]) << "argument " << i;
            EXPECT_EQ(result, 2);

            rec::reset();
            EXPECT_EQ(row.call(*object_.get(), nullptr), E_POINTER);
            EXPECT_EQ(rec::call_count(), 0u);
        }
    }

    ComApartment apartment_;
    ComPtr<ItolvexCOM> object_;
};

}  // namespace test
