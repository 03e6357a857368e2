#include "simulator/model/source_player.h"

#include <array>
#include <condition_variable>
#include <mutex>
#include <new>
#include <vector>

#include "simulator/failure.h"

namespace tolvexsim::model {

struct SourcePlayer::State {
    std::unique_ptr<FrameSource> source;
    bool loop = true;
    std::vector<std::vector<uint16_t>> buffers;  // touched by whoever holds the buffer's index

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> free;
    struct Ready {
        int buffer;
        int64_t index;
    };
    // Frames read, oldest first: a ring as long as the buffers, so that
    // playing allocates nothing.
    std::array<Ready, kBuffers> ready{};
    size_t ready_first = 0, ready_count = 0;
    int64_t next_index = 0;  // of the next frame to read
    uint64_t epoch = 0;      // changes with every rewind: reads begun before it are thrown away
    bool ended = false;      // read the last frame of a source that does not loop
    int32_t error = ERR_NONE;
    bool stopping = false;

    void give_back(int buffer) {
        {
            std::lock_guard lock(mutex);
            free.push_back(buffer);
        }
        changed.notify_all();
    }
};

SourcePlayer::Frame::Frame(std::shared_ptr<State> state, int buffer, int64_t index)
    : state_(std::move(state)), buffer_(buffer), index_(index) {}

SourcePlayer::Frame::~Frame() { state_->give_back(buffer_); }

const uint16_t* SourcePlayer::Frame::samples() const { return state_->buffers[buffer_].data(); }

SourcePlayer::SourcePlayer(std::unique_ptr<FrameSource> source, int32_t width, int32_t height, bool loop)
    : state_(std::make_shared<State>()) {
    if (!source || source->frame_count() <= 0) fail(ERR_FILE_FORMAT);
    state_->source = std::move(source);
    state_->loop = loop;
    try {
        for (int i = 0; i < kBuffers; ++i) {
            state_->buffers.emplace_back(static_cast<size_t>(width) * static_cast<size_t>(height));
            state_->free.push_back(i);
        }
    } catch (const std::bad_alloc&) {
        fail(ERR_OUT_OF_MEMORY);
    }
    reader_ = std::thread([this] { read_ahead(); });
}

SourcePlayer::~SourcePlayer() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->changed.notify_all();
    reader_.join();
}

void SourcePlayer::read_ahead() {
    State& s = *state_;
    const int64_t count = s.source->frame_count();
    std::unique_lock lock(s.mutex);
    for (;;) {
        s.changed.wait(lock, [&] { return s.stopping || (!s.free.empty() && !s.ended && !s.error); });
        if (s.stopping) return;
        const int buffer = s.free.back();
        s.free.pop_back();
        const int64_t index = s.next_index;
        const uint64_t epoch = s.epoch;
        lock.unlock();
        int32_t error = ERR_NONE;
        try {
            s.source->read(index, s.buffers[buffer].data());
        } catch (const Failure& f) {
            error = f.code;
        } catch (const std::bad_alloc&) {
            error = ERR_OUT_OF_MEMORY;
        } catch (...) {
            error = ERR_INTERNAL;
        }
        lock.lock();
        if (epoch != s.epoch || error) s.free.push_back(buffer);
        if (epoch == s.epoch) {
            // A frame that cannot be read is told once, in its place, and
            // passed over: the reader waits until a capture has been told.
            if (error)
                s.error = error;
            else
                s.ready[(s.ready_first + s.ready_count++) % kBuffers] = {buffer, index};
            s.next_index = index + 1;
            if (s.next_index == count) {
                if (s.loop)
                    s.next_index = 0;
                else
                    s.ended = true;
            }
        }
        s.changed.notify_all();
    }
}

SourcePlayer::Frame SourcePlayer::next() {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    s.changed.wait(lock, [&] { return s.ready_count || s.error || s.ended; });
    if (!s.ready_count) {
        const int32_t error = s.error;
        if (!error) fail(ERR_SOURCE_ENDED);
        s.error = ERR_NONE;
        lock.unlock();
        s.changed.notify_all();
        fail(error);
    }
    const State::Ready front = s.ready[s.ready_first];
    s.ready_first = (s.ready_first + 1) % kBuffers;
    --s.ready_count;
    return Frame(state_, front.buffer, front.index);
}

void SourcePlayer::rewind() {
    {
        std::lock_guard lock(state_->mutex);
        State& s = *state_;
        for (; s.ready_count; --s.ready_count, s.ready_first = (s.ready_first + 1) % kBuffers)
            s.free.push_back(s.ready[s.ready_first].buffer);
        s.next_index = 0;
        ++s.epoch;
        s.ended = false;
        s.error = ERR_NONE;
    }
    state_->changed.notify_all();
}

}  // namespace tolvexsim::model
