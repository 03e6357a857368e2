// Times in four parts and the frame at a time.
#include <gtest/gtest.h>

#include "simulator/avi/avi_time.h"

namespace {

using namespace tolvexsim::avi;

// Checks the arithmetic between microseconds, times in four parts and frame numbers. One test
// splits times into normalised parts and joins them again, also from parts that are too large or
// negative; the other goes from a frame to its time and back at several rates.
TEST(AviTime, PartsAreReportedNormalisedAndAcceptedAsTheirSum) {
    const struct {
        int64_t microseconds;
        TimeParts parts;
    } normalised[] = {
        {2500000, {0, 2, 500, 0}},   {0, {0, 0, 0, 0}},     {75000000, {1, 15, 0, 0}},
        {3723004005, {62, 3, 4, 5}}, {999, {0, 0, 0, 999}},
    };
    // 3723004005 microseconds are 62 minutes (3720 s), 3 s, 4 ms and 5 microseconds. Minutes are
    // the largest part and so may pass 59.
    for (const auto& c : normalised) {
        const TimeParts t = split_time(c.microseconds);
        EXPECT_EQ((std::array{t.minutes, t.seconds, t.milliseconds, t.microseconds}),
                  (std::array{c.parts.minutes, c.parts.seconds, c.parts.milliseconds, c.parts.microseconds}))
            << c.microseconds;
        EXPECT_EQ(join_time(c.parts), c.microseconds);
    }
    EXPECT_EQ(join_time({0, 75, 0, 0}), 75000000);
    EXPECT_EQ(join_time({0, 0, 2500, 0}), 2500000);
    EXPECT_EQ(join_time({1, -30, 0, 0}), 30000000);
    EXPECT_EQ(join_time({0, 0, 0, 123456789}), 123456789);
    // Here the minutes alone overflow when multiplied; in the next line the seconds still fit and
    // the sum overflows.
    EXPECT_EQ(join_time({INT64_MAX, 0, 0, 0}), std::nullopt);
    EXPECT_EQ(join_time({0, INT64_MAX / 1000000, 0, INT64_MAX}), std::nullopt);
}

TEST(AviTime, EachFrameIsFoundAtItsOwnTime) {
    const uint32_t rates[][2] = {{30, 1}, {30000, 1001}, {25, 2}, {2997, 100}, {1, 7}, {1000000, 1}};
    for (const auto& r : rates) {
        for (int64_t frame : {int64_t{0}, int64_t{1}, int64_t{2}, int64_t{999}, int64_t{123456}}) {
            const int64_t t = frame_time(frame, r[0], r[1]);
            EXPECT_EQ(frame_at(t, r[0], r[1]), frame) << r[0] << "/" << r[1] << " frame " << frame;
            // One microsecond earlier must belong to the frame before, so a frame's time is
            // rounded up: at 30/1, frame 1 begins at 33333.3 and its time is 33334. Frame 0 has no
            // earlier time to try.
            if (t > 0) EXPECT_EQ(frame_at(t - 1, r[0], r[1]), frame - 1) << r[0] << "/" << r[1] << " frame " << frame;
        }
    }
    // 3 x 1001 / 30000 s is 0.1001 s, and 10 x 2 / 25 s below is 0.8 s; both are whole
    // microseconds.
    EXPECT_EQ(frame_time(3, 30000, 1001), 100100);
    EXPECT_EQ(frame_time(10, 25, 2), 800000);
}

}  // namespace
