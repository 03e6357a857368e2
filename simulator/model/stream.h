// A camera's video stream: two threads of its own and a small ring of frame
// buffers below 2 GiB, allocated when the stream starts.
//
//   producer   takes a free slot for the next frame, renders the frame
//              into it ahead of time and queues it, then waits until
//              shortly before the next frame's exposure ends (twice the
//              rendering's time, so that it leaves this frame's delivery
//              the processor);
//              exposures start on the frame period's grid from the start
//              (a steady clock, not a sleep after each frame); with no free
//              slot the frame is dropped, and frame times it missed (a
//              rendering slower than the period) are dropped too
//   deliverer  takes queued frames in order and, the moment each one's
//              exposure ends (the readout takes no time here, so that a
//              frame's latency is the path to the client), hands it to the camera's
//              streaming callbacks, RGB preview callbacks (converted into a
//              preview buffer of the stream) and frame sinks, then frees
//              the slot
//
// A slow client therefore holds at most the ring's slots; every frame it
// makes the producer skip is counted in the camera's frames_dropped().
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "simulator/model/frame_format.h"
#include "simulator/model/low_memory.h"
#include "simulator/pixels/raw_frame.h"
#include "simulator/sync/lock.h"

namespace tolvexsim::model {

class Camera;

inline int64_t steady_nanoseconds(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

class Stream : public std::enable_shared_from_this<Stream> {
public:
    static constexpr int kSlots = 4;

    // ERR_OUT_OF_MEMORY when the ring cannot be allocated.
    static std::shared_ptr<Stream> start(std::shared_ptr<Camera> camera, const FrameFormat& format);
    ~Stream();

    const FrameFormat& format() const { return format_; }
    void pause(bool paused);
    bool paused() const;
    // Ends both threads: joins them, or, called on one of them (a callback
    // that stops its own stream), lets them end on their own.
    void stop();

    // The stream's preview buffer for `pixel_format` (PF_24 or PF_32),
    // allocated on first use; used only on the delivery thread.
    void* preview_buffer(int32_t pixel_format, size_t bytes);

private:
    explicit Stream(std::shared_ptr<Camera> camera, const FrameFormat& format);
    void produce();
    void deliver();
    bool on_own_thread() const;
    // Sleeps until shortly before `when` and waits out the rest yielding the
    // core (a timed sleep ends late by the system's timer slack, which every
    // frame would carry; a plain spin would keep another stream's delivery
    // off a core that it needs); false when the stream is stopping.
    bool sleep_until(std::unique_lock<Lock>& lock, std::chrono::steady_clock::time_point when);
    static constexpr auto kTimerSlack = std::chrono::microseconds(200);
    static constexpr auto kRenderMargin = std::chrono::milliseconds(1);

    struct Slot {
        LowBlock buffer;
        pixels::RawFrame frame;
        std::chrono::steady_clock::time_point exposed;  // the end of the frame's exposure
        bool busy = false;
    };
    // Renders frame `number` into the slot: Lost when the renderer could not
    // allocate a new format's tables or the source's frame could not be read.
    enum class Rendered { Frame, Lost, SourceEnded };
    Rendered render_into(Slot& slot, const pixels::Readout& readout, uint64_t number) noexcept;
    // Claims a slot and renders the next frame into it, whose index it sets
    // for a Frame; Lost also with no free slot or an injected drop.
    Rendered render_next(const pixels::Readout& readout, std::chrono::steady_clock::time_point start,
                         int& slot_index);

    std::shared_ptr<Camera> camera_;  // released when both threads have ended
    const FrameFormat format_;
    const size_t frame_bytes_;
    Slot slots_[kSlots];
    LowBlock previews_[2];  // PF_24, PF_32
    size_t preview_sizes_[2] = {0, 0};

    mutable Lock mutex_;
    Condition changed_;
    bool stopping_ = false, paused_ = false;
    int queue_[kSlots];  // ring of queued slot indices
    int queued_ = 0, queue_head_ = 0;
    std::thread producer_, deliverer_;
};

}  // namespace tolvexsim::model
