// The frames of a camera's source, read in order a few ahead on a thread of
// its own, so that a capture finds its frame ready and no more than
// kBuffers frames of the source are ever in memory.
//
//   reader    takes a free buffer, reads the next frame of the source into
//             it, queues it; after the last frame it starts again at the
//             first (looping) or stops (not looping)
//   next()    takes the first queued frame, waiting for it; the frame's
//             buffer goes back to the reader when the Frame is destroyed
#pragma once

#include <cstdint>
#include <memory>
#include <thread>

#include "simulator/model/frame_source.h"

namespace tolvexsim::model {

class SourcePlayer {
public:
    static constexpr int kBuffers = 3;

    // ERR_OUT_OF_MEMORY when the buffers cannot be allocated.
    SourcePlayer(std::unique_ptr<FrameSource> source, int32_t width, int32_t height, bool loop);
    ~SourcePlayer();
    SourcePlayer(const SourcePlayer&) = delete;
    SourcePlayer& operator=(const SourcePlayer&) = delete;

    struct State;
    class Frame {
    public:
        Frame(std::shared_ptr<State> state, int buffer, int64_t index);
        ~Frame();
        Frame(const Frame&) = delete;
        Frame& operator=(const Frame&) = delete;
        const uint16_t* samples() const;
        int64_t index() const { return index_; }

    private:
        std::shared_ptr<State> state_;
        int buffer_;
        int64_t index_;
    };

    // The next frame in order. ERR_SOURCE_ENDED after the last frame of a
    // source that does not loop; the code of a frame that could not be read,
    // in its place (the next call takes the frame after it).
    Frame next();
    // Back to the first frame.
    void rewind();

private:
    void read_ahead();

    std::shared_ptr<State> state_;
    std::thread reader_;
};

}  // namespace tolvexsim::model
