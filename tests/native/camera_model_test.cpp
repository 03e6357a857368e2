// The camera model: properties, formats, captures, triggers, the stream and
// the removal guarantee of its deliveries, under the sanitizers.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <chrono>
#include <thread>
#include <vector>

#include "simulator/failure.h"
#include "simulator/model/camera.h"
#include "tests/native/failure_of.h"
#include "simulator/model/registry.h"

using namespace tolvexsim;
using namespace tolvexsim::model;
using namespace std::chrono_literals;

namespace {

// A small camera, so that the sanitizers keep up.
CameraDescription small_camera(int32_t serial) {
    // Everything not set here, such as the filter and the 12 bits a sample, comes from the first
    // default camera. At 128x96 a frame has 12288 pixels instead of 2048x1536 = 3145728, 256 times
    // fewer.
    CameraDescription d = default_cameras()[0];
    d.width = 128, d.height = 96, d.serial = serial, d.seed = serial;
    // Highest rate first, the order the configuration parser also produces. The format test
    // selects 50 from this list and expects 33 to be refused, so both depend on these two values.
    d.frame_rates = {200, 50};
    return d;
}

// Ties an open camera to a scope: the destructor closes it by its handle, so the number is
// released even when an expectation in the test has failed. Objects declared after it in a test
// are destroyed before the camera closes, so a callback's context must be out of use by then.
struct OpenCamera {
    explicit OpenCamera(int32_t number) : camera(registry().open(number, small_camera(1000 + number))) {}
    ~OpenCamera() { registry().close(camera->handle()); }
    std::shared_ptr<Camera> camera;
};

// The whole sensor with a 1 ms exposure, so that a capture spends its time in the trigger wait a
// test wants to see and not in exposing.
SnapshotSettings settings_for(const Camera& c) {
    SnapshotSettings s;
    s.exposure_ms = 1;
    s.format = full_format(c.description());
    return s;
}

}  // namespace

TEST(CameraModel, HandlesAreSignExtensibleAndNeverReused) {
    uintptr_t first;
    {
        OpenCamera a(40);
        first = a.camera->handle();
        // Cuts the handle to 32 bits, extends the sign and expects the same value back. 0x7FFFFFFF
        // would survive this, while 0x80000000 would come back as 0xFFFFFFFF80000000 on a 64-bit
        // build.
        EXPECT_EQ(static_cast<uintptr_t>(static_cast<intptr_t>(static_cast<int32_t>(first))), first);
        // Camera 40 is still open through a, so a second open of the number is refused although
        // the description carries another serial.
        EXPECT_EQ(failure_of([] { registry().open(40, small_camera(1)); }), ERR_CAMERA_BUSY);
    }
    // The scope above has closed the camera; its old handle must find nothing rather than a closed
    // object.
    EXPECT_EQ(registry().find(first), nullptr);
    // The same number is free again but gets a larger handle, so a client that kept the old value
    // cannot reach the new camera by accident.
    OpenCamera b(40);
    EXPECT_GT(b.camera->handle(), first);
}

TEST(CameraModel, PropertiesKeepTheirRanges) {
    OpenCamera o(41);
    Camera& c = *o.camera;
    // Pairs of rows mark the borders: black level 1024 passes and 1025 does not, flipping 3 passes
    // and the fraction 1.5 does not. Demosaicing method 4 is refused although the larger 8 is
    // accepted, so that property is checked against a set of values and not a plain range.
    const struct {
        int32_t id;
        float value;
        int32_t code;
    } cases[] = {
        {kExposure, 20, ERR_NONE},
        {kExposure, 0, ERR_OUT_OF_RANGE},
        {kExposure, NAN, ERR_OUT_OF_RANGE},
        {kGain, 17, ERR_OUT_OF_RANGE},
        {kColourFormat, 8, ERR_READ_ONLY},
        {kTemperature, 1, ERR_READ_ONLY},
        {7, 0, ERR_UNSUPPORTED_PROPERTY},
        {kDemosaicingMethod, 4, ERR_OUT_OF_RANGE},
        {kDemosaicingMethod, 8, ERR_NONE},
        {kFlipping, 1.5f, ERR_OUT_OF_RANGE},
        {kFlipping, 3, ERR_NONE},
        {kBlackLevel, 1024, ERR_NONE},
        {kBlackLevel, 1025, ERR_OUT_OF_RANGE},
    };
    for (const auto& t : cases) {
        // Remembers the value so that a refused write can be shown to change nothing. Id 7 is
        // unsupported, so it is neither read here nor compared afterwards.
        const float before = t.id == 7 ? 0 : c.property(t.id).value;
        // The NAN row needs care in any range check: NAN compares false with both limits, so a
        // check for "below minimum or above maximum" would let it in. Were it stored, the
        // comparison with the old value below would fail too, as NAN equals nothing.
        EXPECT_EQ(failure_of([&] { c.set_property(t.id, t.value, 0); }), t.code) << t.id << " " << t.value;
        if (t.code == ERR_NONE)
            EXPECT_EQ(c.property(t.id).value, t.value);
        else if (t.id != 7)
            EXPECT_EQ(c.property(t.id).value, before) << t.id;
    }
    // The row above tried to write exactly the value the property already has, and was still
    // refused as read only.
    EXPECT_EQ(c.property(kColourFormat).value, 8.0f);
    EXPECT_EQ(c.property(kMaxWidth).value, 128.0f);
    c.set_property(kExposure, 5, flag::kAuto | flag::kReadOnly);
    EXPECT_EQ(c.property(kExposure).flags, flag::kAuto);  // only the flags the property honours
    // The exposure is 5 at this point and was 20 before that, so the 10 expected next can only
    // come from the reset.
    c.reset();
    EXPECT_EQ(c.property(kExposure).value, 10.0f);
}

TEST(CameraModel, FormatsKeepTheFilterPhaseAndFitTheSensor) {
    OpenCamera o(42);
    Camera& c = *o.camera;
    // Most refused rows break one rule at a time: an odd x offset of 1, an odd width of 63, an
    // offset of -2, a width of 0. An odd start or size would shift or cut the 2x2 filter pattern.
    const struct {
        FrameFormat f;
        bool ok;
    } cases[] = {
        {{0, 0, 128, 96, 0, 1, 0, 1, 0}, true}, {{2, 4, 60, 40, 1, 2, 1, 2, 0}, true},
        {{1, 0, 64, 32, 0, 1, 0, 1, 0}, false}, {{0, 0, 63, 32, 0, 1, 0, 1, 0}, false},
        {{0, 0, 66, 32, 0, 2, 0, 1, 0}, false}, {{0, 0, 32, 32, 0, 3, 0, 1, 0}, false},
        {{0, 0, 32, 32, 2, 1, 0, 1, 0}, false}, {{-2, 0, 32, 32, 0, 1, 0, 1, 0}, false},
        {{0, 0, 0, 32, 0, 1, 0, 1, 0}, false},  {{0, 0, 32, 24, 0, 4, 1, 4, 1}, true},
    };
    for (const auto& t : cases) {
        // A copy, since set_format may change the camera's format. A refused format must leave the
        // previous accepted one in force, so the expected state carries over from row to row.
        const FrameFormat before = c.format();
        const int32_t code = failure_of([&] { c.set_format(t.f, 0); });
        EXPECT_EQ(code, t.ok ? ERR_NONE : ERR_IMPOSSIBLE_FORMAT) << t.f.x_offset << " " << t.f.width;
        EXPECT_EQ(c.format(), t.ok ? t.f : before);
    }
    // The format itself is the current, valid one, so the refusal can only be about the rate: 33
    // is not among 200 and 50. The rate 0 used in the loop is accepted.
    EXPECT_EQ(failure_of([&] { c.set_format(c.format(), 33); }), ERR_OUT_OF_RANGE);
    c.set_format(c.format(), 50);
    EXPECT_EQ(c.frame_rate(), 50.0f);
}

TEST(CameraModel, HardwareTriggeredSnapshotTimesOutOrFires) {
    OpenCamera o(43);
    Camera& c = *o.camera;
    SnapshotSettings s = settings_for(c);
    s.hardware_trigger = 1;
    // Nobody fires during the first snapshot, so this is the time the test spends waiting for the
    // expected timeout.
    s.timeout_ms = 30;
    std::vector<uint8_t> frame(frame_bytes_of(s.format));
    EXPECT_EQ(failure_of([&] { c.take_snapshot(s, frame.data()); }), ERR_TIMEOUT);
    // Now the limit is only a backstop: far longer than the 50 ms until the trigger, so that a
    // slow run under a sanitizer does not end in a timeout.
    s.timeout_ms = 20000;
    // take_snapshot blocks the test's own thread, so the trigger has to come from another one. The
    // sleep gives the snapshot time to reach its wait first.
    std::thread trigger([&] {
        std::this_thread::sleep_for(50ms);
        c.fire_hardware_trigger();
    });
    EXPECT_EQ(failure_of([&] { c.take_snapshot(s, frame.data()); }), ERR_NONE);
    // The thread uses c by reference and must end before the camera closes. The check above is an
    // EXPECT, not an ASSERT, so that a failure still reaches this join.
    trigger.join();
}

TEST(CameraModel, FastFramesWaitForTheSoftwareTrigger) {
    OpenCamera o(44);
    Camera& c = *o.camera;
    std::vector<uint8_t> frame(128 * 96);
    // Even a forced take needs the mode to be enabled first.
    EXPECT_EQ(failure_of([&] { c.take_fast_frame(frame.data(), Camera::FastTake::Force); }),
              ERR_NOT_IN_FAST_FRAME_MODE);
    SnapshotSettings s = settings_for(c);
    s.timeout_ms = 30;
    c.enable_fast_frames(s);
    EXPECT_EQ(failure_of([&] { c.take_fast_frame(frame.data(), Camera::FastTake::WaitForTrigger); }), ERR_TIMEOUT);
    // The trigger comes before the take, on the same thread. If it were lost when nobody waits,
    // the next take would time out after 30 ms.
    c.trigger_fast_frame();  // latched until a take uses it
    EXPECT_EQ(failure_of([&] { c.take_fast_frame(frame.data(), Camera::FastTake::WaitForTrigger); }), ERR_NONE);
    EXPECT_EQ(failure_of([&] { c.take_fast_frame(frame.data(), Camera::FastTake::NoTrigger); }), ERR_NONE);
    // The camera's timeout becomes 20 s and the settings' own becomes 0 before the mode is enabled
    // anew. The take below is expected to report the end of the mode and not ERR_TIMEOUT, so it
    // has to keep waiting past the 50 ms until the other thread disables it.
    c.set_timeout(false, 20000);
    s.timeout_ms = 0;
    c.enable_fast_frames(s);
    std::thread disable([&] {
        std::this_thread::sleep_for(50ms);
        c.disable_fast_frames();
    });
    // Leaving the mode ends a take that waits.
    EXPECT_EQ(failure_of([&] { c.take_fast_frame(frame.data(), Camera::FastTake::WaitForTrigger); }),
              ERR_NOT_IN_FAST_FRAME_MODE);
    disable.join();
}

namespace {

// Shared between the thread that delivers frames and the test's thread, hence the atomics. The
// test sets removed only after the removal or close has returned; a call that begins later sees it
// and sets late, which stays set.
struct Counter {
    std::atomic<int> frames{0};
    std::atomic<int> inside{0};
    std::atomic<bool> late{false};
    std::atomic<bool> removed{false};
};

long count_frame(void* context, void*, unsigned long) {
    auto* c = static_cast<Counter*>(context);
    // Raised before anything else and lowered last, so that a call still at work on the counter
    // shows as a nonzero inside.
    ++c->inside;
    if (c->removed) c->late = true;
    // Stretches each call so that a removal has a good chance of arriving while one is running,
    // the case in which it has to wait.
    std::this_thread::sleep_for(1ms);
    ++c->frames;
    --c->inside;
    return 0;
}

}  // namespace

TEST(CameraModel, StreamDeliversAndNoDeliveryOutlivesItsRemoval) {
    OpenCamera o(45);
    Camera& c = *o.camera;
    Counter counter;
    const int32_t id = c.add_callback(CallbackKind::Streaming, count_frame, &counter);
    c.control_stream(kStartStreaming);
    // Waits for progress with a limit: a stream that delivers nothing fails the count below after
    // 10 s instead of hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (counter.frames < 5 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    EXPECT_GE(counter.frames, 5);
    c.remove_callback(CallbackKind::Streaming, id);
    // The order matters. Set before the removal returned, it would make a delivery that was
    // legitimately still running count as late.
    counter.removed = true;
    EXPECT_EQ(counter.inside, 0);
    // Ten frame periods at 200 frames a second, time enough for a stray delivery to show itself.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(counter.late);
    EXPECT_EQ(failure_of([&] { c.remove_callback(CallbackKind::Streaming, id); }), ERR_NO_SUCH_CALLBACK);
    // The stream goes on without its callback, and while it runs even setting the current format
    // again is refused.
    EXPECT_EQ(failure_of([&] { c.set_format(c.format(), 0); }), ERR_CAMERA_BUSY);
    c.control_stream(kStopStreaming);
    EXPECT_FALSE(c.stream_status().streaming);
}

namespace {

// The callback needs its own id to remove itself, but the id is known only once add_callback has
// returned. It is atomic because the callback spins until it is nonzero.
struct SelfRemoval {
    Camera* camera;
    std::atomic<int32_t> id{0};
    std::atomic<int> calls{0};
};

long remove_myself(void* context, void*, unsigned long) {
    auto* s = static_cast<SelfRemoval*>(context);
    // Counted before the removal, so the test sees the call even if the removal should fail to
    // return.
    ++s->calls;
    while (!s->id) std::this_thread::yield();
    s->camera->remove_callback(CallbackKind::Streaming, s->id);  // must not wait for itself
    return 0;
}

long stop_my_stream(void* context, void*, unsigned long) {
    static_cast<Camera*>(context)->control_stream(kStopStreaming);
    return 0;
}

}  // namespace

TEST(CameraModel, ACallbackMayRemoveItselfOrStopItsOwnStream) {
    OpenCamera o(46);
    Camera& c = *o.camera;
    SelfRemoval s{&c};
    s.id = c.add_callback(CallbackKind::Streaming, remove_myself, &s);
    c.control_stream(kStartStreaming);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (s.calls == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    // The first call has happened; this leaves time for a wrong second one, which would make the
    // count 2.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(s.calls, 1);
    // Added while the stream is running. The wait that follows shares the deadline of the first,
    // so both together take at most about 10 s.
    c.add_callback(CallbackKind::Streaming, stop_my_stream, &c);
    while (c.stream_status().streaming && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(c.stream_status().streaming);
}

TEST(CameraModel, ClosingAStreamingCameraWithASlowClientCountsDropsAndEndsDeliveries) {
    // Opened without the scope helper because the test closes the camera itself, then still reads
    // it through its own shared pointer.
    auto camera = registry().open(47, small_camera(1047));
    Counter counter;
    // Each call lasts at least 1 + 30 = 31 ms, while at 200 frames a second a new frame is due
    // every 5 ms. In the 300 ms below about 60 frames fall due and fewer than 10 calls can finish
    // one after another, so frames must be dropped.
    auto slow = [](void* context, void* frame, unsigned long length) -> long {
        count_frame(context, frame, length);
        std::this_thread::sleep_for(30ms);
        return 0;
    };
    camera->add_callback(CallbackKind::Streaming, slow, &counter);
    camera->control_stream(kStartStreaming);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(registry().close(camera->handle()));
    counter.removed = true;
    EXPECT_EQ(counter.inside, 0);
    // The drop count stays readable after the close, whereas reading a property is refused.
    EXPECT_GT(camera->frames_dropped(), 0u);
    EXPECT_EQ(failure_of([&] { camera->property(kExposure); }), ERR_CAMERA_NOT_OPEN);
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(counter.late);
}

TEST(CameraModel, SynchronousSnapshotsShareOneExposureStart) {
    OpenCamera a(48), b(49);
    // Handles, settings and the buffers below go by the same index: entry 0 is a, entry 1 is b.
    SyncGroup group{{a.camera->handle(), b.camera->handle()}, {settings_for(*a.camera), settings_for(*b.camera)}};
    // Exposures of 1 and 40 ms in one group: the shared start must not require equal lengths.
    group.settings[1].exposure_ms = 40;
    std::vector<uint8_t> fa(128 * 96), fb(128 * 96);
    void* buffers[] = {fa.data(), fb.data()};
    const auto start = std::chrono::steady_clock::now();
    take_synchronous_snapshots(group, buffers);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // Compared with a frame of zeros, the buffer's initial content, to show that each camera wrote
    // to its own buffer.
    EXPECT_NE(fa, std::vector<uint8_t>(fa.size()));
    EXPECT_NE(fb, std::vector<uint8_t>(fb.size()));
}

namespace {
// Can be built only from a camera. Copying the number lets the test see that part() passed the
// right one.
struct PartWithCamera {
    explicit PartWithCamera(Camera& c) : number(c.number()) {}
    int32_t number;
};
// Has no constructor that takes a camera, so part() must also be able to make a type by default.
struct PlainPart {
    int value = 7;
};
}  // namespace

TEST(CameraModel, PartsAreMadeOnceACamera) {
    OpenCamera o(50);
    EXPECT_EQ(o.camera->part<PartWithCamera>().number, 50);
    // Replaces the initial 7. A part made afresh at each call would read 7 again on the next line.
    o.camera->part<PlainPart>().value = 9;
    EXPECT_EQ(o.camera->part<PlainPart>().value, 9);
    EXPECT_EQ(&o.camera->part<PartWithCamera>(), &o.camera->part<PartWithCamera>());
}

namespace {

// Frames arrive on the stream's thread while the test counts them on its own, so both take the
// mutex. Copying a RawFrame copies only its description and the data pointer, not the samples.
struct RecordingSink : FrameSink {
    void on_frame(Camera&, const pixels::RawFrame& frame) override {
        std::lock_guard lock(mutex);
        frames.push_back(frame);
        frames.back().data = nullptr;  // valid only during the call
    }
    std::mutex mutex;
    std::vector<pixels::RawFrame> frames;
};

// The context is a bare pointer; it stays valid through the close because the test holds a shared
// pointer to the camera.
long close_my_camera(void* context, void*, unsigned long) {
    registry().close(static_cast<Camera*>(context)->handle());
    return 0;
}

}  // namespace

TEST(CameraModel, FrameSinksSeeEveryStreamFrameWithItsGeometry) {
    OpenCamera o(51);
    Camera& c = *o.camera;
    // Set before the stream starts, since a running stream refuses a format change.
    c.set_format({2, 2, 64, 32, 1, 1, 0, 1, 0}, 0);
    auto sink = std::make_shared<RecordingSink>();
    c.add_frame_sink(sink);
    // The window is only a number here: the test expects it back in the status and never draws.
    c.control_stream(kStartDisplay, 0x1234);
    EXPECT_EQ(c.stream_status().window, 0x1234u);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    auto count = [&] {
        std::lock_guard lock(sink->mutex);
        return sink->frames.size();
    };
    while (count() < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    c.remove_frame_sink(sink);
    // Taken after the removal, so that any growth in the next 50 ms is a delivery that came too
    // late.
    const size_t seen = count();
    // An ASSERT, because the checks below index the first two frames.
    ASSERT_GE(seen, 3u);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(count(), seen);
    const pixels::RawFrame& f = sink->frames[0];
    EXPECT_EQ(f.width, 64);
    EXPECT_EQ(f.height, 32);
    EXPECT_EQ(f.pixel_format, pixels::PF_16);
    EXPECT_EQ(f.bytes, 64u * 32u * 2u);
    EXPECT_EQ(f.filter, pixels::ColourFilter::RGGB);  // even offsets keep the phase
    EXPECT_EQ(f.significant_bits, 12);
    // Only the order is checked, not a step of one, so a dropped frame between the two does no
    // harm.
    EXPECT_LT(sink->frames[0].frame_number, sink->frames[1].frame_number);
    EXPECT_LT(sink->frames[0].timestamp, sink->frames[1].timestamp);
    c.control_stream(kStopStreaming);
}

TEST(CameraModel, ACallbackMayCloseItsOwnCamera) {
    auto camera = registry().open(52, small_camera(1052));
    // Kept as a value, so that the test can ask the registry about the camera after it is gone
    // from there.
    const uintptr_t handle = camera->handle();
    camera->add_callback(CallbackKind::Streaming, close_my_camera, camera.get());
    camera->control_stream(kStartStreaming);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (registry().find(handle) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    // Finding nothing shows that the callback's close went through on the stream's own thread,
    // where waiting for the running delivery to end would mean waiting for itself.
    EXPECT_EQ(registry().find(handle), nullptr);
    EXPECT_FALSE(camera->stream_status().streaming);
}
