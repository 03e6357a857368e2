// One open simulated camera: its properties, format, captures, stream,
// callbacks and the state other families keep with it.
//
// Threads: every member function may be called from any thread at any time.
// The camera's own state is guarded by its mutex, held only around that
// state: never while a frame is rendered, never while a time-out is waited
// for (the wait releases it), never while a client's callback or a frame
// sink runs. Failures are thrown as Failure (simulator/failure.h)
// with a code of the error table; the export frame (with_camera) turns them
// into the function's result and both last-error codes.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "simulator/model/camera_description.h"
#include "simulator/model/delivery_list.h"
#include "simulator/model/frame_format.h"
#include "simulator/model/properties.h"
#include "simulator/model/recording_status.h"
#include "simulator/model/snapshot_settings.h"
#include "simulator/pixels/mosaic.h"
#include "simulator/pixels/raw_frame.h"

namespace tolvexsim::model {

class Camera;

// The SDK's callback shapes (TOLVEX_FRAME_CALLBACK, TOLVEX_RGB_PREVIEW_CALLBACK:
// on Windows, long and unsigned long are LONG and ULONG).
using FrameCallback = long (*)(void* context, void* frame, unsigned long length);
using RgbPreviewCallback = long (*)(void* context, void* frame, unsigned long length, unsigned long extra);

// Something inside the SDK that receives every frame the stream produces
// (the recorder, the preview window). Called on the stream's delivery
// thread, outside every camera lock, with the removal guarantee of
// DeliveryList: after remove_frame_sink() returns, on_frame is not running
// and will not run again. The frame's data is valid only during the call.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void on_frame(Camera& camera, const pixels::RawFrame& frame) = 0;
};

// TOLVEX_STREAMING_MODE.
enum StreamMode : int32_t { kStopStreaming = 0, kStartStreaming = 1, kStartDisplay = 2, kPauseStreaming = 3 };

struct StreamStatus {
    bool streaming = false;  // a stream exists (running or paused)
    bool paused = false;
    int32_t mode = kStopStreaming;  // the last mode that took effect
    uintptr_t window = 0;           // the window given with it
    FrameFormat format;             // of the stream's frames
    float frame_rate = 0;
};

// The three kinds of frame callback.
enum class CallbackKind { Snapshot, Streaming, RgbPreview };

class Stream;
class SourcePlayer;

class Camera : public std::enable_shared_from_this<Camera> {
public:
    Camera(uintptr_t handle, int32_t number, CameraDescription description);
    ~Camera();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    uintptr_t handle() const { return handle_; }
    int32_t number() const { return number_; }
    const CameraDescription& description() const { return description_; }
    bool colour() const { return description_.filter != pixels::ColourFilter::Mono; }

    int32_t last_error() const { return last_error_.load(std::memory_order_relaxed); }
    void set_last_error(int32_t code) { last_error_.store(code, std::memory_order_relaxed); }

    // Properties. property() returns the value and the flag word; the
    // read-only counters and the temperature are computed when read.
    struct PropertyValue {
        float value;
        int32_t flags;
    };
    PropertyInfo property_range(int32_t id) const;  // ERR_UNSUPPORTED_PROPERTY
    PropertyValue property(int32_t id) const;
    // ERR_UNSUPPORTED_PROPERTY, ERR_READ_ONLY, ERR_OUT_OF_RANGE (value kept).
    void set_property(int32_t id, float value, int32_t flags);
    // The same, keeping the property's flag word in the one step (what an
    // adjustment, the lens or a dialog changes of a property).
    void set_property_value(int32_t id, float value);

    // Format and frame rate. set_format takes a rate from the camera's list
    // (within 0.01; 0 keeps the current one); ERR_IMPOSSIBLE_FORMAT,
    // ERR_OUT_OF_RANGE for another rate, ERR_CAMERA_BUSY while streaming.
    FrameFormat format() const;
    float frame_rate() const;
    void set_format(const FrameFormat& format, float frame_rate);
    // The time between two video frames: the frame rate's period, or the
    // exposure when that is longer.
    std::chrono::nanoseconds frame_period() const;

    // Snapshots (also delivered to the snapshot callbacks, on the calling
    // thread, before the call returns). `buffer` holds one frame of
    // settings.format.
    void take_snapshot(const SnapshotSettings& settings, void* buffer);

    // The two halves of every still capture, for captures that span cameras.
    // await_hardware_trigger: ERR_TIMEOUT after timeout_ms (0: the camera's
    // still time-out). capture_still: the exposure's time from `start` (a
    // time-out shorter than the exposure delay and exposure fails with
    // ERR_TIMEOUT), the frame rendered into `buffer`, the snapshot callbacks.
    void await_hardware_trigger(double timeout_ms);
    void capture_still(const SnapshotSettings& settings, void* buffer, uint64_t frame_number,
                       std::chrono::steady_clock::time_point start);

    // Fast frames.
    enum class FastTake { WaitForTrigger, Force, NoTrigger };
    void enable_fast_frames(const SnapshotSettings& settings);
    void disable_fast_frames();  // ERR_NOT_IN_FAST_FRAME_MODE when not in it
    void take_fast_frame(void* buffer, FastTake take);
    void trigger_fast_frame();                // the software trigger
    void set_trigger_mode(int32_t hardware);  // 0 software, 1 hardware (also property TRIGGER)
    void set_timeout(bool still, float timeout_ms);

    // The hardware trigger input: wakes every capture waiting for it (a
    // hardware-triggered snapshot, synchronous snapshot or fast frame).
    void fire_hardware_trigger();

    // Video: `count` consecutive frames of the current format into one buffer,
    // paced at the frame period; one frame with a time-out (capacity in
    // *length when positive on entry, else one frame of the format).
    void take_video(int32_t count, void* buffer);
    void take_video_ex(uint8_t* data, int32_t* length, int32_t timeout_ms);

    // Streaming: TolvexStreamVideoControl. Start or display starts a stream
    // of the current format (or resumes a paused one), pause keeps it with
    // no frames, stop ends it: when stop returns no delivery of the stream
    // runs any more (except the one calling stop, when a callback stops its
    // own stream). ERR_NOT_STREAMING to pause no stream, ERR_INVALID_ARGUMENT
    // for another mode.
    void control_stream(int32_t mode, uintptr_t window = 0);
    StreamStatus stream_status() const;
    uint64_t frames_dropped() const { return frames_dropped_.load(std::memory_order_relaxed); }
    // The recorder's report (properties 4098 to 4100).
    RecordingStatus& recording_status() { return recording_status_; }

    // Frame callbacks: identifiers are positive, per camera, never reused.
    // ERR_INVALID_ARGUMENT for a null function or (RGB preview) a pixel
    // format other than PF_24 or PF_32; ERR_OUT_OF_MEMORY beyond 32 a kind.
    int32_t add_callback(CallbackKind kind, FrameCallback callback, void* context);
    int32_t add_rgb_preview_callback(RgbPreviewCallback callback, void* context, int32_t pixel_format);
    void remove_callback(CallbackKind kind, int32_t id);  // ERR_NO_SUCH_CALLBACK

    void add_frame_sink(std::shared_ptr<FrameSink> sink);
    void remove_frame_sink(const std::shared_ptr<FrameSink>& sink);

    // Per-camera state of other families (pipeline tables, lens, device I/O,
    // display window), made on first use: T(Camera&) when T has such a
    // constructor, else T(). Destroyed with the camera, after its stream
    // has stopped. T guards its own state. Thread-safe.
    template <class T>
    T& part();

    // Renders frame `frame_number` of the readout into `dest`: the scene
    // through the optics, or the source's next frame. ERR_SOURCE_ENDED after
    // the last frame of a source that does not loop.
    void render(const pixels::Readout& readout, pixels::ExposureSettings exposure, const pixels::Optics& optics,
                uint64_t frame_number, void* dest, int32_t row_begin = 0, int32_t row_end = INT32_MAX);
    pixels::ExposureSettings video_exposure() const;  // from the properties
    uint64_t next_frame_number() { return frames_captured_.fetch_add(1, std::memory_order_relaxed); }

    // Back to the state after opening: stream stopped, fast frames off,
    // default properties and format. Callbacks stay registered.
    void reset();

    // Called once by the registry when the camera is closed: stops the
    // stream, ends fast frames and waiting captures, removes every callback
    // and sink with the removal guarantee. Later calls fail with
    // ERR_CAMERA_NOT_OPEN.
    void shut_down();

    // Disconnected (an injected fault): every call on the camera but the
    // close fails with ERR_DEVICE_GONE (with_camera).
    bool gone() const { return gone_.load(std::memory_order_acquire); }
    void disconnect() { gone_.store(true, std::memory_order_release); }

private:
    friend class Stream;
    struct PropertyState {
        PropertyInfo info;
        float value;
        int32_t flags;
    };
    struct RgbTarget {
        RgbPreviewCallback callback;
        void* context;
        int32_t pixel_format;
    };
    struct FrameTarget {
        FrameCallback callback;
        void* context;
    };

    void check_open() const;                   // under mutex_
    PropertyState* find_property(int32_t id);  // under mutex_
    const PropertyState* find_property(int32_t id) const;
    void restore_defaults();  // under mutex_
    void store_property(int32_t id, float value, std::optional<int32_t> flags);
    // Waits (releasing the lock) for a hardware trigger; ERR_TIMEOUT.
    void wait_for_hardware_trigger(std::unique_lock<std::mutex>& lock, double timeout_ms);
    void deliver_stream_frame(Stream& stream, const pixels::RawFrame& frame);
    std::shared_ptr<Stream> take_stream();

    const uintptr_t handle_;
    const int32_t number_;
    const CameraDescription description_;
    pixels::SensorRenderer renderer_;
    std::unique_ptr<SourcePlayer> source_;  // when the frames come from a source
    std::atomic<int32_t> last_error_{0};
    std::atomic<uint64_t> frames_captured_{0};
    std::atomic<uint64_t> frames_dropped_{0};
    // The end of the exposure of the stream frame in delivery, in steady
    // nanoseconds (0: none yet); set by the stream's deliverer.
    std::atomic<int64_t> delivered_exposure_end_{0};
    RecordingStatus recording_status_;
    std::atomic<int32_t> next_callback_id_{1};

    mutable std::mutex mutex_;
    std::condition_variable wake_;  // triggers, fast-frame mode changes, shut-down
    bool open_ = true;
    std::atomic<bool> gone_{false};
    std::vector<PropertyState> properties_;
    FrameFormat format_;
    float frame_rate_ = 0;
    float still_timeout_ms_ = 5000, fast_timeout_ms_ = 5000;
    uint64_t hardware_triggers_ = 0;
    struct FastFrames {
        bool enabled = false;
        SnapshotSettings settings;
        bool pending_trigger = false;
        uint64_t epoch = 0;  // changes on every enable and disable: waiting takes end
    } fast_;
    std::shared_ptr<Stream> stream_;
    int32_t stream_mode_ = kStopStreaming;
    uintptr_t stream_window_ = 0;

    DeliveryList<FrameTarget> snapshot_callbacks_, streaming_callbacks_;
    DeliveryList<RgbTarget> rgb_callbacks_;
    DeliveryList<std::shared_ptr<FrameSink>> sinks_;

    std::recursive_mutex parts_mutex_;  // a part's constructor may ask for another part
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> parts_;
};

template <class T>
T& Camera::part() {
    std::lock_guard lock(parts_mutex_);
    for (auto& [type, part] : parts_)
        if (type == std::type_index(typeid(T))) return *static_cast<T*>(part.get());
    std::shared_ptr<T> made;
    if constexpr (std::is_constructible_v<T, Camera&>)
        made = std::make_shared<T>(*this);
    else
        made = std::make_shared<T>();
    T& result = *made;
    parts_.emplace_back(std::type_index(typeid(T)), std::move(made));
    return result;
}

}  // namespace tolvexsim::model
