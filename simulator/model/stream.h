// A camera's video stream: two threads of its own and a small ring of frame
// buffers below 2 GiB, allocated when the stream starts.
//
//   producer   waits for the next frame time on a steady clock (the frame
//              period's grid from the start, not a sleep after each frame),
//              takes a free slot, renders the frame into it, queues it;
//              with no free slot the frame is dropped, and frame times it
//              missed (a rendering slower than the period) are dropped too
//   deliverer  takes queued frames in order and hands each to the camera's
//              streaming callbacks, RGB preview callbacks (converted into a
//              preview buffer of the stream) and frame sinks, then frees
//              the slot
//
// A slow client therefore holds at most the ring's slots; every frame it
// makes the producer skip is counted in the camera's frames_dropped().
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "simulator/model/frame_format.h"
#include "simulator/model/low_memory.h"
#include "simulator/pixels/raw_frame.h"

namespace tolvexsim::model {

class Camera;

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

    struct Slot {
        LowBlock buffer;
        pixels::RawFrame frame;
        bool busy = false;
    };
    // Renders frame `number` into the slot: Lost when the renderer could not
    // allocate a new format's tables or the source's frame could not be read.
    enum class Rendered { Frame, Lost, SourceEnded };
    Rendered render_into(Slot& slot, const pixels::Readout& readout, uint64_t number) noexcept;

    std::shared_ptr<Camera> camera_;  // released when both threads have ended
    const FrameFormat format_;
    const size_t frame_bytes_;
    Slot slots_[kSlots];
    LowBlock previews_[2];  // PF_24, PF_32
    size_t preview_sizes_[2] = {0, 0};

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false, paused_ = false;
    int queue_[kSlots];  // ring of queued slot indices
    int queued_ = 0, queue_head_ = 0;
    std::thread producer_, deliverer_;
};

}  // namespace tolvexsim::model
