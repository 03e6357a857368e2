// Auto focus and the lens of a simulated camera, driven by a client through
// the server: a run sharpens the picture and leaves the focus near the best.

#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <thread>

#include "tests/devices/device_client.h"

namespace {

using devices::CameraClient;
using devices::LowBuffer;

// Camera 1 is monochrome, 1280 x 1024. The resolution target's vertical
// stripes of periods 8, 4 and 2 lie in this rectangle.
constexpr long kX = 256, kY = 400, kWidth = 384, kHeight = 200;
// A scene at 1300 mm is sharp at 500000 / 1300 = 384.6 steps.
constexpr float kSceneMm = 1300;
constexpr double kBestFocus = 500000.0 / 1300;
constexpr double kTolerance = 7;  // the search's 2 steps and the lens's depth of field

struct Window {
    long x, y, width, height;
};

// The client's own measure of sharpness: the mean difference between samples
// two apart across the window (behind the same colour of a Bayer filter).
double sharpness(CameraClient& client, const Window& w) {
    LowBuffer frame(client.frame_bytes());
    TOLVEX_SNAPSHOT_COM settings = client.snapshot_settings(false, 5000);
    VARIANT_BOOL ok = 0;
    EXPECT_TRUE(client.succeeds(client->TakeSnapshot(client.camera(), &settings, frame.address(), &ok), ok));
    const long width = settings.format.width;
    double sum = 0;
    for (long y = w.y; y < w.y + w.height; ++y)
        for (long x = w.x; x + 2 < w.x + w.width; ++x)
            sum += std::abs(int(frame.data()[y * width + x + 2]) - int(frame.data()[y * width + x]));
    return sum / (w.height * (w.width - 2));
}

float property(CameraClient& client, TOLVEX_PROPERTY id) {
    float value = -1;
    long flags = 0;
    VARIANT_BOOL ok = 0;
    EXPECT_TRUE(client.succeeds(client->GetProperty(client.camera(), id, &value, &flags, &ok), ok));
    return value;
}

void set_property(CameraClient& client, TOLVEX_PROPERTY id, float value) {
    VARIANT_BOOL ok = 0;
    ASSERT_TRUE(client.succeeds(client->SetProperty(client.camera(), id, value, TOLVEX_PROP_FLAG(0), &ok), ok));
}

float progress(CameraClient& client) {
    float percent = -1;
    VARIANT_BOOL ok = 0;
    EXPECT_TRUE(client.succeeds(client->AutoFocusQueryProgress(client.camera(), &percent, &ok), ok));
    return percent;
}

HRESULT start(CameraClient& client, VARIANT_BOOL* ok, long x = kX, long y = kY) {
    return client->AutoFocusStart(client.camera(), x, y, kWidth, kHeight, 0, 0, 0, ok);
}

// The slowest frame rate of camera 1: each probe of a run takes a frame.
void slow_down(CameraClient& client) {
    TOLVEX_FRAME_FORMAT_COM format = client.format();
    VARIANT_BOOL ok = 0;
    ASSERT_TRUE(client.succeeds(client->SetFormat(client.camera(), &format, 15, &ok), ok));
}

TEST(AutoFocus, ARunSharpensThePictureAndEndsNearTheBestFocus) {
    struct Case {
        long camera;
        Window window;  // over the resolution target's finest stripes
    } cases[] = {
        {1, {kX, kY, kWidth, kHeight}},  // monochrome, 1280 x 1024
        {0, {512, 620, 400, 200}},       // Bayer RGGB, 2048 x 1536
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.camera);
        CameraClient client(c.camera);
        set_property(client, ABS_FOCUS, kSceneMm);
        set_property(client, FOCUS, 100);
        const double blurred = sharpness(client, c.window);

        VARIANT_BOOL ok = 0;
        const Window& w = c.window;
        ASSERT_TRUE(
            client.succeeds(client->AutoFocusStart(client.camera(), w.x, w.y, w.width, w.height, 0, 0, 0, &ok), ok));
        const float early = progress(client);
        EXPECT_GE(early, 0);
        EXPECT_LE(early, 100);
        ASSERT_TRUE(client.succeeds(client->AutoFocusWait(client.camera(), 30000, &ok), ok));
        EXPECT_EQ(progress(client), 100);

        EXPECT_NEAR(property(client, FOCUS), kBestFocus, kTolerance);
        const double sharp = sharpness(client, c.window);
        EXPECT_GT(sharp, 3 * blurred) << "before " << blurred << ", after " << sharp;
    }
}

TEST(AutoFocus, WaitTimesOutStopEndsTheRunAndASecondStartIsRefused) {
    CameraClient client(1);
    slow_down(client);
    VARIANT_BOOL ok = 0;
    ASSERT_TRUE(client.succeeds(start(client, &ok), ok));
    EXPECT_TRUE(client.fails_with(start(client, &ok), ok, tolvexsim::ERR_BUSY_FOCUSING));
    EXPECT_TRUE(client.fails_with(client->AutoFocusWait(client.camera(), 50, &ok), ok, tolvexsim::ERR_TIMEOUT));
    ASSERT_TRUE(client.succeeds(client->AutoFocusStop(client.camera(), &ok), ok));
    EXPECT_LT(progress(client), 100);
    EXPECT_TRUE(client.succeeds(client->AutoFocusWait(client.camera(), 0, &ok), ok));
    // Nothing to stop or wait for.
    EXPECT_TRUE(client.succeeds(client->AutoFocusStop(client.camera(), &ok), ok));
    EXPECT_TRUE(client.succeeds(client->AutoFocusWait(client.camera(), -1, &ok), ok));
}

TEST(AutoFocus, AWaitOnOneThreadLeavesTheOthersFreeToFollowAndStopTheRun) {
    CameraClient client(1);
    slow_down(client);
    VARIANT_BOOL ok = 0;
    ASSERT_TRUE(client.succeeds(start(client, &ok), ok));
    HRESULT hr = E_FAIL;
    VARIANT_BOOL ended = 0;
    std::thread waiter([&] {
        test::ComApartment apartment;
        hr = client->AutoFocusWait(client.camera(), -1, &ended);
    });
    const float during = progress(client);  // answered while the other thread waits
    EXPECT_LT(during, 100);
    ASSERT_TRUE(client.succeeds(client->AutoFocusStop(client.camera(), &ok), ok));
    waiter.join();
    EXPECT_TRUE(client.succeeds(hr, ended));
}

TEST(AutoFocus, TheRectangleMustLieInsideTheFrame) {
    CameraClient client(1);
    VARIANT_BOOL ok = 0;
    EXPECT_TRUE(client.fails_with(start(client, &ok, 1280 - kWidth + 1), ok, tolvexsim::ERR_RECT_OUTSIDE_FRAME));
    EXPECT_TRUE(client.fails_with(start(client, &ok, 0, -1), ok, tolvexsim::ERR_RECT_OUTSIDE_FRAME));
    EXPECT_TRUE(client.fails_with(client->AutoFocusStart(client.camera(), 0, 0, 2, 2, 0, 0, 0, &ok), ok,
                                  tolvexsim::ERR_INVALID_ARGUMENT));
}

TEST(AutoLens, InitialisingMovesTheLensHomeAndStopsARun) {
    CameraClient client(1);
    set_property(client, FOCUS, 100);
    set_property(client, IRIS, 40);
    VARIANT_BOOL ok = 0;
    ASSERT_TRUE(client.succeeds(client->InitAutoLens(client.camera(), 0, &ok), ok));
    EXPECT_EQ(property(client, FOCUS), 500);
    EXPECT_EQ(property(client, IRIS), 100);

    // Once initialised, only a forced initialisation moves it again.
    set_property(client, FOCUS, 100);
    ASSERT_TRUE(client.succeeds(client->InitAutoLens(client.camera(), 0, &ok), ok));
    EXPECT_EQ(property(client, FOCUS), 100);
    slow_down(client);
    ASSERT_TRUE(client.succeeds(start(client, &ok), ok));
    ASSERT_TRUE(client.succeeds(client->InitAutoLens(client.camera(), 2, &ok), ok));
    EXPECT_EQ(property(client, FOCUS), 500);
    EXPECT_TRUE(client.succeeds(client->AutoFocusWait(client.camera(), 0, &ok), ok));
}

// The grey patch of camera 1's scene (reflectance 0.5) reads about 100 of
// 255 fully open at the default exposure; the iris dims it in proportion.
TEST(AutoIris, ClosesTheIrisUntilTheRegionMeetsItsTarget) {
    CameraClient client(1);
    constexpr long kPatchX = 850, kPatchY = 500, kPatchSize = 200;
    VARIANT_BOOL ok = 0;
    ASSERT_TRUE(client.succeeds(
        client->OneShotAutoIris(client.camera(), 50, kPatchX, kPatchY, kPatchSize, kPatchSize, &ok), ok));
    const float iris = property(client, IRIS);
    EXPECT_GT(iris, 35);
    EXPECT_LT(iris, 65);

    LowBuffer frame(client.frame_bytes());
    TOLVEX_SNAPSHOT_COM settings = client.snapshot_settings(false, 5000);
    settings.exposure = property(client, exposure);
    ASSERT_TRUE(client.succeeds(client->TakeSnapshot(client.camera(), &settings, frame.address(), &ok), ok));
    double sum = 0;
    for (long y = kPatchY; y < kPatchY + kPatchSize; ++y)
        for (long x = kPatchX; x < kPatchX + kPatchSize; ++x) sum += frame.data()[y * settings.format.width + x];
    EXPECT_NEAR(sum / (kPatchSize * kPatchSize), 50, 6);
}

}  // namespace
