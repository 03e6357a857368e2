// What describes a frame of raw sensor samples, shared by the scene, the
// mosaic and the conversion pipeline, and the one place where a frame's size
// in bytes is computed and checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tolvexsim::pixels {

// The colour filter in front of the sensor, with the values of the SDK's
// colour-format property. The four Bayer phases name the 2x2 tile at the
// frame's top-left sample:  RGGB = R G / G B,  GRBG = G R / B G, ...
enum class ColourFilter : int32_t { Mono = 0, RGGB = 8, GRBG = 9, GBRG = 10, BGGR = 11 };

// Bytes of a frame of width x height samples of bytes_per_sample each (or
// of any pixel size), or nothing when a dimension is not positive or the
// product does not fit in 31 bits (a frame's length travels as a 32-bit
// value, and every buffer a client reaches lies below 2 GiB).
std::optional<size_t> frame_bytes(int64_t width, int64_t height, int64_t bytes_per_pixel);

// The filter seen by a window whose top-left sample is (x, y) of a frame
// whose own top-left tile is `filter`: an odd offset swaps the phase.
ColourFilter shifted_filter(ColourFilter filter, int64_t x, int64_t y);

}  // namespace tolvexsim::pixels
