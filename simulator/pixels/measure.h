// Intensity of a rectangle of a frame: the mean value overall and by
// colour-filter site, on the 8-bit scale (16-bit data by its significant
// bits: divided by (2^bits - 1) / 255).
#pragma once

#include <cstdint>
#include <optional>

#include "simulator/pixels/convert.h"

namespace tolvexsim::pixels {

struct Intensity {
    float overall = 0;
    float by_site[4] = {};  // red, green 1 (in the red rows), green 2 (in the blue rows), blue
};

struct Rectangle {
    int64_t x = 0, y = 0, width = 0, height = 0;
};

enum class MeasureResult { Ok, BadSize, OutsideFrame };

// A raw frame: the mean of all samples, and of each site's samples (on a
// mono sensor every site's mean is the overall one).
MeasureResult measure_raw(const RawFrame& frame, const Rectangle& area, Intensity& result);

// A packed BGR frame of 3, 4 (fourth byte unused) or 6 bytes a pixel: red,
// green and blue means (both greens the green one), overall the mean luma.
MeasureResult measure_bgr(const void* pixels, int64_t width, int64_t height, int bytes_per_pixel, const Rectangle& area,
                          Intensity& result);

}  // namespace tolvexsim::pixels
