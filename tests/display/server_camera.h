#pragma once
// A fixture of the end-to-end display tests: a fresh object of the server
// beside the simulated SDK, with one camera open for the test and closed
// after it, on a single-threaded apartment (the dialogs are modal on it).

#include <gtest/gtest.h>

#include "tests/support/server_module.h"

namespace test {

class ServerCameraTest : public testing::Test {
protected:
    void open_camera(long number) {
        object_ = ServerModule::get().create();
        ASSERT_TRUE(object_);
        ASSERT_EQ(object_->CameraOpen(number, &camera_), S_OK);
        ASSERT_NE(camera_, 0);
    }
    void TearDown() override {
        if (camera_) ok([&](VARIANT_BOOL* r) { return object_->CameraClose(camera_, r); });
    }

    // A method's result, S_OK expected.
    template <class Call>
    bool ok(Call call) {
        VARIANT_BOOL result = 0;
        EXPECT_EQ(call(&result), S_OK);
        return result != 0;
    }
    long last_error() {
        long code = -1;
        EXPECT_EQ(object_->GetLastErrorForCamera(camera_, &code), S_OK);
        return code;
    }

    ComApartment apartment_{COINIT_APARTMENTTHREADED};
    ComPtr<ItolvexCOM> object_;
    long camera_ = 0;
};

}  // namespace test
