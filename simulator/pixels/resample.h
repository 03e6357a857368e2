// Resampling for the high-resolution build: enlargement by a whole factor
// and the mean of several frames.
#pragma once

#include <cstdint>

namespace tolvexsim::pixels {

// Bilinear enlargement of a packed image of `channels` values a pixel
// (8 or 16 bits each) by `factor` in both directions: output pixel (x, y)
// samples the source at ((x + 0.5) / factor - 0.5, ...), clamped at the
// borders, so a flat image stays flat and each source pixel's centre keeps
// its value. dest holds width * factor by height * factor pixels.
void enlarge(const void* source, int32_t width, int32_t height, int channels, int bits, int factor, void* dest);

// Adds a frame's values into sums (count values, 8 or 16 bits each).
void accumulate(const void* frame, int64_t count, int bits, uint32_t* sums);
// The rounded means of sums over `frames` frames into dest.
void mean_of(const uint32_t* sums, int64_t count, int bits, uint32_t frames, void* dest);

}  // namespace tolvexsim::pixels
