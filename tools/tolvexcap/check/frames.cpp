/*
 * Judges frames by arithmetic on their bytes alone and keeps nothing between calls. pixel_stats
 * reduces a buffer to a mean and a standard deviation, and looks_blank turns that deviation into a
 * verdict. sample_frame thins a frame to a 64 x 64 grid; find_damaged_frames then sets such grids
 * against one another, so its caller samples the frames first and passes them in stream order.
 */
#include "tools/tolvexcap/check/frames.h"

#include <algorithm>
#include <cmath>

namespace tolvexcap::check {

PixelStats pixel_stats(const uint8_t* data, size_t bytes, int bytes_per_sample) {
    const size_t count = bytes / static_cast<size_t>(bytes_per_sample);
    if (count == 0) return {};
    double sum = 0, squares = 0;
    for (size_t i = 0; i < count; ++i) {
        const double v = bytes_per_sample == 2 ? data[2 * i] | data[2 * i + 1] << 8 : data[i];
        sum += v;
        squares += v * v;
    }
    const double mean = sum / count;
    // Rounding can leave the variance of a flat frame slightly below zero, and its square root
    // would be NaN; hence the clamp.
    return {mean, std::sqrt(std::max(0.0, squares / count - mean * mean))};
}

bool looks_blank(const PixelStats& stats, int bytes_per_sample) {
    return stats.spread < (bytes_per_sample == 2 ? 4.0 : 1.0);
}

FrameSample sample_frame(const uint8_t* frame, long width, long height) {
    FrameSample sample;
    if (width <= 0 || height <= 0) return sample;
    sample.reserve(kSampleRows * kSampleColumns);
    // A width of 640 gives 10 | 1 = 11. An even step would visit even columns only and miss half
    // of an alternating pattern. The last column, 63 * 11 = 693, wraps to 53.
    const long step = std::max(1L, width / kSampleColumns) | 1;
    for (int r = 0; r < kSampleRows; ++r) {
        const long y = (2L * r + 1) * height / (2L * kSampleRows);
        for (int c = 0; c < kSampleColumns; ++c) sample.push_back(frame[y * width + (c * step) % width]);
    }
    return sample;
}

namespace {

constexpr size_t kNeighbours = 4;  // on each side

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    const size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + middle, values.end());
    return values[middle];
}

}  // namespace

std::vector<DamagedFrame> find_damaged_frames(const std::vector<FrameSample>& frames, double* typical) {
    *typical = 0;
    const size_t n = frames.size();
    constexpr size_t kSamples = kSampleRows * kSampleColumns;
    if (n < 3) return {};
    std::vector<DamagedFrame> furthest(n);
    std::vector<uint8_t> around;
    for (size_t i = 0; i < n; ++i) {
        // The window is cut at the ends of the stream: frame 0 is compared with frames 1 to 4
        // only.
        const size_t first = i > kNeighbours ? i - kNeighbours : 0, last = std::min(n - 1, i + kNeighbours);
        double band_sum[kBands] = {};
        for (size_t s = 0; s < kSamples && frames[i].size() == kSamples; ++s) {
            around.clear();
            for (size_t j = first; j <= last; ++j)
                if (j != i && frames[j].size() == kSamples) around.push_back(frames[j][s]);
            // Samples of another size are left out, both as neighbours and as the frame judged,
            // whose distance then stays 0.
            if (around.empty()) continue;
            std::nth_element(around.begin(), around.begin() + around.size() / 2, around.end());
            band_sum[s / (kSamples / kBands)] += std::abs(frames[i][s] - around[around.size() / 2]);
        }
        furthest[i] = {i, 0, 0};
        for (int b = 0; b < kBands; ++b) {
            const double distance = band_sum[b] / (kSamples / kBands);
            if (distance > furthest[i].distance) furthest[i] = {i, b, distance};
        }
    }
    std::vector<double> distances;
    for (const DamagedFrame& f : furthest) distances.push_back(f.distance);
    *typical = median(distances);
    // Noise and a moving object stay within a few times the typical
    // distance; a band of wrong bytes is tens of levels away.
    const double limit = 3 * *typical + 20;
    std::vector<DamagedFrame> damaged;
    for (const DamagedFrame& f : furthest)
        if (f.distance > limit) damaged.push_back(f);
    return damaged;
}

}  // namespace tolvexcap::check
