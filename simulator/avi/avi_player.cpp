/*
 * Plays an opened AVI on a worker thread that sleeps until a frame is due and then paints it.
 * Commands change the shared state under mutex_ and signal changed_; run() wakes and decides again
 * from that state. Due times are counted from epoch_ and epoch_frame_, which play and seek reset,
 * so small delays do not add up. control_ is taken before mutex_, and joins happen with mutex_
 * released because run() needs it to leave.
 */
#include "simulator/avi/avi_player.h"

#include "simulator/tolvexsim_errors.h"

namespace tolvexsim::avi {

namespace {
std::chrono::nanoseconds period_of(const VideoFormat& f) {
    // A rate of 30/1 gives 33333333 ns; 64 bits hold the product even for the largest scale.
    return std::chrono::nanoseconds(f.rate ? int64_t{1000000000} * f.scale / f.rate : 0);
}
}  // namespace

AviPlayer::AviPlayer(std::unique_ptr<AviReader> reader)
    : reader_(std::move(reader)), frame_count_(reader_->frame_count()), period_(period_of(reader_->format())) {}

AviPlayer::~AviPlayer() { stop(); }

void AviPlayer::play(Painter painter) {
    std::lock_guard control(control_);
    {
        std::lock_guard lock(mutex_);
        if (state_ == State::Playing) return;
        if (at_end_) position_ = 0, shown_ = false, at_end_ = false;
        painter_ = std::make_shared<const Painter>(std::move(painter));
        epoch_ = std::chrono::steady_clock::now();
        epoch_frame_ = position_;
        const bool thread_waits = state_ == State::Paused;
        state_ = State::Playing;
        changed_.notify_all();
        if (thread_waits) return;
    }
    // The old thread left its loop in the same locked section that set Stopped, so the Playing
    // state set above cannot revive it.
    if (thread_.joinable()) thread_.join();  // one that ran to the end
    thread_ = std::thread(&AviPlayer::run, this);
}

void AviPlayer::pause() {
    std::lock_guard lock(mutex_);
    if (state_ == State::Playing) state_ = State::Paused;
    changed_.notify_all();
}

void AviPlayer::stop() {
    std::lock_guard control(control_);
    {
        std::lock_guard lock(mutex_);
        state_ = State::Stopped;
        position_ = 0, shown_ = false, at_end_ = false;
        changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
}

int32_t AviPlayer::seek(int64_t frame) {
    if (frame < 0 || frame >= frame_count_) return ERR_OUT_OF_RANGE;
    std::lock_guard lock(mutex_);
    position_ = frame, shown_ = false, at_end_ = false;
    epoch_ = std::chrono::steady_clock::now();
    epoch_frame_ = frame;
    changed_.notify_all();
    return ERR_NONE;
}

int64_t AviPlayer::position() const {
    std::lock_guard lock(mutex_);
    return position_;
}

AviPlayer::State AviPlayer::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

void AviPlayer::run() {
    std::unique_lock lock(mutex_);
    while (state_ != State::Stopped) {
        if (state_ == State::Paused) {
            // A seek clears shown_, so a paused thread falls through here, paints the new frame
            // once and then sleeps again.
            if (shown_ || frame_count_ == 0) {
                changed_.wait(lock);
                continue;
            }
        } else {
            // After a resume shown_ is still true, so the next frame comes one period later. A
            // late frame is painted at once, not skipped.
            const int64_t next = shown_ ? position_ + 1 : position_;
            const auto due = epoch_ + (next - epoch_frame_) * period_;
            if (std::chrono::steady_clock::now() < due) {
                changed_.wait_until(lock, due);
                continue;  // the time has come, or a command changed it
            }
            if (next >= frame_count_) {  // the last frame has had its time
                state_ = State::Stopped;
                at_end_ = true;
                break;
            }
            position_ = next;
        }
        shown_ = true;
        const int64_t frame = position_;
        // A play() on a paused player may replace painter_ while the lock is off; this copy keeps
        // the running one alive.
        auto painter = painter_;
        lock.unlock();
        paint(frame, *painter);
        lock.lock();
    }
}

void AviPlayer::paint(int64_t frame, const Painter& painter) {
    const VideoFormat& f = reader_->format();
    if (stored_.empty()) {
        stored_.resize(reader_->layout().bytes);
        bgr_.resize(size_t(f.width) * size_t(f.height) * 3);
    }
    // An unreadable frame is passed over, but its time slot still elapses.
    if (reader_->read_frame(frame, stored_.data()) != ERR_NONE) return;
    stored_frame_to_bgr(*reader_, stored_.data(), bgr_.data());
    if (painter) painter(bgr_.data(), f.width, f.height);
}

}  // namespace tolvexsim::avi
