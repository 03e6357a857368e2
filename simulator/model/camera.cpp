/*
 * Simulates one camera: its property values, frame format, triggers, still and video captures, and
 * the streaming that hands frames to callbacks and sinks. Captures follow one path: settings are
 * copied under mutex_, the lock is released, the calling thread sleeps until the frame is due, and
 * render() fills the caller's buffer from the synthetic scene or a recorded source. Threads that
 * wait for a trigger sleep on wake_; a change that should end such a wait is made under mutex_ and
 * followed by notify_all. mutex_ is a plain, non-recursive mutex, so public methods that lock it
 * must not be called while it is held. Shut-down clears open_ first, then stops the stream, then
 * empties the callback lists.
 */
#include "simulator/model/camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "simulator/failure.h"
#include "simulator/model/lens.h"
#include "simulator/model/preview_conversion.h"
#include "simulator/model/source_player.h"
#include "simulator/model/stream.h"
#include "simulator/pixels/replay.h"

namespace tolvexsim::model {

using Clock = std::chrono::steady_clock;

namespace {

std::chrono::nanoseconds milliseconds(double ms) {
    // Clamped to between zero and one hour (3.6e6 ms), so a negative time means no wait and the
    // conversion to integer nanoseconds cannot overflow. 2.5 ms becomes 2,500,000 ns.
    return std::chrono::nanoseconds(static_cast<int64_t>(std::clamp(ms, 0.0, 3.6e6) * 1e6));
}

pixels::SensorInfo sensor_of(const CameraDescription& d) { return {d.width, d.height, d.filter, d.bits, d.seed}; }

}  // namespace

// renderer_ is built from the member description_, not from the parameter, which has been moved
// from by then. Members are initialised in the order of their declaration, so description_ has to
// stay declared before renderer_.
Camera::Camera(uintptr_t handle, int32_t number, CameraDescription description)
    : handle_(handle), number_(number), description_(std::move(description)), renderer_(sensor_of(description_)) {
    // Rows of the table that this camera's description does not support are left out, so a failed
    // find_property later means that the camera lacks the property.
    for (const PropertyInfo& row : property_table())
        if (const auto p = property_for(description_, row.id)) properties_.push_back({*p, p->default_value, 0});
    restore_defaults();
    if (const auto& source = description_.source)
        source_ = std::make_unique<SourcePlayer>(source->open(), description_.width, description_.height, source->loop);
}

Camera::~Camera() {
    // Parts go first, in the reverse order of their making: a later part may
    // use an earlier one.
    while (!parts_.empty()) parts_.pop_back();
}

// Reads open_ without locking: the caller holds mutex_.
void Camera::check_open() const {
    if (!open_) fail(ERR_CAMERA_NOT_OPEN);
}

// The caller holds mutex_ and keeps it for as long as it uses the result, which points into
// properties_. Null means that this camera has no such property.
Camera::PropertyState* Camera::find_property(int32_t id) {
    for (PropertyState& p : properties_)
        if (p.info.id == id) return &p;
    return nullptr;
}

// The cast is sound because the search changes nothing and the result is const again.
const Camera::PropertyState* Camera::find_property(int32_t id) const {
    return const_cast<Camera*>(this)->find_property(id);
}

// Called from the constructor, or from reset() with mutex_ held and the stream already taken away.
// The first listed frame rate is the default, 30 where none is listed; both time-outs return to
// 5000 ms.
void Camera::restore_defaults() {
    // Written directly, past the read-only and range checks of store_property, so that read-only
    // properties get their defaults too.
    for (PropertyState& p : properties_) p.value = p.info.default_value, p.flags = 0;
    format_ = full_format(description_);
    frame_rate_ = description_.frame_rates.empty() ? 30 : description_.frame_rates.front();
    still_timeout_ms_ = fast_timeout_ms_ = 5000;
}

// ---- Properties -------------------------------------------------------------

PropertyInfo Camera::property_range(int32_t id) const {
    std::lock_guard lock(mutex_);
    check_open();
    const PropertyState* p = find_property(id);
    if (!p) fail(ERR_UNSUPPORTED_PROPERTY);
    return p->info;
}

// Live values are worked out here at each read and come with the flags of the property's
// description; other properties answer with what was last stored.
Camera::PropertyValue Camera::property(int32_t id) const {
    std::lock_guard lock(mutex_);
    check_open();
    const PropertyState* p = find_property(id);
    if (!p) fail(ERR_UNSUPPORTED_PROPERTY);
    switch (id) {
        // A sensor that warms up while it streams.
        case kTemperature:
            return {stream_ ? 41.5f : 36.0f, p->info.flags};
        case kFramesCaptured:
            // Counts go out as float, which holds whole numbers exactly up to 16,777,216; larger
            // counts may be rounded.
            return {static_cast<float>(frames_captured_.load(std::memory_order_relaxed)), p->info.flags};
        case kFramesDropped:
            // Runs with mutex_ held, so frames_dropped() must not lock it.
            return {static_cast<float>(frames_dropped()), p->info.flags};
        case kRecordingState:
            return {static_cast<float>(recording_status_.state.load(std::memory_order_relaxed)), p->info.flags};
        case kRecordingFramesWritten:
            return {static_cast<float>(recording_status_.frames_written.load(std::memory_order_relaxed)),
                    p->info.flags};
        case kRecordingFramesLeftOut:
            return {static_cast<float>(recording_status_.frames_left_out.load(std::memory_order_relaxed)),
                    p->info.flags};
        case kSourceFrames:
            return {static_cast<float>(description_.source ? description_.source->frames : 0), p->info.flags};
        case kFrameAge: {
            // Read in a client's callback: how late the callback runs.
            const int64_t exposed = delivered_exposure_end_.load(std::memory_order_relaxed);
            // Zero stands for no exposure time recorded yet, and gives an age of zero instead of
            // the whole reading of the clock.
            if (exposed == 0) return {0, p->info.flags};
            const int64_t now = steady_nanoseconds(std::chrono::steady_clock::now());
            // Nanoseconds divided by 1000, so the age is in microseconds: 2,500,000 ns reads as
            // 2500. A negative difference counts as zero.
            return {static_cast<float>(std::max<int64_t>(now - exposed, 0)) / 1000.0f, p->info.flags};
        }
        default:
            // The stored flags start at zero and hold just what a client set, so the read-only bit
            // is added from the description.
            return {p->value, p->flags | (p->info.flags & flag::kReadOnly)};
    }
}

void Camera::set_property(int32_t id, float value, int32_t flags) { store_property(id, value, flags); }

void Camera::set_property_value(int32_t id, float value) { store_property(id, value, std::nullopt); }

// Without flags the stored ones stay as they are; with flags they are replaced, less the bits that
// the property does not offer. The checks come before the first write, so a refused call changes
// nothing.
void Camera::store_property(int32_t id, float value, std::optional<int32_t> flags) {
    std::lock_guard lock(mutex_);
    check_open();
    PropertyState* p = find_property(id);
    if (!p) fail(ERR_UNSUPPORTED_PROPERTY);
    if (p->info.flags & flag::kReadOnly) fail(ERR_READ_ONLY);
    if (!accepts(p->info, value)) fail(ERR_OUT_OF_RANGE);
    p->value = value;
    if (flags) p->flags = *flags & p->info.flags;
}

// ---- Formats ----------------------------------------------------------------

FrameFormat Camera::format() const {
    std::lock_guard lock(mutex_);
    return format_;
}

float Camera::frame_rate() const {
    std::lock_guard lock(mutex_);
    return frame_rate_;
}

// A rate of 0 keeps the current one. Any other must lie within 0.01 of a listed rate, and the
// nearest listed rate is stored, not the number asked for: 30.005 becomes 30 where 30 is listed. A
// camera that lists no rates therefore accepts nothing but 0.
void Camera::set_format(const FrameFormat& format, float rate) {
    check_format(description_, format);
    const auto& rates = description_.frame_rates;
    const bool listed =
        rate == 0 || std::any_of(rates.begin(), rates.end(), [&](float r) { return std::fabs(r - rate) <= 0.01f; });
    if (!listed) fail(ERR_OUT_OF_RANGE);
    std::lock_guard lock(mutex_);
    check_open();
    // A stream is given its format when it starts, so the format cannot change beneath it.
    if (stream_) fail(ERR_CAMERA_BUSY);
    format_ = format;
    if (rate != 0)
        frame_rate_ = *std::min_element(rates.begin(), rates.end(),
                                        [&](float a, float b) { return std::fabs(a - rate) < std::fabs(b - rate); });
}

// The longer of the frame interval and the exposure: at 30 frames a second the interval is about
// 33.3 ms, but an exposure of 50 ms stretches it to 50 ms. The floor of 0.001 on the rate prevents
// a division by zero.
std::chrono::nanoseconds Camera::frame_period() const {
    std::lock_guard lock(mutex_);
    const auto period = std::chrono::nanoseconds(static_cast<int64_t>(1e9 / std::max(frame_rate_, 0.001f)));
    const PropertyState* exposure = find_property(kExposure);
    return std::max(period, milliseconds(exposure ? exposure->value : 0));
}

// Reads the whole set under one lock, so a frame never mixes values from before and after a single
// property write. A property that the camera lacks takes the neutral value given here. The caller
// renders from the copy without the lock.
pixels::ExposureSettings Camera::video_exposure() const {
    std::lock_guard lock(mutex_);
    auto value = [&](int32_t id, float otherwise) {
        const PropertyState* p = find_property(id);
        return p ? p->value : otherwise;
    };
    pixels::ExposureSettings e;
    e.exposure_ms = value(kExposure, 10);
    e.gain = value(kGain, 1);
    e.channel_gain[pixels::kRed] = value(kGainRed, 1);
    e.channel_gain[pixels::kGreen1] = value(kGainGreen1, 1);
    e.channel_gain[pixels::kGreen2] = value(kGainGreen2, 1);
    e.channel_gain[pixels::kBlue] = value(kGainBlue, 1);
    e.black_level = value(kBlackLevel, 0);
    return e;
}

void Camera::render(const pixels::Readout& readout, pixels::ExposureSettings exposure, const pixels::Optics& optics,
                    uint64_t frame_number, void* dest, int32_t row_begin, int32_t row_end) {
    // Without a recorded source the renderer draws the scene itself, and the optics apply in full.
    if (!source_) return renderer_.render(readout, exposure, optics, frame_number, dest, row_begin, row_end);
    // The iris passes its share of the light, as on the scene; the
    // recorded pictures are as sharp as they were recorded, whatever the focus.
    exposure.exposure_ms *= std::max(0.0, optics.light_factor);
    // exposure was passed by value, so the recorded source's noise setting and the light factor
    // stay within this call.
    exposure.noise = description_.source->noise;
    // Each render takes the next recorded picture, so stills, fast frames and video draw on one
    // shared sequence.
    const auto frame = source_->next();
    // The black level in force is already in exposure; this passes the property's default beside
    // it, or 0 where the camera has no such property.
    const auto black = property_for(description_, kBlackLevel);
    pixels::render_samples(renderer_.sensor(), frame.samples(), readout, exposure, black ? black->default_value : 0,
                           frame_number, dest, row_begin, row_end);
}

// ---- Still captures -----------------------------------------------------------

void Camera::wait_for_hardware_trigger(std::unique_lock<std::mutex>& lock, double timeout_ms) {
    // Comparing a count instead of testing a flag lets one pulse release every waiting thread, and
    // a pulse that came before the wait does not satisfy it. The lock is released while waiting.
    const uint64_t seen = hardware_triggers_;
    const bool fired =
        wake_.wait_for(lock, milliseconds(timeout_ms), [&] { return !open_ || hardware_triggers_ != seen; });
    // Checked before the time-out, because shut-down also ends the wait and must be reported as a
    // closed camera, not taken for a trigger.
    check_open();
    if (!fired) fail(ERR_TIMEOUT);
}

void Camera::await_hardware_trigger(double timeout_ms) {
    std::unique_lock lock(mutex_);
    check_open();
    // A time-out of zero or less in the settings means the camera's own still time-out.
    wait_for_hardware_trigger(lock, timeout_ms > 0 ? timeout_ms : still_timeout_ms_);
}

void Camera::fire_hardware_trigger() {
    {
        // Counted under the mutex, so that a pulse cannot slip between a waiter's test of the
        // count and its going to sleep.
        std::lock_guard lock(mutex_);
        ++hardware_triggers_;
    }
    wake_.notify_all();
}

// Shared by snapshots and fast frames. The caller has checked the settings and the buffer; start
// is the moment from which both the exposure and the time-out are measured.
void Camera::capture_still(const SnapshotSettings& s, void* buffer, uint64_t frame_number, Clock::time_point start) {
    float black_level;
    double timeout_ms;
    {
        // Just the values needed are copied under the lock. The sleep, the rendering and the
        // callbacks run without it, so other calls are not held up and a callback may call the
        // camera.
        std::lock_guard lock(mutex_);
        check_open();
        const PropertyState* black = find_property(kBlackLevel);
        black_level = black ? black->value : 0;
        timeout_ms = s.timeout_ms > 0 ? s.timeout_ms : still_timeout_ms_;
    }
    // The exposure takes its time; a time-out shorter than it ends the capture.
    const double duration_ms = double{s.exposure_delay_ms} + s.exposure_ms;
    // With a delay of 10 ms and an exposure of 40 ms the capture needs 50 ms: a time-out of 30 ms
    // sleeps 30 ms and fails, one of 50 ms succeeds. The fault setting forces the failing path
    // whatever the times.
    if (duration_ms > timeout_ms || description_.faults.snapshots_time_out) {
        std::this_thread::sleep_until(start + milliseconds(timeout_ms));
        fail(ERR_TIMEOUT);
    }
    std::this_thread::sleep_until(start + milliseconds(duration_ms));
    // Read after the sleep, so the picture shows the lens as it stands at the end of the exposure.
    const pixels::Optics optics = lens_optics(*this);
    render(readout_of(s.format), exposure_of(s, black_level), optics, frame_number, buffer);
    const auto bytes = static_cast<unsigned long>(frame_bytes_of(s.format));
    snapshot_callbacks_.deliver([&](const FrameTarget& t) { t.callback(t.context, buffer, bytes); });
}

void Camera::take_snapshot(const SnapshotSettings& settings, void* buffer) {
    check_snapshot(description_, settings);
    if (!buffer) fail(ERR_NULL_POINTER);
    // The clock for the capture starts after this wait, so time spent waiting for the trigger does
    // not count against the exposure's time-out.
    if (settings.hardware_trigger) await_hardware_trigger(settings.timeout_ms);
    capture_still(settings, buffer, next_frame_number(), Clock::now());
}

// ---- Fast frames --------------------------------------------------------------

void Camera::enable_fast_frames(const SnapshotSettings& settings) {
    check_snapshot(description_, settings);
    {
        std::lock_guard lock(mutex_);
        check_open();
        fast_.enabled = true;
        fast_.settings = settings;
        // A trigger given before this call does not release a take made after it.
        fast_.pending_trigger = false;
        // Ends takes still waiting under the former settings: they see a changed epoch and fail
        // instead of capturing with settings that have been replaced.
        ++fast_.epoch;
        // The settings choose the trigger mode at first; set_trigger_mode or a write to the
        // property can change it afterwards.
        if (PropertyState* trigger = find_property(kTrigger)) trigger->value = settings.hardware_trigger ? 1.0f : 0.0f;
    }
    wake_.notify_all();
}

void Camera::disable_fast_frames() {
    {
        std::lock_guard lock(mutex_);
        check_open();
        if (!fast_.enabled) fail(ERR_NOT_IN_FAST_FRAME_MODE);
        fast_.enabled = false;
        ++fast_.epoch;
    }
    wake_.notify_all();
}

// Waits for a trigger if asked to, then captures with a copy of the armed settings. NoTrigger
// matches no branch below, so it goes straight to the capture and leaves pending_trigger alone.
void Camera::take_fast_frame(void* buffer, FastTake take) {
    SnapshotSettings settings;
    {
        std::unique_lock lock(mutex_);
        check_open();
        if (!fast_.enabled) fail(ERR_NOT_IN_FAST_FRAME_MODE);
        settings = fast_.settings;
        if (!buffer) fail(ERR_NULL_POINTER);
        const double timeout_ms = settings.timeout_ms > 0 ? settings.timeout_ms : fast_timeout_ms_;
        const PropertyState* trigger = find_property(kTrigger);
        // The property decides, not the settings, so a change of mode applies from the next take;
        // a take already waiting keeps the kind of trigger it began with.
        const bool hardware = trigger && trigger->value != 0;
        if (take == FastTake::WaitForTrigger && hardware) {
            const uint64_t epoch = fast_.epoch, seen = hardware_triggers_;
            const bool fired = wake_.wait_for(lock, milliseconds(timeout_ms), [&] {
                return !open_ || fast_.epoch != epoch || hardware_triggers_ != seen;
            });
            check_open();
            // Tested before fired, since a changed epoch also makes the wait return true.
            if (fast_.epoch != epoch) fail(ERR_NOT_IN_FAST_FRAME_MODE);
            if (!fired) fail(ERR_TIMEOUT);
        } else if (take == FastTake::WaitForTrigger) {
            const uint64_t epoch = fast_.epoch;
            const bool fired = wake_.wait_for(lock, milliseconds(timeout_ms),
                                              [&] { return !open_ || fast_.epoch != epoch || fast_.pending_trigger; });
            check_open();
            if (fast_.epoch != epoch) fail(ERR_NOT_IN_FAST_FRAME_MODE);
            if (!fired) fail(ERR_TIMEOUT);
            // Cleared under the lock that the wait has taken again, so of two waiting takes one
            // trigger releases just one.
            fast_.pending_trigger = false;
        } else if (take == FastTake::Force) {
            fast_.pending_trigger = false;  // the forced frame answers a trigger already given
        }
    }
    // Fast frames are captured without the exposure delay a snapshot's
    // first trigger needs: the camera is armed.
    settings.exposure_delay_ms = 0;
    capture_still(settings, buffer, next_frame_number(), Clock::now());
}

void Camera::trigger_fast_frame() {
    {
        std::lock_guard lock(mutex_);
        check_open();
        if (!fast_.enabled) fail(ERR_NOT_IN_FAST_FRAME_MODE);
        // A flag, not a count: several triggers before a take yield one frame.
        fast_.pending_trigger = true;
    }
    wake_.notify_all();
}

void Camera::set_trigger_mode(int32_t hardware) {
    if (hardware != 0 && hardware != 1) fail(ERR_INVALID_ARGUMENT);
    std::lock_guard lock(mutex_);
    check_open();
    if (PropertyState* trigger = find_property(kTrigger)) trigger->value = static_cast<float>(hardware);
}

void Camera::set_timeout(bool still, float timeout_ms) {
    // Written as a negated range so that NaN, which fails every comparison, is refused too. The
    // upper bound is one hour, the most that milliseconds() lets through.
    if (!(timeout_ms > 0 && timeout_ms <= 3600000)) fail(ERR_OUT_OF_RANGE);
    std::lock_guard lock(mutex_);
    check_open();
    (still ? still_timeout_ms_ : fast_timeout_ms_) = timeout_ms;
}

// ---- Video ----------------------------------------------------------------------

void Camera::take_video(int32_t count, void* buffer) {
    if (count <= 0) fail(ERR_INVALID_ARGUMENT);
    if (!buffer) fail(ERR_NULL_POINTER);
    const FrameFormat f = format();
    const size_t bytes = frame_bytes_of(f);
    // The whole run must stay below 2 GiB. With frames of 2,000,000 bytes, 1073 of them
    // (2,146,000,000) pass and 1074 (2,148,000,000) are refused. The 64-bit product keeps the test
    // itself from overflowing.
    if (static_cast<uint64_t>(bytes) * static_cast<uint64_t>(count) >= (uint64_t{1} << 31)) fail(ERR_INVALID_ARGUMENT);
    const auto period = frame_period();
    const auto start = Clock::now();
    const pixels::Readout readout = readout_of(f);
    for (int32_t i = 0; i < count; ++i) {
        // Due times are counted from the start, so rendering time does not add up as drift: with a
        // period of 40 ms the third frame is due at 120 ms, however long the first two took.
        std::this_thread::sleep_until(start + (i + 1) * period);
        {
            std::lock_guard lock(mutex_);
            // Notices a shut-down between frames. The lock must be released before the render
            // below, because video_exposure() takes it again.
            check_open();
        }
        // Format and period are fixed for the run, but exposure and optics are read afresh, so a
        // gain changed meanwhile shows in the frames that follow.
        render(readout, video_exposure(), lens_optics(*this), next_frame_number(),
               static_cast<uint8_t*>(buffer) + bytes * i);
    }
}

void Camera::take_video_ex(uint8_t* data, int32_t* length, int32_t timeout_ms) {
    if (!data || !length) fail(ERR_NULL_POINTER);
    const FrameFormat f = format();
    const size_t bytes = frame_bytes_of(f);
    // On entry a positive length is the size of the buffer and must hold a whole frame; zero or a
    // negative value skips this test. On success it becomes the number of bytes written.
    if (*length > 0 && static_cast<size_t>(*length) < bytes) fail(ERR_INVALID_ARGUMENT);
    const auto period = frame_period();
    const auto start = Clock::now();
    // Zero or a negative time-out sets no limit. A frame that would come too late still costs the
    // full time-out before the failure.
    if (timeout_ms > 0 && period > milliseconds(timeout_ms)) {
        std::this_thread::sleep_until(start + milliseconds(timeout_ms));
        fail(ERR_TIMEOUT);
    }
    std::this_thread::sleep_until(start + period);
    render(readout_of(f), video_exposure(), lens_optics(*this), next_frame_number(), data);
    *length = static_cast<int32_t>(bytes);
}

// ---- Streaming --------------------------------------------------------------------

void Camera::control_stream(int32_t mode, uintptr_t window) {
    // The stream is moved here under the lock and stopped after its release, so that whatever
    // stop() waits for can still take mutex_.
    std::shared_ptr<Stream> stopping;
    {
        std::lock_guard lock(mutex_);
        check_open();
        switch (mode) {
            case kStartStreaming:
            case kStartDisplay:
                // Starting again while a stream exists resumes it with the format it already has.
                // shared_from_this needs the camera to be owned by a shared_ptr.
                if (!stream_) stream_ = Stream::start(shared_from_this(), format_);
                stream_->pause(false);
                break;
            case kPauseStreaming:
                if (!stream_) fail(ERR_NOT_STREAMING);
                stream_->pause(true);
                break;
            case kStopStreaming:
                // Stopping without a stream is no error: the pointer is null and just the mode and
                // window are recorded.
                stopping = std::move(stream_);
                break;
            default:
                fail(ERR_INVALID_ARGUMENT);
        }
        // Reached after the mode has been accepted; a refused call leaves the former mode and
        // window in place.
        stream_mode_ = mode;
        stream_window_ = window;
    }
    if (stopping) stopping->stop();
}

StreamStatus Camera::stream_status() const {
    std::lock_guard lock(mutex_);
    StreamStatus s;
    s.streaming = stream_ != nullptr;
    s.paused = stream_ && stream_->paused();
    s.mode = stream_mode_;
    s.window = stream_window_;
    // While streaming, the stream's own format is reported.
    s.format = stream_ ? stream_->format() : format_;
    s.frame_rate = frame_rate_;
    return s;
}

// Leaves stream_ null, so of two callers one gets the stream to stop and the other null. It does
// not test open_, because shut_down calls it after closing.
std::shared_ptr<Stream> Camera::take_stream() {
    std::lock_guard lock(mutex_);
    stream_mode_ = kStopStreaming;
    return std::move(stream_);
}

// Raw callbacks come first, then previews, then sinks, on the same frame memory, so a callback
// that writes into the data changes what the later receivers see. mutex_ is not taken here.
void Camera::deliver_stream_frame(Stream& stream, const pixels::RawFrame& frame) {
    void* data = const_cast<void*>(frame.data);
    const auto bytes = static_cast<unsigned long>(frame.bytes);
    streaming_callbacks_.deliver([&](const FrameTarget& t) { t.callback(t.context, data, bytes); });
    if (!rgb_callbacks_.empty()) {
        // Each preview format is converted once a frame, when a callback first asks for it.
        bool converted[2] = {false, false};
        rgb_callbacks_.deliver([&](const RgbTarget& t) {
            const int i = t.pixel_format == pixels::PF_32 ? 1 : 0;
            const size_t size = model::preview_bytes(frame.width, frame.height, t.pixel_format).value_or(0);
            void* preview = stream.preview_buffer(t.pixel_format, size);
            if (!preview) return;
            // A failed conversion leaves the mark false, so the next callback of that format tries
            // again, while the current one is passed over.
            if (!converted[i]) converted[i] = model::convert_preview(frame, t.pixel_format, preview, size, this);
            if (converted[i])
                t.callback(t.context, preview, static_cast<unsigned long>(size),
                           static_cast<unsigned long>(t.pixel_format));
        });
    }
    sinks_.deliver([&](const std::shared_ptr<FrameSink>& sink) { sink->on_frame(*this, frame); });
}

// ---- Callbacks and sinks ----------------------------------------------------------

int32_t Camera::add_callback(CallbackKind kind, FrameCallback callback, void* context) {
    if (!callback) fail(ERR_INVALID_ARGUMENT);
    // Previews need a pixel format, which add_rgb_preview_callback takes.
    if (kind == CallbackKind::RgbPreview) fail(ERR_INVALID_ARGUMENT);
    {
        std::lock_guard lock(mutex_);
        check_open();
    }
    // The callback lists share this counter, so a number is not repeated between kinds.
    const int32_t id = next_callback_id_.fetch_add(1, std::memory_order_relaxed);
    auto& list = kind == CallbackKind::Snapshot ? snapshot_callbacks_ : streaming_callbacks_;
    if (!list.add(id, {callback, context})) fail(ERR_OUT_OF_MEMORY);
    return id;
}

int32_t Camera::add_rgb_preview_callback(RgbPreviewCallback callback, void* context, int32_t pixel_format) {
    if (!callback || !model::is_preview_format(pixel_format)) fail(ERR_INVALID_ARGUMENT);
    {
        std::lock_guard lock(mutex_);
        check_open();
    }
    const int32_t id = next_callback_id_.fetch_add(1, std::memory_order_relaxed);
    if (!rgb_callbacks_.add(id, {callback, context, pixel_format})) fail(ERR_OUT_OF_MEMORY);
    return id;
}

// The kind selects the list that is searched, so a number given with a kind other than its own is
// not found and fails.
void Camera::remove_callback(CallbackKind kind, int32_t id) {
    // Imitates a slow removal when the description's fault setting asks for one; the lock is not
    // held meanwhile.
    std::this_thread::sleep_for(milliseconds(description_.faults.remove_callback_delay_ms));
    const bool removed = kind == CallbackKind::Snapshot    ? snapshot_callbacks_.remove(id)
                         : kind == CallbackKind::Streaming ? streaming_callbacks_.remove(id)
                                                           : rgb_callbacks_.remove(id);
    if (!removed) fail(ERR_NO_SUCH_CALLBACK);
}

void Camera::add_frame_sink(std::shared_ptr<FrameSink> sink) {
    if (!sink) fail(ERR_NULL_POINTER);
    // Sinks share the number 0 because they are removed by the pointer itself, not by a number.
    if (!sinks_.add(0, std::move(sink))) fail(ERR_OUT_OF_MEMORY);
}

void Camera::remove_frame_sink(const std::shared_ptr<FrameSink>& sink) { sinks_.remove_target(sink); }

// ---- Reset and shut-down ----------------------------------------------------------

void Camera::reset() {
    // Stopped before the defaults return, so the format does not change under a running stream,
    // and without the lock held. Callbacks and sinks stay registered.
    if (auto stream = take_stream()) stream->stop();
    {
        std::lock_guard lock(mutex_);
        check_open();
        fast_.enabled = false;
        // Makes waiting fast-frame takes fail once they are woken below; a snapshot waiting for a
        // hardware trigger goes on waiting.
        ++fast_.epoch;
        restore_defaults();
    }
    if (source_) source_->rewind();
    wake_.notify_all();
}

void Camera::shut_down() {
    {
        std::lock_guard lock(mutex_);
        // Closed before the stream is taken: control_stream tests open_ under the same mutex, so
        // no new stream can start after take_stream below has emptied stream_.
        open_ = false;
        fast_.enabled = false;
        ++fast_.epoch;
    }
    wake_.notify_all();
    if (auto stream = take_stream()) stream->stop();
    // Emptied after the stream has been told to stop, so frames delivered up to then still find
    // their receivers.
    snapshot_callbacks_.clear();
    streaming_callbacks_.clear();
    rgb_callbacks_.clear();
    sinks_.clear();
}

}  // namespace tolvexsim::model
