// Playback of an open AVI file: its position, and while it plays a thread
// of its own that shows each frame at its time on the file's rate (the
// grid from the moment play began, on a steady clock) through a painter.
//
//   stopped  no thread; the position is the first frame
//   playing  frames are painted at the file's rate; after the last one has
//            had its time, playback stops there (the position stays on it)
//   paused   the thread waits; the position stays; a seek paints the frame
//
// Every member function may be called from any thread. The painter runs on
// the playback thread with no lock held; stop() and the destructor return
// only once it has ended.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "simulator/avi/avi_reader.h"

namespace tolvexsim::avi {

class AviPlayer {
public:
    // Gets a frame as top-down BGR rows of width * 3 bytes.
    using Painter = std::function<void(const uint8_t* bgr, int width, int height)>;
    enum class State { Stopped, Playing, Paused };

    explicit AviPlayer(std::unique_ptr<AviReader> reader);
    ~AviPlayer();
    AviPlayer(const AviPlayer&) = delete;
    AviPlayer& operator=(const AviPlayer&) = delete;

    const VideoFormat& format() const { return reader_->format(); }
    int64_t frame_count() const { return frame_count_; }

    // Plays from the position (from the start once it has reached the end),
    // painting through `painter`; a file that is already playing goes on.
    void play(Painter painter);
    void pause();  // pauses a file that plays; otherwise changes nothing
    void stop();   // stops and goes back to the first frame
    // ERR_OUT_OF_RANGE for a frame the file does not have.
    int32_t seek(int64_t frame);

    int64_t position() const;
    State state() const;

private:
    void run();
    void paint(int64_t frame, const Painter& painter);

    std::unique_ptr<AviReader> reader_;
    const int64_t frame_count_;
    const std::chrono::nanoseconds period_;
    std::vector<uint8_t> stored_, bgr_;  // used by the playing thread only

    std::mutex control_;  // orders play and stop (which joins) with each other
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = State::Stopped;
    int64_t position_ = 0;
    bool shown_ = false;   // the frame at position_ has been painted since the last seek or play
    bool at_end_ = false;  // playback ran to the end
    std::chrono::steady_clock::time_point epoch_;  // when frame epoch_frame_ is due
    int64_t epoch_frame_ = 0;
    std::shared_ptr<const Painter> painter_;
    std::thread thread_;
};

}  // namespace tolvexsim::avi
