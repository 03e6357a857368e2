/*
 * Finds the lens position of greatest contrast on a worker thread while callers watch, wait or
 * stop it. start() plans the probe count and hands the search to the thread; search() drives the
 * caller's probe, passing results through probed(), which counts them and says whether to go on,
 * and finish() publishes the end to waiters. The fields shared between the threads are guarded by
 * mutex_. control_ serialises start and stop, is taken before mutex_ and stays held during a join.
 * The Brenner functions at the end supply a contrast figure that a probe can return.
 */
#include "simulator/model/focus.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tolvexsim::model {
namespace {

// This ratio g satisfies g * g = 1 - g, so when the bracket shrinks by g, one of its two inner
// points falls on an inner point of the new bracket and need not be measured again.
constexpr double kGolden = 0.6180339887498949;  // (sqrt(5) - 1) / 2

// The golden-section narrowing starts from a bracket two coarse steps wide
// and shrinks it by kGolden for each probe after its first two; the widths
// do not depend on what is measured, so neither does the count.
int golden_probe_count(double width, double tolerance) {
    // For a travel of 0 to 1000 and a tolerance of 2, the bracket starts 200 wide and needs ten
    // shrinks to get below 2, so this returns 12; with the 11 coarse probes the plan is 23.
    int probes = 2;
    for (; width > tolerance && probes < 200; width *= kGolden) ++probes;
    return probes;
}

double coarse_step(const FocusTravel& travel) { return (travel.maximum - travel.minimum) / FocusRun::kCoarseSteps; }

}  // namespace

int focus_probe_count(const FocusTravel& travel) {
    return FocusRun::kCoarseSteps + 1 + golden_probe_count(2 * coarse_step(travel), travel.tolerance);
}

ErrorCode FocusRun::start(const FocusTravel& travel, FocusProbe probe, FocusMove move) {
    std::lock_guard control(control_);
    {
        std::lock_guard lock(mutex_);
        if (running_) return ERR_BUSY_FOCUSING;
    }
    // Assigning over a joinable std::thread terminates the process, so the finished thread is
    // joined before thread_ is reused below.
    if (thread_.joinable()) thread_.join();  // the last run has ended: its thread is on its way out
    std::lock_guard lock(mutex_);
    running_ = true;
    stop_requested_ = false;
    probes_done_ = 0;
    probes_planned_ = focus_probe_count(travel);
    outcome_ = ERR_NONE;
    best_position_ = travel.minimum;
    thread_ = std::thread(&FocusRun::search, this, travel, std::move(probe), std::move(move));
    return ERR_NONE;
}

float FocusRun::progress() const {
    std::lock_guard lock(mutex_);
    // The plan is zero until the first start(). The cap holds the result at 100, since search()
    // works out its widths from rounded bracket ends and may differ slightly from the plan.
    if (!probes_planned_) return 0.0f;
    return 100.0f * static_cast<float>(std::min(probes_done_, probes_planned_)) / static_cast<float>(probes_planned_);
}

ErrorCode FocusRun::wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // Testing running_ under the lock covers spurious wake-ups and a run that ended before the
    // call; with no run yet, the wait returns ERR_NONE at once.
    const auto ended = [this] { return !running_; };
    if (timeout.count() < 0)
        ended_.wait(lock, ended);
    else if (!ended_.wait_for(lock, timeout, ended))
        return ERR_TIMEOUT;
    return outcome_;
}

void FocusRun::stop() {
    std::lock_guard control(control_);
    {
        std::lock_guard lock(mutex_);
        // The flag is read when the probe under way returns, so stopping can take as long as that
        // probe and the final move. mutex_ is released before the join because the worker needs it
        // in probed() and finish().
        stop_requested_ = true;
    }
    if (!thread_.joinable()) return;
    // The run's own thread may be the one tearing the run down (its probe
    // held the last reference to the camera): it cannot wait for itself.
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
}

double FocusRun::best_position() const {
    std::lock_guard lock(mutex_);
    return best_position_;
}

bool FocusRun::probed(ErrorCode outcome) {
    std::lock_guard lock(mutex_);
    ++probes_done_;
    // A failure is kept as the run's outcome, whereas a stop leaves ERR_NONE; search() relies on
    // this to tell whether it may still move the lens.
    if (outcome) outcome_ = outcome;
    return !outcome && !stop_requested_;
}

void FocusRun::finish(ErrorCode outcome, double best) {
    {
        std::lock_guard lock(mutex_);
        if (outcome) outcome_ = outcome;
        // Rounds the progress up to 100 for a run that completed; a stopped or failed run keeps
        // the share it reached.
        if (!outcome_ && !stop_requested_) probes_done_ = probes_planned_;
        best_position_ = best;
        running_ = false;
    }
    ended_.notify_all();
}

void FocusRun::search(FocusTravel travel, FocusProbe probe, FocusMove move) {
    double best = travel.minimum;
    // Lies below any mean square, so the first successful probe becomes the best even on a flat
    // picture with contrast 0. Later ties keep the earlier position.
    double best_contrast = -1;
    // One probe: false when the run is to end.
    const auto measure = [&](double position, double& contrast) {
        const ErrorCode outcome = probe(position, contrast);
        if (!outcome && contrast > best_contrast) {
            best_contrast = contrast;
            best = position;
        }
        return probed(outcome);
    };
    const auto run = [&] {
        const double step = coarse_step(travel);
        double contrast;
        for (int i = 0; i <= kCoarseSteps; ++i)
            if (!measure(travel.minimum + step * i, contrast)) return;

        // Golden sections inside the bracket of two coarse steps around the best.
        double low = std::clamp(best - step, travel.minimum, travel.maximum - 2 * step);
        // The clamp on low keeps the whole bracket within the travel: with steps of 100 over 0 to
        // 1000, a best of 500 gives 400 to 600, and a best of 0 gives 0 to 200.
        double high = low + 2 * step;
        double left = high - kGolden * (high - low), right = low + kGolden * (high - low);
        double left_contrast, right_contrast;
        if (!measure(left, left_contrast) || !measure(right, right_contrast)) return;
        while (high - low > travel.tolerance) {
            // The side beyond the weaker inner point is dropped. From 400 to 600 with inner points
            // 476.4 and 523.6, a better left gives 400 to 523.6: 476.4 becomes the right point
            // with its contrast carried over, and just 447.2 is measured.
            if (left_contrast >= right_contrast) {
                high = right;
                right = left;
                right_contrast = left_contrast;
                left = high - kGolden * (high - low);
                if (!measure(left, left_contrast)) return;
            } else {
                low = left;
                left = right;
                left_contrast = right_contrast;
                right = low + kGolden * (high - low);
                if (!measure(right, right_contrast)) return;
            }
        }
    };
    // A return inside the lambda ends just the probing, so a stopped run still reaches the move to
    // its best position below.
    run();
    ErrorCode outcome;
    {
        std::lock_guard lock(mutex_);
        outcome = outcome_;
    }
    // A run that lost its camera leaves the lens alone.
    if (!outcome) outcome = move(best);
    finish(outcome, best);
}

namespace {

template <class Sample>
double brenner(const Sample* frame, int32_t frame_width, const ContrastWindow& w) {
    // A window 4 wide and 3 high gives 2 * 3 differences across and 4 * 1 down, 10 terms. Dividing
    // by the count keeps windows of different sizes comparable.
    double sum = 0;
    size_t terms = 0;
    for (int32_t y = w.y; y < w.y + w.height; ++y) {
        const Sample* row = frame + static_cast<size_t>(y) * frame_width;
        // Null in the window's last two rows, so no sample below the window is read.
        const Sample* below = y + 2 < w.y + w.height ? row + 2 * static_cast<size_t>(frame_width) : nullptr;
        for (int32_t x = w.x; x < w.x + w.width; ++x) {
            if (x + 2 < w.x + w.width) {
                const double d = double(row[x + 2]) - double(row[x]);
                sum += d * d;
                ++terms;
            }
            if (below) {
                const double d = double(below[x]) - double(row[x]);
                sum += d * d;
                ++terms;
            }
        }
    }
    return terms ? sum / static_cast<double>(terms) : 0;
}

}  // namespace

double brenner_contrast(const uint8_t* frame, int32_t frame_width, const ContrastWindow& window) {
    return brenner(frame, frame_width, window);
}

double brenner_contrast(const uint16_t* frame, int32_t frame_width, const ContrastWindow& window) {
    return brenner(frame, frame_width, window);
}

}  // namespace tolvexsim::model
