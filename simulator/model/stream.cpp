#include "simulator/model/stream.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "simulator/failure.h"
#include "simulator/model/camera.h"
#include "simulator/model/lens.h"
#include "simulator/sync/cores.h"
#include "simulator/sync/gate.h"

namespace tolvexsim::model {

using Clock = std::chrono::steady_clock;

namespace {

// The renders of all streams share the cores but one, which stays free for
// deliveries: a frame whose exposure ends while other streams render finds
// a core at once rather than after their renders (thread priorities, which
// would say the same, are not kept by every Windows runtime).
Gate& renders() {
    static Gate* const gate = new Gate(usable_cores() - 1);  // never destroyed: streams may end after exit
    return *gate;
}

}  // namespace

Stream::Stream(std::shared_ptr<Camera> camera, const FrameFormat& format)
    : camera_(std::move(camera)), format_(format), frame_bytes_(frame_bytes_of(format)) {}

Stream::~Stream() = default;

std::shared_ptr<Stream> Stream::start(std::shared_ptr<Camera> camera, const FrameFormat& format) {
    std::shared_ptr<Stream> stream(new Stream(std::move(camera), format));
    for (Slot& slot : stream->slots_) {
        slot.buffer.reset(allocate_low(stream->frame_bytes_));
        if (!slot.buffer) fail(ERR_OUT_OF_MEMORY);
        // Touched once here, so that no frame pays for its slot's first page faults.
        std::memset(slot.buffer.get(), 0, stream->frame_bytes_);
    }
    stream->producer_ = std::thread([self = stream] { self->produce(); });
    stream->deliverer_ = std::thread([self = stream] { self->deliver(); });
    return stream;
}

void Stream::pause(bool paused) {
    {
        std::lock_guard lock(mutex_);
        paused_ = paused;
    }
    changed_.notify_all();
}

bool Stream::paused() const {
    std::lock_guard lock(mutex_);
    return paused_;
}

bool Stream::on_own_thread() const {
    const auto me = std::this_thread::get_id();
    return me == producer_.get_id() || me == deliverer_.get_id();
}

void Stream::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // A thread cannot join itself, so here both are detached and end when they next see stopping_.
    if (on_own_thread()) {
        producer_.detach();
        deliverer_.detach();
    } else {
        // The joinable() tests let a later stop() pass over threads already joined or detached.
        if (producer_.joinable()) producer_.join();
        if (deliverer_.joinable()) deliverer_.join();
    }
}

void* Stream::preview_buffer(int32_t pixel_format, size_t bytes) {
    const int i = pixel_format == pixels::PF_32 ? 1 : 0;
    if (preview_sizes_[i] < bytes) {
        previews_[i].reset(allocate_low(bytes));
        // A failed allocation records size 0, so the next call tries again instead of returning
        // null for good.
        preview_sizes_[i] = previews_[i] ? bytes : 0;
    }
    return previews_[i].get();
}

Stream::Rendered Stream::render_into(Slot& slot, const pixels::Readout& readout, uint64_t number) noexcept {
    Camera& camera = *camera_;
    try {
        const Gate::Passage passage(renders());
        camera.render(readout, camera.video_exposure(), lens_optics(camera), number, slot.buffer.get());
        return Rendered::Frame;
    } catch (const Failure& f) {
        return f.code == ERR_SOURCE_ENDED ? Rendered::SourceEnded : Rendered::Lost;
    } catch (...) {
        return Rendered::Lost;
    }
}

Stream::Rendered Stream::render_next(const pixels::Readout& readout, Clock::time_point start, int& slot_index) {
    Camera& camera = *camera_;
    const uint64_t number = camera.next_frame_number();
    int free_slot = -1;
    if (!camera.description().faults.drops(number)) {
        std::lock_guard lock(mutex_);
        for (int i = 0; i < kSlots && free_slot < 0; ++i)
            if (!slots_[i].busy) free_slot = i;
        if (free_slot >= 0) slots_[free_slot].busy = true;
    }
    if (free_slot < 0) return Rendered::Lost;
    Slot& slot = slots_[free_slot];
    const Rendered rendered = render_into(slot, readout, number);
    if (rendered != Rendered::Frame) {
        std::lock_guard lock(mutex_);
        slot.busy = false;
        return rendered;
    }
    if (camera.description().faults.corrupts(number))
        corrupt_frame(slot.buffer.get(), frame_bytes_ / format_.height, format_.height);
    const auto& d = camera.description();
    slot.frame = {slot.buffer.get(),
                  frame_bytes_,
                  format_.width,
                  format_.height,
                  format_.pixel_format,
                  pixels::shifted_filter(d.filter, format_.x_offset, format_.y_offset),
                  d.bits,
                  number,
                  start};
    slot_index = free_slot;
    return Rendered::Frame;
}

void Stream::produce() {
    Camera& camera = *camera_;
    const pixels::Readout readout = readout_of(format_);
    auto next = Clock::now();  // the start of the next frame's exposure
    Clock::duration rendering{};  // the last frame's
    uint64_t produced = 0;
    for (;;) {
        if (camera.description().faults.gone_after(produced)) {
            camera.disconnect();  // an injected fault: the stream ends here
            return;
        }
        const auto period = camera.frame_period();
        const auto exposure = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double, std::milli>(camera.video_exposure().exposure_ms));
        const auto exposed = next + std::min<Clock::duration>(exposure, period);
        // Rendered ahead and queued at once: the deliverer hands it over when
        // its exposure ends.
        const auto began = Clock::now();
        int slot = -1;
        const Rendered rendered = render_next(readout, next, slot);
        rendering = Clock::now() - began;
        // After the last frame of a source that does not loop, the stream
        // delivers nothing more.
        if (rendered == Rendered::SourceEnded) return;
        if (rendered == Rendered::Frame) {
            {
                std::lock_guard lock(mutex_);
                slots_[slot].exposed = exposed;
                queue_[(queue_head_ + queued_) % kSlots] = slot;
                ++queued_;
            }
            changed_.notify_all();
        } else {
            camera.frames_dropped_.fetch_add(1, std::memory_order_relaxed);
        }
        // The next frame is rendered late enough not to compete with this
        // one's delivery (a preview conversion on every core), with twice the
        // last rendering's time in hand before its exposure ends.
        const auto render_again = std::max(exposed, exposed + period - 2 * rendering - kRenderMargin);
        {
            std::unique_lock lock(mutex_);
            if (changed_.wait_until(lock, render_again, [&] { return stopping_ || paused_; })) {
                if (stopping_) return;
                changed_.wait(lock, [&] { return stopping_ || !paused_; });
                if (stopping_) return;
                next = Clock::now();
                continue;
            }
        }
        ++produced;
        next += period;
        // Frame times already past (the rendering or the lock took longer
        // than a period) are dropped, and the grid moves on.
        const auto now = Clock::now();
        if (now > next + period) {
            const auto missed = (now - next) / period;
            camera.frames_dropped_.fetch_add(static_cast<uint64_t>(missed), std::memory_order_relaxed);
            next += missed * period;
        }
    }
}

bool Stream::sleep_until(std::unique_lock<Lock>& lock, Clock::time_point when) {
    if (changed_.wait_until(lock, when - kTimerSlack, [&] { return stopping_; })) return false;
    lock.unlock();
    while (Clock::now() < when) std::this_thread::yield();
    lock.lock();
    return !stopping_;
}

void Stream::deliver() {
    Camera& camera = *camera_;
    for (;;) {
        int index;
        bool handed;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || queued_ > 0; });
            if (stopping_) return;
            index = queue_[queue_head_];
            if (!sleep_until(lock, slots_[index].exposed)) return;
            queue_head_ = (queue_head_ + 1) % kSlots;
            --queued_;
            handed = !paused_;  // a frame whose exposure ended in a pause is not delivered
        }
        if (handed) {
            camera.delivered_exposure_end_.store(steady_nanoseconds(slots_[index].exposed),
                                                 std::memory_order_relaxed);
            camera.deliver_stream_frame(*this, slots_[index].frame);
        }
        {
            std::lock_guard lock(mutex_);
            slots_[index].busy = false;
        }
    }
}

}  // namespace tolvexsim::model
