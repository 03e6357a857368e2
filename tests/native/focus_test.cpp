/*
 * Tests the focus run, which works through a range of lens positions on a thread of its own, asks
 * a probe for the contrast at each and finally moves the lens to the best one. start launches it,
 * wait returns its result, stop ends it early and progress can be read meanwhile. A fake lens
 * supplies a known contrast curve, and a gate blocks the probe so that the test can look at a run
 * in mid-course. The last test measures the contrast of drawn bars without any run.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "simulator/model/focus.h"

namespace {

using namespace std::chrono_literals;
using namespace tolvexsim;
using namespace tolvexsim::model;

constexpr FocusTravel kTravel{0, 1000, 2};

// A lens whose contrast peaks at `best` and falls off on both sides.
struct FakeLens {
    double best = 623;
    // Atomic because the run's thread writes these while the test's thread reads them.
    std::atomic<double> position{0};
    std::atomic<int> probes{0};
    ErrorCode probe(double p, double& contrast) {
        position = p;
        ++probes;
        // The peak is 1000, and 40 steps away on either side the contrast has halved: 1000 / (1 +
        // 1) = 500. It falls steadily from there, so there is no second peak to be caught on.
        contrast = 1000 / (1 + std::pow((p - best) / 40, 2));
        return ERR_NONE;
    }
    // The returned function keeps a pointer to this lens, so the lens must outlive the run. The
    // tests declare it before the run, which is then destroyed first.
    FocusProbe prober() {
        return [this](double p, double& c) { return probe(p, c); };
    }
    FocusMove mover() {
        return [this](double p) {
            position = p;
            return ERR_NONE;
        };
    }
};

// A probe that holds the run until it is let go.
struct Gate {
    // The mutex guards both open and waiting. One condition variable serves both directions, hence
    // notify_all and a condition with every wait.
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int waiting = 0;
    // Announces its arrival before it blocks. The gate never closes again, so calls after let_go
    // pass straight through.
    void pass() {
        std::unique_lock lock(mutex);
        ++waiting;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
    }
    void wait_for_run() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return waiting > 0; });
    }
    void let_go() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

TEST(FocusRun, FindsTheBestFocusWithinTheToleranceAndLeavesTheLensThere) {
    // 3 and 999 lie almost at the ends of the travel, where the curve has hardly any slope on one
    // side of the peak.
    for (double best : {623.0, 3.0, 999.0}) {
        FakeLens lens;
        lens.best = best;
        FocusRun run;
        EXPECT_EQ(run.progress(), 0.0f);
        ASSERT_EQ(run.start(kTravel, lens.prober(), lens.mover()), ERR_NONE);
        // A negative time waits without limit.
        ASSERT_EQ(run.wait(-1ms), ERR_NONE);
        EXPECT_NEAR(run.best_position(), best, kTravel.tolerance) << best;
        EXPECT_EQ(lens.position.load(), run.best_position());
        EXPECT_EQ(lens.probes.load(), focus_probe_count(kTravel));
        EXPECT_EQ(run.progress(), 100.0f);
    }
}

TEST(FocusRun, ProgressAndWaitFollowARunThatIsHeld) {
    FakeLens lens;
    Gate gate;
    std::atomic<int> seen{0};
    FocusRun run;
    const auto probe = [&](double p, double& c) {
        if (++seen == 5) gate.pass();  // hold the run after four probes
        return lens.probe(p, c);
    };
    ASSERT_EQ(run.start(kTravel, probe, lens.mover()), ERR_NONE);
    gate.wait_for_run();
    const float held = run.progress();
    // Four finished probes out of n are 4 * 100 / n percent; the fifth is held and does not count
    // yet.
    EXPECT_FLOAT_EQ(held, 400.0f / focus_probe_count(kTravel));
    EXPECT_EQ(run.wait(30ms), ERR_TIMEOUT);
    EXPECT_EQ(run.start(kTravel, probe, lens.mover()), ERR_BUSY_FOCUSING);
    gate.let_go();
    EXPECT_EQ(run.wait(30s), ERR_NONE);
    EXPECT_EQ(run.progress(), 100.0f);
}

TEST(FocusRun, StopEndsARunAtItsNextProbe) {
    FakeLens lens;
    Gate gate;
    std::atomic<bool> stop_called{false};
    FocusRun run;
    const auto probe = [&](double p, double& c) {
        gate.pass();
        // Returns only once stop() is under way (it sets its flag right
        // after stop_called), so the run must end at this probe.
        while (!stop_called) std::this_thread::sleep_for(1ms);
        // stop_called is set just before stop() is entered, so this pause gives stop() time to
        // raise its own flag before the probe returns.
        std::this_thread::sleep_for(100ms);
        return lens.probe(p, c);
    };
    ASSERT_EQ(run.start(kTravel, probe, lens.mover()), ERR_NONE);
    gate.wait_for_run();
    // The gate opens and the flag is set before stop() is called, because the probe cannot return
    // without both and stop() lasts until the run has ended.
    gate.let_go();
    stop_called = true;
    run.stop();
    // Waiting zero time succeeds, so the run was over when stop() returned, and being stopped is
    // not an error.
    EXPECT_EQ(run.wait(0ms), ERR_NONE);
    EXPECT_EQ(lens.probes.load(), 1);
    EXPECT_EQ(lens.position.load(), 0);  // moved to the best (only) probe
    EXPECT_LT(run.progress(), 100.0f);
    // A new run starts after a stopped one.
    ASSERT_EQ(run.start(kTravel, lens.prober(), lens.mover()), ERR_NONE);
    EXPECT_EQ(run.wait(30s), ERR_NONE);
}

TEST(FocusRun, AFailedProbeEndsTheRunWithItsCode) {
    std::atomic<int> probes{0}, moves{0};
    FocusRun run;
    const auto probe = [&](double, double& c) {
        c = 0;
        return ++probes == 3 ? ERR_DEVICE_GONE : ERR_NONE;
    };
    const auto move = [&](double) {
        ++moves;
        return ERR_NONE;
    };
    ASSERT_EQ(run.start(kTravel, probe, move), ERR_NONE);
    EXPECT_EQ(run.wait(30s), ERR_DEVICE_GONE);
    EXPECT_EQ(probes.load(), 3);
    // After a failed probe the lens is left where it is; there is no final move.
    EXPECT_EQ(moves.load(), 0);
}

TEST(FocusRun, WaitAndStopWithoutARunReturnAtOnce) {
    FocusRun run;
    run.stop();
    EXPECT_EQ(run.wait(-1ms), ERR_NONE);
}

// A grid of bars two samples wide, blurred by a box of `radius` samples.
std::vector<uint16_t> bars(int width, int height, int radius) {
    std::vector<uint16_t> frame(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int sum = 0, n = 0;
            // Adding 64 keeps the dividend positive at the left edge, where division would
            // otherwise round towards zero and break the pattern; as a multiple of the period of 4
            // it does not shift the bars. At x = 0 with radius 1 the samples are 4000, 100 and
            // 100, giving 4200 / 3 = 1400.
            for (int dx = -radius; dx <= radius; ++dx, ++n) sum += ((x + dx + 64) / 2) % 2 ? 4000 : 100;
            frame[size_t(y) * width + x] = uint16_t(sum / n);
        }
    return frame;
}

TEST(Contrast, FallsAsThePictureBlurs) {
    const ContrastWindow window{8, 4, 40, 20};
    double last = INFINITY;
    // The swing between bars shrinks as the box grows: 3900 when sharp, 3900 / 5 = 780 at radius 2
    // and about 433 at radius 4.
    for (int radius : {0, 1, 2, 4}) {
        const auto frame = bars(64, 32, radius);
        const double contrast = brenner_contrast(frame.data(), 64, window);
        EXPECT_LT(contrast, last) << radius;
        last = contrast;
    }
    const std::vector<uint8_t> flat(64 * 32, 77);
    EXPECT_EQ(brenner_contrast(flat.data(), 64, window), 0);
}

}  // namespace
