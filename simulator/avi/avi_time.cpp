/*
 * Converts between microseconds and four-part times, and between frame numbers and start times,
 * all in integers; 128-bit intermediates keep the frame products from overflowing.
 */
#include "simulator/avi/avi_time.h"

namespace tolvexsim::avi {

TimeParts split_time(int64_t microseconds) {
    TimeParts t;
    t.minutes = microseconds / 60000000;
    t.seconds = microseconds / 1000000 % 60;
    t.milliseconds = microseconds / 1000 % 1000;
    t.microseconds = microseconds % 1000;
    return t;
}

std::optional<int64_t> join_time(const TimeParts& parts) {
    int64_t total = 0;
    const struct {
        int64_t value, unit;
    } terms[] = {
        {parts.minutes, 60000000}, {parts.seconds, 1000000}, {parts.milliseconds, 1000}, {parts.microseconds, 1}};
    for (const auto& term : terms) {
        int64_t product = 0;
        if (__builtin_mul_overflow(term.value, term.unit, &product) || __builtin_add_overflow(total, product, &total))
            return std::nullopt;
    }
    return total;
}

int64_t frame_time(int64_t frame, uint32_t rate, uint32_t scale) {
    if (!rate) return 0;
    const __int128 numerator = __int128{frame} * scale * 1000000;
    // Half the divisor is added first so the division rounds to nearest: at rate 30, scale 1,
    // frame 2 gives 4000030 / 60 = 66667.
    return static_cast<int64_t>((2 * numerator + rate) / (2 * __int128{rate}));
}

int64_t frame_at(int64_t microseconds, uint32_t rate, uint32_t scale) {
    if (!scale) return 0;
    // (t + 1/2) * rate / (scale * 10^6), rounded down.
    const __int128 numerator = (2 * __int128{microseconds} + 1) * rate;
    // The half microsecond offsets frame_time's rounding: at 30/1, 33333 gives 2000010 / 2000000 =
    // 1, while 33332 gives 0.
    return static_cast<int64_t>(numerator / (2 * __int128{scale} * 1000000));
}

}  // namespace tolvexsim::avi
