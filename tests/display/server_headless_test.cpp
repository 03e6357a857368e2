// Without a display: the preview window and the dialogs fail with their own
// code, and the camera goes on. Runs on a desktop of its own with no X
// display, whatever the environment has.
#include <gtest/gtest.h>

#include "tests/display/server_camera.h"

namespace {

constexpr long kNoDisplay = 29;

class ServerHeadless : public test::ServerCameraTest {
protected:
    void SetUp() override { open_camera(1); }

    // Expects the method to fail with "no display".
    template <class Call>
    void expect_no_display(const char* what, Call call) {
        EXPECT_FALSE(ok(call)) << what;
        EXPECT_EQ(last_error(), kNoDisplay) << what;
    }
};

}  // namespace

TEST_F(ServerHeadless, WindowsAndDialogsFailWithTheirCodeAndTheCameraGoesOn) {
    expect_no_display("CreateDisplayWindow", [&](VARIANT_BOOL* r) {
        return object_->CreateDisplayWindow(camera_, nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320, 240, 0, 0,
                                            r);
    });
    expect_no_display("START_DISPLAY",
                      [&](VARIANT_BOOL* r) { return object_->StreamVideoControl(camera_, START_DISPLAY, 0, r); });
    expect_no_display("DisplayPropertyPage",
                      [&](VARIANT_BOOL* r) { return object_->DisplayPropertyPage(camera_, 0, r); });
    expect_no_display("DisplayVideoFormatPage",
                      [&](VARIANT_BOOL* r) { return object_->DisplayVideoFormatPage(camera_, 0, r); });

    VARIANT_BOOL result = 0;
    float rate = -1;
    EXPECT_EQ(object_->QueryDisplayFrameRate(camera_, &rate, &result), S_OK);
    EXPECT_TRUE(result);
    EXPECT_EQ(rate, 0);
    EXPECT_EQ(object_->StreamVideoControl(camera_, STOP_STREAMING, 0, &result), S_OK);
    EXPECT_TRUE(result) << "the stream that started without its display stops";
}
