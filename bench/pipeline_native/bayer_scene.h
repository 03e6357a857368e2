// The frame both pipeline benchmarks convert: smooth shading, edges and
// noise, mosaicked RGGB, the same bytes in the native and the Windows one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>

namespace bench {

template <class T>
void fill_bayer_scene(T* samples, int w, int h, int max_value) {
    std::mt19937 random(7);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int colour = (y & 1) + (x & 1);  // 0 red, 1 green, 2 blue
            double v = 0.3 + 0.4 * x / w + 0.2 * ((x / 37 + y / 29) & 1) + 0.05 * colour;
            v += (random() % 1000) / 1000.0 * 0.05;
            samples[static_cast<size_t>(y) * w + x] = static_cast<T>(std::min(1.0, v) * max_value);
        }
}

}  // namespace bench
