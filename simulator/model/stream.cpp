#include "simulator/model/stream.h"

#include "simulator/failure.h"
#include "simulator/model/camera.h"
#include "simulator/model/lens.h"

namespace tolvexsim::model {

using Clock = std::chrono::steady_clock;

Stream::Stream(std::shared_ptr<Camera> camera, const FrameFormat& format)
    : camera_(std::move(camera)), format_(format), frame_bytes_(frame_bytes_of(format)) {}

Stream::~Stream() = default;

std::shared_ptr<Stream> Stream::start(std::shared_ptr<Camera> camera, const FrameFormat& format) {
    std::shared_ptr<Stream> stream(new Stream(std::move(camera), format));
    for (Slot& slot : stream->slots_) {
        slot.buffer.reset(allocate_low(stream->frame_bytes_));
        if (!slot.buffer) fail(ERR_OUT_OF_MEMORY);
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
    if (on_own_thread()) {
        producer_.detach();
        deliverer_.detach();
    } else {
        if (producer_.joinable()) producer_.join();
        if (deliverer_.joinable()) deliverer_.join();
    }
}

void* Stream::preview_buffer(int32_t pixel_format, size_t bytes) {
    const int i = pixel_format == pixels::PF_32 ? 1 : 0;
    if (preview_sizes_[i] < bytes) {
        previews_[i].reset(allocate_low(bytes));
        preview_sizes_[i] = previews_[i] ? bytes : 0;
    }
    return previews_[i].get();
}

Stream::Rendered Stream::render_into(Slot& slot, const pixels::Readout& readout, uint64_t number) noexcept {
    Camera& camera = *camera_;
    try {
        camera.render(readout, camera.video_exposure(), lens_optics(camera), number, slot.buffer.get());
        return Rendered::Frame;
    } catch (const Failure& f) {
        return f.code == ERR_SOURCE_ENDED ? Rendered::SourceEnded : Rendered::Lost;
    } catch (...) {
        return Rendered::Lost;
    }
}

void Stream::produce() {
    Camera& camera = *camera_;
    const pixels::Readout readout = readout_of(format_);
    auto next = Clock::now();
    uint64_t produced = 0;
    for (;;) {
        if (camera.description().faults.gone_after(produced)) {
            camera.disconnect();  // an injected fault: the stream ends here
            return;
        }
        const auto period = camera.frame_period();
        {
            std::unique_lock lock(mutex_);
            if (changed_.wait_until(lock, next, [&] { return stopping_ || paused_; })) {
                if (stopping_) return;
                changed_.wait(lock, [&] { return stopping_ || !paused_; });
                if (stopping_) return;
                next = Clock::now();
                continue;
            }
        }
        // A free slot, or the frame is dropped (also when a fault drops it).
        const uint64_t number = camera.next_frame_number();
        int free_slot = -1;
        if (!camera.description().faults.drops(number)) {
            std::lock_guard lock(mutex_);
            for (int i = 0; i < kSlots && free_slot < 0; ++i)
                if (!slots_[i].busy) free_slot = i;
            if (free_slot >= 0) slots_[free_slot].busy = true;
        }
        const Rendered rendered = free_slot < 0 ? Rendered::Lost : render_into(slots_[free_slot], readout, number);
        if (free_slot < 0) {
            camera.frames_dropped_.fetch_add(1, std::memory_order_relaxed);
        } else if (rendered != Rendered::Frame) {
            // A lost frame counts as dropped and the stream goes on; after the last frame
            // of a source that does not loop, it delivers nothing more.
            if (rendered == Rendered::Lost) camera.frames_dropped_.fetch_add(1, std::memory_order_relaxed);
            std::lock_guard lock(mutex_);
            slots_[free_slot].busy = false;
            if (rendered == Rendered::SourceEnded) return;
        } else {
            Slot& slot = slots_[free_slot];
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
                          next};
            {
                std::lock_guard lock(mutex_);
                queue_[(queue_head_ + queued_) % kSlots] = free_slot;
                ++queued_;
            }
            changed_.notify_all();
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

void Stream::deliver() {
    Camera& camera = *camera_;
    for (;;) {
        int index;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || queued_ > 0; });
            if (stopping_) return;
            index = queue_[queue_head_];
            queue_head_ = (queue_head_ + 1) % kSlots;
            --queued_;
        }
        camera.deliver_stream_frame(*this, slots_[index].frame);
        {
            std::lock_guard lock(mutex_);
            slots_[index].busy = false;
        }
    }
}

}  // namespace tolvexsim::model
