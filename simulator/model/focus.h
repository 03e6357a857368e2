// Auto focus: a search over the lens's focus travel for the position where
// the picture inside a rectangle has the most contrast, run on a thread of
// its own while the caller goes on.
//
// The search samples the travel at kCoarseSteps + 1 evenly spaced positions,
// then narrows the bracket around the best of them by golden sections until
// it is narrower than the tolerance, and leaves the lens at the best position
// it measured. Every probe moves the lens and measures one frame, so the
// number of probes is known at the start and the progress is the share of
// them done.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "simulator/tolvexsim_errors.h"

namespace tolvexsim::model {

struct FocusTravel {
    double minimum;
    double maximum;
    double tolerance;  // the search ends when the bracket is narrower than this
};

// Moves the lens to `position`, takes a frame and measures its contrast in
// the run's rectangle; a code other than ERR_NONE ends the run with it.
using FocusProbe = std::function<ErrorCode(double position, double& contrast)>;
// Moves the lens without measuring (the last step of a run).
using FocusMove = std::function<ErrorCode(double position)>;

// The plan of a search: how many probes it makes.
int focus_probe_count(const FocusTravel& travel);

class FocusRun {
public:
    static constexpr int kCoarseSteps = 10;

    FocusRun() = default;
    FocusRun(const FocusRun&) = delete;
    FocusRun& operator=(const FocusRun&) = delete;
    ~FocusRun() { stop(); }

    // Starts a run on a thread of its own; ERR_BUSY_FOCUSING while one runs.
    [[nodiscard]] ErrorCode start(const FocusTravel& travel, FocusProbe probe, FocusMove move);
    // Percentage of the current or last run done: 0 before any run, 100 once
    // a run has ended by itself.
    float progress() const;
    // Waits until no run is going, for at most `timeout` (without limit when
    // negative). ERR_TIMEOUT when the run goes on, otherwise the last run's
    // outcome (ERR_NONE when it found its focus or was stopped).
    [[nodiscard]] ErrorCode wait(std::chrono::milliseconds timeout);
    // Ends a run at its next probe and waits for its thread; the lens stays
    // at the best position measured so far.
    void stop();
    double best_position() const;

private:
    void search(FocusTravel travel, FocusProbe probe, FocusMove move);
    // Records one probe; false when the run is to end.
    bool probed(ErrorCode outcome);
    void finish(ErrorCode outcome, double best);

    std::mutex control_;  // one start or stop at a time; held while joining
    std::thread thread_;
    mutable std::mutex mutex_;  // the fields below
    std::condition_variable ended_;
    bool running_ = false;
    bool stop_requested_ = false;
    int probes_done_ = 0;
    int probes_planned_ = 0;
    ErrorCode outcome_ = ERR_NONE;
    double best_position_ = 0;
};

// Brenner's measure of focus over a rectangle of a frame of samples: the mean
// square of the difference between samples two apart, across and down. Two
// apart compares samples behind the same colour of a Bayer filter, so the
// mosaic itself adds nothing. The rectangle must lie inside the frame and be
// at least 3 samples wide and high.
struct ContrastWindow {
    int32_t x, y, width, height;
};
double brenner_contrast(const uint8_t* frame, int32_t frame_width, const ContrastWindow& window);
double brenner_contrast(const uint16_t* frame, int32_t frame_width, const ContrastWindow& window);

}  // namespace tolvexsim::model
