// The bad-input table beside the simulated SDK: every method, with every bad
// value of tests/robustness/bad_input.h, comes back without a crash and
// without a write past the end of any buffer it was given (each ends where
// an inaccessible page begins), with an HRESULT of the server's own list,
// and, where the SDK refused, with a code of the SDK's error table as the
// last error; a camera handle that names nothing or a closed camera is
// refused with the bad-handle code.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "simulator/tolvexsim_errors.h"
#include "tests/robustness/bad_input.h"
#include "tests/support/server_module.h"

namespace {

using robustness::Arguments;
using robustness::BadValue;
using robustness::Method;

const std::set<std::int32_t> kDocumented = {
#define TOLVEXSIM_ERROR(name, value, meaning) value,
#include "simulator/tolvexsim_error_table.inc"
#undef TOLVEXSIM_ERROR
};

const std::set<HRESULT> kServerResults = {S_OK, E_POINTER, E_FAIL, E_INVALIDARG, E_OUTOFMEMORY};

class BadInputSimulated : public ::testing::Test {
protected:
    void SetUp() override {
        // Dialogs close at once, should a display be there.
        SetEnvironmentVariableA("TOLVEX_SIM_DIALOG_AUTOCLOSE", "cancel:0");
        object_ = test::ServerModule::get().create();
        ASSERT_TRUE(object_);
        object_->CameraOpen(0, &camera_);
        object_->CameraOpen(1, &closed_camera_);
        VARIANT_BOOL closed = 0;
        object_->CameraClose(closed_camera_, &closed);
        ASSERT_NE(camera_, 0);
        ASSERT_EQ(closed, 1);
    }
    void TearDown() override {
        VARIANT_BOOL closed = 0;
        object_->CameraClose(camera_, &closed);
    }

    long last_error() {
        long error = -1;
        object_->GetLastError(&error);
        return error;
    }

    test::ComApartment apartment_;
    test::ComPtr<ItolvexCOM> object_;
    long camera_ = 0, closed_camera_ = 0;
};

TEST_F(BadInputSimulated, EveryMethodSurvivesEveryBadValue) {
    const std::vector<Method> methods = robustness::methods_of(test::ServerModule::get().handle());
    ASSERT_EQ(methods.size(), 110u);
    size_t cases = 0;
    for (const Method& m : methods) {
        SCOPED_TRACE(m.name);
        Arguments::Setting setting;
        setting.camera = camera_;
        setting.closed_camera = closed_camera_;
        setting.recording_sdk = false;
        setting.address_bytes = 32 << 20;
        const Arguments a(m, setting);
        EXPECT_TRUE(kServerResults.count(robustness::call(object_.get(), m, a, nullptr)));
        const std::vector<BadValue> bad = a.bad_values();
        for (const BadValue& v : bad) {
            SCOPED_TRACE(v.what);
            ++cases;
            const HRESULT hr = robustness::call(object_.get(), m, a, &v);
            EXPECT_TRUE(kServerResults.count(hr)) << std::hex << hr;
            // Numeric results carry their own meaning; a boolean 0 is a refusal.
            if (hr != S_OK || robustness::makes_no_sdk_call(m.name) || !m.has_retval() || m.params.back().wide_result ||
                m.params[v.param].retval)
                continue;
            std::uint16_t result = 0;
            std::memcpy(&result, a.result(), sizeof result);
            const long error = last_error();
            if (result == 0) {
                EXPECT_NE(error, 0);
                EXPECT_TRUE(kDocumented.count(error)) << "undocumented code " << error;
            }
            const robustness::Param& p = m.params[v.param];
            if (p.name == "hCamera") {
                EXPECT_EQ(result, 0);
                EXPECT_EQ(error, tolvexsim::ERR_BAD_HANDLE);
            }
        }
    }
    std::printf("%zu methods, %zu bad values\n", methods.size(), cases);
}

}  // namespace
