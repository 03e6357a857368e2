/*
 * Enlarges packed images bilinearly and averages frames. Enlargement picks the sample type from
 * the bit count, then blends two source rows for each output row. Averaging takes two steps that
 * share the caller's sums: one accumulate call per frame, then mean_of with the number of frames
 * added.
 */
#include "simulator/pixels/resample.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tolvexsim::pixels {

namespace {

template <class T>
void enlarge_as(const T* source, int32_t width, int32_t height, int channels, int factor, T* dest) {
    const int64_t out_width = int64_t{width} * factor, out_height = int64_t{height} * factor;
    // Per output column: the two source columns and the weight of the second.
    std::vector<int32_t> x0(static_cast<size_t>(out_width)), x1(x0.size());
    std::vector<float> wx(x0.size());
    auto place = [factor](int64_t o, int32_t n, int32_t& a, int32_t& b, float& w) {
        // With factor 2 and a source row of 0, 100 the positions are 0, 0.25, 0.75 and 1 after
        // clamping, so the output is 0, 25, 75, 100. At the last source sample a and b coincide
        // and w is 0, which keeps the read inside the row.
        const double at = std::clamp((o + 0.5) / factor - 0.5, 0.0, double(n - 1));
        a = static_cast<int32_t>(at);
        b = std::min(a + 1, n - 1);
        w = static_cast<float>(at - a);
    };
    for (int64_t x = 0; x < out_width; ++x) place(x, width, x0[x], x1[x], wx[x]);
    for (int64_t y = 0; y < out_height; ++y) {
        int32_t y0, y1;
        float wy;
        place(y, height, y0, y1, wy);
        const T* top = source + int64_t{y0} * width * channels;
        const T* bottom = source + int64_t{y1} * width * channels;
        T* out = dest + y * out_width * channels;
        for (int64_t x = 0; x < out_width; ++x)
            for (int c = 0; c < channels; ++c) {
                const float t =
                    top[x0[x] * channels + c] + (top[x1[x] * channels + c] - float(top[x0[x] * channels + c])) * wx[x];
                const float b = bottom[x0[x] * channels + c] +
                                (bottom[x1[x] * channels + c] - float(bottom[x0[x] * channels + c])) * wx[x];
                // The cast truncates, so the added half rounds to nearest; this relies on values
                // not being negative.
                out[x * channels + c] = static_cast<T>(t + (b - t) * wy + 0.5f);
            }
    }
}

}  // namespace

// bits is the storage width: 12-bit samples held in 16-bit words must be passed as 16, since other
// values are read as bytes.
void enlarge(const void* source, int32_t width, int32_t height, int channels, int bits, int factor, void* dest) {
    if (bits == 16)
        enlarge_as(static_cast<const uint16_t*>(source), width, height, channels, factor, static_cast<uint16_t*>(dest));
    else
        enlarge_as(static_cast<const uint8_t*>(source), width, height, channels, factor, static_cast<uint8_t*>(dest));
}

// Adds to what sums already holds, so the caller zeroes it before the first frame.
void accumulate(const void* frame, int64_t count, int bits, uint32_t* sums) {
    for (int64_t i = 0; i < count; ++i)
        sums[i] += bits == 16 ? static_cast<const uint16_t*>(frame)[i] : static_cast<const uint8_t*>(frame)[i];
}

void mean_of(const uint32_t* sums, int64_t count, int bits, uint32_t frames, void* dest) {
    for (int64_t i = 0; i < count; ++i) {
        // frames must not be 0. Adding half the divisor rounds: a sum of 11 over 3 frames gives 12
        // / 3 = 4. Up to 65536 full-scale 16-bit frames fit in 32 bits, the added half included.
        const uint32_t mean = (sums[i] + frames / 2) / frames;
        if (bits == 16)
            static_cast<uint16_t*>(dest)[i] = static_cast<uint16_t>(mean);
        else
            static_cast<uint8_t*>(dest)[i] = static_cast<uint8_t>(mean);
    }
}

}  // namespace tolvexsim::pixels
