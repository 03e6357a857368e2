// The simulated SDK through its own functions: the default cameras, the
// error codes, captures, triggers, groups, video and streaming with the
// removal guarantee. The program links the SDK's import library and loads
// the simulated tolvexapi.dll beside it.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "simulator/tolvexsim_errors.h"
#include "tests/simulator/sim_support.h"

using namespace tolvexsim;
using namespace simtest;

namespace {

// Calls the simulated SDK as a client would and checks results, error codes, pixels and the timing
// of deliveries. Most tests open a camera through a guard that closes it at the end of the scope;
// a failing call is followed at once by a look at the last error. Callbacks run on another thread
// and report through a shared record of atomics, which the test thread polls or reads after a
// stop, a removal or a close. That record must outlive the deliveries, so tests end the stream or
// the registration before it goes out of scope.
constexpr LONG kColour = 0, kMono = 1;

// An open camera for the test's length.
class Open {
public:
    // A constructor cannot use a fatal assertion, so a failed open is recorded, the handle stays
    // null and the test goes on; the destructor then has nothing to close.
    explicit Open(LONG number) : handle_(TolvexCameraOpen(number)) {
        EXPECT_NE(handle_, nullptr) << TolvexGetLastError();
    }
    ~Open() {
        if (handle_) TolvexCameraClose(handle_);
    }
    operator TOLVEX_HANDLE() const { return handle_; }

private:
    TOLVEX_HANDLE handle_;
};

// An address below 2^31 fits a positive signed 32-bit integer, so it survives being passed through
// a LONG.
bool low(const void* p) { return reinterpret_cast<uintptr_t>(p) < (uintptr_t{1} << 31); }

}  // namespace

TEST(SimulatedSdk, TwoDefaultCamerasWithTheirIdentities) {
    ASSERT_EQ(TolvexNumCameras(), 2);
    TOLVEX_VERSION versions[3];
    // The fill pattern makes an entry that the SDK did not write recognisable.
    std::memset(versions, 0x5A, sizeof versions);
    // The result is the number of cameras present, 2, even though there is room for one entry
    // here.
    EXPECT_EQ(TolvexEnumCameras(versions, 1), 2);
    EXPECT_EQ(versions[1].firmware, 0x5A5A5A5A);  // only as many as asked for
    EXPECT_EQ(TolvexEnumCameras(versions, 3), 2);
    EXPECT_NE(versions[0].serialnumber, 0);
    EXPECT_NE(versions[1].serialnumber, 0);
    EXPECT_NE(versions[0].serialnumber, versions[1].serialnumber);

    const struct {
        LONG number;
        float colour_format;
        LONG width, height, bits;
    } expected[] = {{kColour, 8, 2048, 1536, 12}, {kMono, 0, 1280, 1024, 10}};
    for (const auto& e : expected) {
        Open camera(e.number);
        const auto h = reinterpret_cast<uintptr_t>(static_cast<TOLVEX_HANDLE>(camera));
        // The handle must come back unchanged after being cut to 32 bits and sign-extended.
        // 0x12345678 does; 0x80000000 would return as 0xFFFFFFFF80000000 and fail.
        EXPECT_EQ(static_cast<uintptr_t>(static_cast<intptr_t>(static_cast<int32_t>(h))), h);
        float value;
        LONG flags, depth, id, external;
        ASSERT_TRUE(TolvexGetProperty(camera, 80, &value, &flags));
        EXPECT_EQ(value, e.colour_format);
        EXPECT_TRUE(flags & 0x10000);  // read-only
        ASSERT_TRUE(TolvexGetProperty(camera, 81, &value, &flags));
        EXPECT_EQ(value, e.width);
        ASSERT_TRUE(TolvexGetProperty(camera, 82, &value, &flags));
        EXPECT_EQ(value, e.height);
        ASSERT_TRUE(TolvexGetTruePixelDepth(camera, &depth));
        EXPECT_EQ(depth, e.bits);
        TOLVEX_VERSION v;
        ASSERT_TRUE(TolvexQueryVersion(camera, &v));
        EXPECT_EQ(v.serialnumber, versions[e.number].serialnumber);
        EXPECT_NE(v.firmware, 0);
        EXPECT_TRUE(TolvexGetCameraId(camera, &id));
        EXPECT_TRUE(TolvexQueryExternInterface(camera, &external));
        TOLVEX_FRAME_FORMAT format;
        float rate;
        ASSERT_TRUE(TolvexGetFormat(camera, &format, &rate));
        EXPECT_EQ(format.width, e.width);
        EXPECT_EQ(format.height, e.height);
        EXPECT_EQ(format.pixelFormat, 0);  // PF_8
        float rates[2] = {0, 0};
        // Again the full count comes back, 4, while only one rate is written: the first is the
        // current rate and the second entry keeps its zero.
        EXPECT_EQ(TolvexEnumAvailableFrameRates(camera, 1, rates), 4);
        EXPECT_EQ(rates[0], rate);
        EXPECT_EQ(rates[1], 0);
        TOLVEX_IMAGE_FORMAT image{};
        image.Size = 52;
        ASSERT_TRUE(TolvexGetVideoImageFormat(camera, &image));
        EXPECT_EQ(image.width, e.width);
        // The default format has one byte per pixel, so the colour camera's image takes 2048 *
        // 1536 = 3145728 bytes.
        EXPECT_EQ(image.ImageSize, e.width * e.height);
        // The caller states the structure's size in this field; a size of 0 is refused before the
        // structure can be filled.
        image.Size = 0;
        EXPECT_FALSE(TolvexGetStillImageFormat(camera, &image));
        EXPECT_EQ(TolvexGetLastErrorForCamera(camera), ERR_INVALID_ARGUMENT);
    }
    Open colour(kColour);
    float rates[8];
    ASSERT_GE(TolvexEnumAvailableFrameRates(colour, 8, rates), 1);
    EXPECT_GE(rates[0], 60);
}

TEST(SimulatedSdk, FailuresSetTheirCodesAndLeaveOtherCamerasAlone) {
    Open camera(kColour), other(kMono);
    EXPECT_EQ(TolvexCameraOpen(kColour), nullptr);  // open already
    EXPECT_EQ(TolvexGetLastError(), ERR_CAMERA_BUSY);
    EXPECT_EQ(TolvexCameraOpen(7), nullptr);
    EXPECT_EQ(TolvexGetLastError(), ERR_NO_SUCH_CAMERA);
    float value;
    LONG flags;
    TOLVEX_FRAME_FORMAT format{};
    TOLVEX_SNAPSHOT snap = snapshot_of(2048, 1536, 0);
    std::vector<uint8_t> frame(2048 * 1536);
    const auto bogus = reinterpret_cast<TOLVEX_HANDLE>(uintptr_t{0x12345});
    const struct {
        const char* what;
        std::function<BOOL()> call;
        TOLVEX_HANDLE camera;  // whose own last error is set, or null
        int32_t code;
    } cases[] = {
        {"bad handle", [&] { return TolvexGetProperty(bogus, 20, &value, &flags); }, nullptr, ERR_BAD_HANDLE},
        {"bad handle snapshot", [&] { return TolvexTakeSnapshot(bogus, &snap, frame.data()); }, nullptr,
         ERR_BAD_HANDLE},
        {"bad handle close", [&] { return TolvexCameraClose(bogus); }, nullptr, ERR_BAD_HANDLE},
        {"unknown property", [&] { return TolvexGetProperty(camera, 7, &value, &flags); }, camera,
         ERR_UNSUPPORTED_PROPERTY},
        {"colour gain on mono", [&] { return TolvexSetProperty(other, 41, 1, 0); }, other, ERR_UNSUPPORTED_PROPERTY},
        {"out of range", [&] { return TolvexSetProperty(camera, 20, -1, 0); }, camera, ERR_OUT_OF_RANGE},
        {"read only", [&] { return TolvexSetProperty(camera, 80, 8, 0); }, camera, ERR_READ_ONLY},
        {"impossible format", [&] { return TolvexSetFormat(camera, &format, 0); }, camera, ERR_IMPOSSIBLE_FORMAT},
        {"null value", [&] { return TolvexGetProperty(camera, 20, nullptr, &flags); }, camera, ERR_NULL_POINTER},
        {"null format", [&] { return TolvexSetFormat(camera, nullptr, 0); }, camera, ERR_NULL_POINTER},
        {"null buffer", [&] { return TolvexTakeSnapshot(camera, &snap, nullptr); }, camera, ERR_NULL_POINTER},
        {"null settings", [&] { return TolvexTakeSnapshot(camera, nullptr, frame.data()); }, camera, ERR_NULL_POINTER},
        {"not in fast frames", [&] { return TolvexTakeFastFrame(camera, frame.data()); }, camera,
         ERR_NOT_IN_FAST_FRAME_MODE},
        {"trigger mode", [&] { return TolvexSetTriggerMode(camera, 2); }, camera, ERR_INVALID_ARGUMENT},
        {"stream mode", [&] { return TolvexStreamVideoControl(camera, 7, nullptr); }, camera, ERR_INVALID_ARGUMENT},
        {"pause without stream", [&] { return TolvexStreamVideoControl(camera, 3, nullptr); }, camera,
         ERR_NOT_STREAMING},
        {"no such callback", [&] { return TolvexRemoveStreamingCallback(camera, 999); }, camera, ERR_NO_SUCH_CALLBACK},
        {"preview format", [&] { return BOOL(TolvexAddRgbPreviewCallback(camera, nullptr, nullptr, 2) != 0); }, camera,
         ERR_INVALID_ARGUMENT},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_EQ(TolvexGetLastError(), c.code) << c.what;
        if (c.camera) {
            EXPECT_EQ(TolvexGetLastErrorForCamera(c.camera), c.code) << c.what;
        }
    }
    EXPECT_EQ(TolvexGetLastErrorForCamera(bogus), ERR_BAD_HANDLE);
    // The other camera's state is its own.
    ASSERT_TRUE(TolvexGetProperty(other, 20, &value, &flags));
    EXPECT_EQ(value, 10.0f);
    float range[3];
    ASSERT_TRUE(TolvexPropertyRange(camera, 20, &range[0], &range[1], &range[2], &flags));
    EXPECT_LT(range[0], range[2]);
    EXPECT_LT(range[2], range[1]);
}

TEST(SimulatedSdk, ClosedHandlesNeverReachAnotherCamera) {
    TOLVEX_HANDLE first = TolvexCameraOpen(kMono);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(TolvexCameraClose(first));
    Open again(kMono);
    // The same camera gets a new handle value, so that a stale handle is recognised instead of
    // reaching the reopened camera.
    EXPECT_NE(static_cast<TOLVEX_HANDLE>(again), first);
    float value;
    LONG flags;
    EXPECT_FALSE(TolvexGetProperty(first, 20, &value, &flags));
    EXPECT_EQ(TolvexGetLastError(), ERR_BAD_HANDLE);
    // This close must fail as well; if it succeeded, it would shut the camera that the new handle
    // owns.
    EXPECT_FALSE(TolvexCameraClose(first));
}

TEST(SimulatedSdk, ExposureDoublesTheSignalAndSeededFramesRepeat) {
    // The grey patch of the scene, well inside: x 5/8..7/8, y 7/16..3/4 of the sensor.
    const struct {
        LONG number, width, height, bits;
        int green_dx;
    } cameras[] = {{kColour, 2048, 1536, 12, 1}, {kMono, 1280, 1024, 10, -1}};
    for (const auto& c : cameras) {
        std::vector<uint16_t> a(static_cast<size_t>(c.width) * c.height), b(a.size()), again(a.size());
        float black;
        {
            // The inner scope closes the camera before it is opened again below; a second open
            // while this one lasts would be refused as busy.
            Open camera(c.number);
            LONG flags;
            ASSERT_TRUE(TolvexGetProperty(camera, 86, &black, &flags));
            TOLVEX_SNAPSHOT s = snapshot_of(c.width, c.height, 1, 5);
            ASSERT_TRUE(TolvexTakeSnapshot(camera, &s, a.data())) << TolvexGetLastError();
            s.exposure = 10;
            ASSERT_TRUE(TolvexTakeSnapshot(camera, &s, b.data()));
        }
        // The 16-pixel margins keep the edges of the patch out of the mean. On the colour camera x
        // is 1280 + 16 = 1296 and the width 512 - 32 = 480, which ends at 1776, inside the patch's
        // edge at 1792.
        const int x = c.width * 5 / 8 + 16, y = c.height * 7 / 16 + 16, w = c.width / 4 - 32,
                  h = c.height * 5 / 16 - 32;
        // The black level is an offset that does not grow with exposure, so it must go before the
        // ratio is formed. With a black level of 100, means of 500 and 900 give a ratio of 2,
        // where the raw values would give 1.8.
        const double single = mean16(a, c.width, x, y, w, h, c.green_dx) - black;
        const double twice = mean16(b, c.width, x, y, w, h, c.green_dx) - black;
        // The signal must exceed 5% of full scale, about 205 at 12 bits and 51 at 10, so that the
        // ratio is not one of two tiny numbers.
        EXPECT_GT(single, 0.05 * (1 << c.bits));
        EXPECT_NEAR(twice / single, 2.0, 0.02);
        for (uint16_t v : a) ASSERT_LT(v, 1 << c.bits);  // aligned low
        // A camera opened again counts its frames from the start: the same pixels.
        Open camera(c.number);
        // The settings equal those of the first frame taken above, exposure 5 included, and this
        // is again the first frame after an open; both are needed for equal pixels.
        TOLVEX_SNAPSHOT s = snapshot_of(c.width, c.height, 1, 5);
        ASSERT_TRUE(TolvexTakeSnapshot(camera, &s, again.data()));
        EXPECT_TRUE(again == a);
    }
}

TEST(SimulatedSdk, HardwareTriggeredSnapshotTimesOut) {
    Open camera(kMono);
    TOLVEX_SNAPSHOT s = snapshot_of(64, 64, 0);
    s.useHwTrigger = 1;
    s.timeout = 50;
    std::vector<uint8_t> frame(64 * 64);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(TolvexTakeSnapshot(camera, &s, frame.data()));
    // The limit is 50 ms; the check allows 5 ms less for clock granularity but still tells a real
    // wait from an immediate failure.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 45ms);
    EXPECT_EQ(TolvexGetLastError(), ERR_TIMEOUT);
    EXPECT_EQ(TolvexGetLastErrorForCamera(camera), ERR_TIMEOUT);
}

TEST(SimulatedSdk, FastFramesWithTheSoftwareTrigger) {
    Open camera(kMono);
    TOLVEX_SNAPSHOT s = snapshot_of(320, 240, 0);
    // A generous limit, so that on a slow machine the trigger thread still gets to run before the
    // wait ends.
    s.timeout = 20000;
    std::vector<uint8_t> frame(320 * 240);
    ASSERT_TRUE(TolvexEnableFastFrames(camera, &s));
    // The take blocks until a trigger arrives, so the trigger has to come from a second thread.
    std::thread trigger([&] {
        std::this_thread::sleep_for(50ms);
        TolvexTriggerFastFrame(camera);
    });
    EXPECT_TRUE(TolvexTakeFastFrame(camera, frame.data())) << TolvexGetLastError();
    trigger.join();
    // The buffer began as zeros, so any difference shows that pixels were written.
    EXPECT_NE(frame, std::vector<uint8_t>(frame.size()));
    EXPECT_TRUE(TolvexForceTakeFastFrame(camera, frame.data()));
    EXPECT_TRUE(TolvexTakeFastFrameNoTrigger(camera, frame.data()));
    ASSERT_TRUE(TolvexSetTimeout(camera, FALSE, 30));
    // Left at 20000, the setting would override the camera's 30 ms and the next take would wait
    // for 20 seconds.
    s.timeout = 0;  // the camera's time-out
    // Enabling again without a disable in between is accepted and puts the changed settings in
    // force.
    ASSERT_TRUE(TolvexEnableFastFrames(camera, &s));
    EXPECT_FALSE(TolvexTakeFastFrame(camera, frame.data()));
    EXPECT_EQ(TolvexGetLastError(), ERR_TIMEOUT);
    ASSERT_TRUE(TolvexSetTriggerMode(camera, 1));
    // The trigger fires about 10 ms into the 30 ms wait, so a take that wrongly accepted it would
    // succeed.
    std::thread hardware([&] {
        std::this_thread::sleep_for(10ms);
        TolvexTriggerFastFrame(camera);  // a software trigger does not count in hardware mode
    });
    EXPECT_FALSE(TolvexTakeFastFrame(camera, frame.data()));
    hardware.join();
    ASSERT_TRUE(TolvexDisableFastFrames(camera));
    EXPECT_FALSE(TolvexDisableFastFrames(camera));
    EXPECT_EQ(TolvexGetLastError(), ERR_NOT_IN_FAST_FRAME_MODE);
}

namespace {

struct Frames {
    // Counts finished deliveries: it rises after the frame has been looked at, so a test that sees
    // 1 can rely on the other fields being set.
    std::atomic<int> count{0};
    std::atomic<int> inside{0};
    std::atomic<bool> after_removal{false};
    std::atomic<bool> removal_returned{false};
    std::atomic<bool> all_low{true};
    std::atomic<unsigned long> length{0};
    std::atomic<LONG> id{0};
    // Not atomic, so it has to be set before the stream starts and left alone while frames arrive.
    TOLVEX_HANDLE camera = nullptr;
};

LONG on_frame(void* context, void* frame, ULONG length) {
    auto* f = static_cast<Frames*>(context);
    // Raised first and lowered last, so a value of 0 after a stop or a removal means that no
    // delivery is still inside.
    ++f->inside;
    if (f->removal_returned) f->after_removal = true;
    if (!low(frame)) f->all_low = false;
    f->length = length;
    // The pause keeps each delivery open for a while, which makes it likely that a removal or a
    // stop meets one in progress.
    std::this_thread::sleep_for(2ms);
    ++f->count;
    --f->inside;
    return 0;
}

LONG remove_self(void* context, void* frame, ULONG length) {
    auto* f = static_cast<Frames*>(context);
    on_frame(context, frame, length);
    while (!f->id) std::this_thread::yield();
    // The removal is made from inside the very delivery it ends, so the SDK must not wait here for
    // that delivery to finish.
    if (!TolvexRemoveStreamingCallback(f->camera, f->id)) f->all_low = false;  // a failed removal shows here
    return 0;
}

}  // namespace

TEST(SimulatedSdk, SynchronousSnapshotsOfTwoCameras) {
    Open colour(kColour), mono(kMono);
    // The group call takes handles as 32-bit values; the cast is lossless because handles survive
    // sign extension, as checked for each default camera above.
    const LONG handles[2] = {static_cast<LONG>(reinterpret_cast<intptr_t>(static_cast<TOLVEX_HANDLE>(colour))),
                             static_cast<LONG>(reinterpret_cast<intptr_t>(static_cast<TOLVEX_HANDLE>(mono)))};
    // The two cameras use different sizes and pixel depths, so settings applied to the wrong
    // member would not go unnoticed.
    TOLVEX_SNAPSHOT a = snapshot_of(256, 128, 0), b = snapshot_of(128, 64, 1);
    const TOLVEX_SNAPSHOT* settings[2] = {&a, &b};
    Frames snapshots;
    const LONG id = TolvexAddSnapshotCallback(colour, on_frame, &snapshots);
    ASSERT_NE(id, 0);
    TOLVEX_HANDLE group = TolvexEnableSynchronousSnapshots(2, handles, settings);
    ASSERT_NE(group, nullptr) << TolvexGetLastError();
    const auto g = reinterpret_cast<uintptr_t>(group);
    EXPECT_EQ(static_cast<uintptr_t>(static_cast<intptr_t>(static_cast<int32_t>(g))), g);
    std::vector<uint8_t> fa(256 * 128);
    std::vector<uint16_t> fb(128 * 64);
    // The buffers stand in the order of the handles: 256 * 128 bytes for the colour camera, then
    // 128 * 64 two-byte pixels for the mono one.
    void* buffers[2] = {fa.data(), fb.data()};
    ASSERT_TRUE(TolvexTakeSynchronousSnapshots(group, buffers)) << TolvexGetLastError();
    EXPECT_NE(fa, std::vector<uint8_t>(fa.size()));
    EXPECT_NE(fb, std::vector<uint16_t>(fb.size()));
    EXPECT_EQ(snapshots.count, 1);  // the snapshot callbacks get the group's frame
    // The callback was registered on the colour camera, so it gets that camera's 32768 bytes and
    // not the other's.
    EXPECT_EQ(snapshots.length, 256u * 128u);
    ASSERT_TRUE(TolvexDisableSynchronousSnapshots(group));
    // Disabling ends the group's handle, so a later take is refused as a bad handle.
    EXPECT_FALSE(TolvexTakeSynchronousSnapshots(group, buffers));
    EXPECT_EQ(TolvexGetLastError(), ERR_BAD_HANDLE);
    // One bad member refuses the whole group, even though the first handle is good.
    const LONG with_bad[2] = {handles[0], 0x777};
    EXPECT_EQ(TolvexEnableSynchronousSnapshots(2, with_bad, settings), nullptr);
    EXPECT_EQ(TolvexGetLastError(), ERR_BAD_HANDLE);
    EXPECT_TRUE(TolvexRemoveSnapshotCallback(colour, id));
}

TEST(SimulatedSdk, VideoFramesIntoOneBufferAndOneWithItsLength) {
    Open camera(kMono);
    TOLVEX_FRAME_FORMAT f{0, 0, 320, 240, 0, 1, 0, 1, 0};
    ASSERT_TRUE(TolvexSetFormat(camera, &f, 100));
    // Room for three frames of 76800 bytes, which the SDK writes one after the other.
    std::vector<uint8_t> frames(320 * 240 * 3);
    ASSERT_TRUE(TolvexTakeVideo(camera, 3, frames.data()));
    // Consecutive frames: the moving square has moved, the counter changed.
    EXPECT_NE(std::memcmp(frames.data(), frames.data() + 320 * 240, 320 * 240), 0);
    EXPECT_FALSE(TolvexTakeVideo(camera, 0, frames.data()));
    LONG length = 100;  // too small a buffer
    EXPECT_FALSE(TolvexTakeVideoEx(camera, frames.data(), &length, 1000));
    EXPECT_EQ(TolvexGetLastError(), ERR_INVALID_ARGUMENT);
    // The length goes in as the buffer's capacity, 230400, and comes out as the bytes of the one
    // frame written, 76800.
    length = static_cast<LONG>(frames.size());
    ASSERT_TRUE(TolvexTakeVideoEx(camera, frames.data(), &length, 1000));
    EXPECT_EQ(length, 320 * 240);
    ASSERT_TRUE(TolvexSetProperty(camera, 20, 500, 0));  // a frame every 500 ms
    // The length still holds 76800 from the last call, enough for one frame, so what fails is the
    // 20 ms wait and not the buffer's size.
    EXPECT_FALSE(TolvexTakeVideoEx(camera, frames.data(), &length, 20));
    EXPECT_EQ(TolvexGetLastError(), ERR_TIMEOUT);
}

TEST(SimulatedSdk, StreamingDeliversAtTheFrameRateAndStopsWhenTold) {
    Open camera(kMono);
    // A short exposure, so that it is the requested rate of 30 and not the exposure that limits
    // the stream.
    ASSERT_TRUE(TolvexSetProperty(camera, 20, 1, 0));
    TOLVEX_FRAME_FORMAT f{0, 0, 640, 480, 0, 1, 0, 1, 0};
    ASSERT_TRUE(TolvexSetFormat(camera, &f, 30));
    Frames frames;
    const LONG id = TolvexAddStreamingCallback(camera, on_frame, &frames);
    ASSERT_GT(id, 0);
    ASSERT_TRUE(TolvexStreamVideoControl(camera, 1, nullptr));
    // Counting starts after the first delivery, so that the start-up time of the stream does not
    // lower the figure.
    ASSERT_TRUE(eventually([&] { return frames.count >= 1; }));
    const int first = frames.count;
    std::this_thread::sleep_for(1s);
    const int in_a_second = frames.count - first;
    EXPECT_GE(in_a_second, 10);  // 30 a second; a loaded machine drops some
    EXPECT_LE(in_a_second, 36);
    EXPECT_TRUE(frames.all_low);
    EXPECT_EQ(frames.length, 640u * 480u);
    ASSERT_TRUE(TolvexStreamVideoControl(camera, 3, nullptr));  // pause
    // A delivery may still be under way when the pause returns; it gets time to finish before the
    // count is taken as fixed.
    std::this_thread::sleep_for(100ms);
    const int paused = frames.count;
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(frames.count, paused);
    ASSERT_TRUE(TolvexStreamVideoControl(camera, 1, nullptr));
    ASSERT_TRUE(eventually([&] { return frames.count > paused; }));
    ASSERT_TRUE(TolvexStreamVideoControl(camera, 0, nullptr));
    // Unlike after the pause, the count is read at once: a stop has to return with no delivery
    // running and none to follow.
    const int stopped = frames.count;
    EXPECT_EQ(frames.inside, 0);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(frames.count, stopped);
    EXPECT_TRUE(TolvexRemoveStreamingCallback(camera, id));
}

TEST(SimulatedSdk, NoDeliveryAfterARemovalReturnsWhileFramesFlow) {
    Open camera(kMono);
    Frames frames;
    const LONG id = TolvexAddStreamingCallback(camera, on_frame, &frames);
    ASSERT_TRUE(TolvexStreamVideoControl(camera, 1, nullptr));
    // Waiting for three frames makes sure that the removal meets a stream in full flow and not one
    // still starting.
    ASSERT_TRUE(eventually([&] { return frames.count >= 3; }));
    ASSERT_TRUE(TolvexRemoveStreamingCallback(camera, id));
    // Set as soon as the removal has returned; a delivery that begins later finds it and marks
    // itself as late.
    frames.removal_returned = true;
    EXPECT_EQ(frames.inside, 0);
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(frames.after_removal);
    EXPECT_FALSE(TolvexRemoveStreamingCallback(camera, id));
    EXPECT_EQ(TolvexGetLastError(), ERR_NO_SUCH_CALLBACK);
    EXPECT_TRUE(TolvexStreamVideoControl(camera, 0, nullptr));
}

TEST(SimulatedSdk, ACallbackRemovesItselfOnTheDeliveryThread) {
    Open camera(kMono);
    Frames frames;
    frames.camera = camera;
    // The callback is registered and its id stored before the stream starts, because the callback
    // needs the id in its first delivery.
    frames.id = TolvexAddStreamingCallback(camera, remove_self, &frames);
    ASSERT_TRUE(TolvexStreamVideoControl(camera, 1, nullptr));
    ASSERT_TRUE(eventually([&] { return frames.count >= 1; }));
    std::this_thread::sleep_for(200ms);
    // The stream is still running, so a count that stays at 1 shows that the removal took effect
    // at once.
    EXPECT_EQ(frames.count, 1);
    EXPECT_TRUE(frames.all_low);
    EXPECT_TRUE(TolvexStreamVideoControl(camera, 0, nullptr));
}

TEST(SimulatedSdk, ClosingAStreamingCameraEndsItsDeliveries) {
    // A bare handle instead of the guard, since this test closes the camera itself while it
    // streams.
    TOLVEX_HANDLE camera = TolvexCameraOpen(kColour);
    ASSERT_NE(camera, nullptr);
    Frames frames, previews;
    ASSERT_GT(TolvexAddStreamingCallback(camera, on_frame, &frames), 0);
    // The lambda captures nothing, so it converts to the plain function pointer the SDK takes; a
    // wrong format is reported through the all_low flag, checked at the end.
    auto preview = [](void* context, void* frame, ULONG length, ULONG format) -> LONG {
        if (format != 6) static_cast<Frames*>(context)->all_low = false;
        return on_frame(context, frame, length);
    };
    ASSERT_GT(TolvexAddRgbPreviewCallback(camera, preview, &previews, 6), 0);
    ASSERT_TRUE(TolvexStreamVideoControl(camera, 1, nullptr));
    // Both kinds of callback must be running before the close, or it would prove nothing about the
    // one not yet started.
    ASSERT_TRUE(eventually([&] { return frames.count >= 2 && previews.count >= 2; }));
    ASSERT_TRUE(TolvexCameraClose(camera));
    frames.removal_returned = previews.removal_returned = true;
    EXPECT_EQ(frames.inside + previews.inside, 0);
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(frames.after_removal);
    EXPECT_FALSE(previews.after_removal);
    EXPECT_EQ(frames.length, 2048u * 1536u);
    // This preview format has four bytes per pixel, so a frame takes 12582912 bytes, while the raw
    // stream has one byte per pixel.
    EXPECT_EQ(previews.length, 2048u * 1536u * 4u);
    EXPECT_TRUE(previews.all_low);
}

TEST(SimulatedSdk, ConcurrentCallsOnOneCameraDoNotCorruptEachOther) {
    Open camera(kMono);
    Frames frames;
    TolvexAddStreamingCallback(camera, on_frame, &frames);
    ASSERT_TRUE(TolvexStreamVideoControl(camera, 1, nullptr));
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    // Cycles the exposure through 1 to 5 until told to stop, so that settings keep changing under
    // the captures of the other threads.
    std::thread setter([&] {
        for (int i = 0; !stop; ++i)
            if (!TolvexSetProperty(camera, 20, float(1 + i % 5), 0)) ++failures;
    });
    TOLVEX_SNAPSHOT fast = snapshot_of(128, 128, 0, 1);
    // Fast-frame mode is switched on before the thread starts, because a take outside that mode
    // fails and would count as a failure.
    ASSERT_TRUE(TolvexEnableFastFrames(camera, &fast));
    std::thread fast_frames([&] {
        std::vector<uint8_t> frame(128 * 128);
        for (int i = 0; i < 10; ++i)
            if (!TolvexForceTakeFastFrame(camera, frame.data())) ++failures;
    });
    std::thread snapper([&] {
        TOLVEX_SNAPSHOT s = snapshot_of(256, 256, 1, 1);
        std::vector<uint16_t> frame(256 * 256);
        for (int i = 0; i < 10; ++i)
            if (!TolvexTakeSnapshot(camera, &s, frame.data())) ++failures;
    });
    // The two capture threads end by themselves and are joined first; the setter runs until stop
    // is set, so it overlaps with all their captures.
    snapper.join();
    fast_frames.join();
    stop = true;
    setter.join();
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(TolvexDisableFastFrames(camera));
    EXPECT_TRUE(eventually([&] { return frames.count > 0; }));
    // The record was declared after the camera and is destroyed before it closes, so the stream
    // has to end here while the record still exists.
    EXPECT_TRUE(TolvexStreamVideoControl(camera, 0, nullptr));
}

TEST(SimulatedSdk, ResetRestoresTheDefaultsAndKeepsTheHandle) {
    Open camera(kColour);
    // Size, exposure and binning are all moved away from their defaults, so that each check after
    // the reset can fail.
    TOLVEX_FRAME_FORMAT f{0, 0, 512, 256, 1, 2, 1, 2, 1};
    ASSERT_TRUE(TolvexSetFormat(camera, &f, 30));
    ASSERT_TRUE(TolvexSetProperty(camera, 20, 20, 0));
    ASSERT_TRUE(TolvexStreamVideoControl(camera, 1, nullptr));
    ASSERT_TRUE(TolvexCameraReset(camera));
    float value, rate;
    LONG flags;
    ASSERT_TRUE(TolvexGetProperty(camera, 20, &value, &flags));
    EXPECT_EQ(value, 10.0f);
    // The same handle is used as before the reset, and the structure is overwritten, so the values
    // compared below come from the camera.
    ASSERT_TRUE(TolvexGetFormat(camera, &f, &rate));
    EXPECT_EQ(f.width, 2048);
    EXPECT_EQ(f.subSample_binning_X, 1);
    EXPECT_EQ(rate, 60.0f);
    // A pause needs a running stream, so its refusal serves as the test that the reset ended the
    // one started above.
    EXPECT_FALSE(TolvexStreamVideoControl(camera, 3, nullptr));  // the stream has stopped
    EXPECT_EQ(TolvexGetLastError(), ERR_NOT_STREAMING);
}
