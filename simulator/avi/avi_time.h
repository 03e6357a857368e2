// Times of a video file: a frame's time from the stream's rate, and a time
// in the SDK's four parts (minutes, seconds, milliseconds, microseconds).
// A time is reported normalised (2.5 s is 0, 2, 500, 0) and accepted as the
// sum of its four parts whatever their sizes (0 min 75 s is 75 s).
#pragma once

#include <cstdint>
#include <optional>

namespace tolvexsim::avi {

struct TimeParts {
    int64_t minutes = 0, seconds = 0, milliseconds = 0, microseconds = 0;
};

// A non-negative time in microseconds, split into its normalised parts.
TimeParts split_time(int64_t microseconds);
// The sum of the parts in microseconds, or nothing when it overflows.
std::optional<int64_t> join_time(const TimeParts& parts);

// The time at which frame `frame` starts at rate / scale frames per second,
// rounded to the nearest microsecond.
int64_t frame_time(int64_t frame, uint32_t rate, uint32_t scale);
// The frame showing at `microseconds`: the last one whose rounded start
// time is not later, so that frame_at(frame_time(n)) == n.
int64_t frame_at(int64_t microseconds, uint32_t rate, uint32_t scale);

}  // namespace tolvexsim::avi
