// The conversion pipeline: a raw frame (8 or 16 bits a sample, mono or one
// of the four Bayer phases) becomes a grey or BGR picture, top row first.
//
// Every conversion runs the same stages, each skipped when it would change
// nothing:
//
//   1. colour-filter LUTs: each raw sample through the 8-bit table of its
//      site (red, green 1 = the green in a red row, green 2 = the green in a
//      blue row, blue); not on a mono sensor
//   2. demosaicing, by DemosaicMethod (below)
//   3. one 3x3 colour transform: the channel gains (white balance times
//      digital gain), then the correction matrix, then hue and saturation;
//      all three are linear, so they are applied as their product
//   4. the tone curve: gamma, then the overall 8-bit LUT
//   5. flips (horizontal, vertical) of the finished picture
//   6. packing into the output format; grey outputs take the luma
//      Y = 0.299 R + 0.587 G + 0.114 B (weights summing to 1 exactly)
//
// Values keep the source's scale through the stages (0..255 for PF_8,
// 0..2^bits-1 for PF_16 with the frame's significant bits) and are clamped
// at the end of stage 3 and in stage 4. An 8-bit table applies to 16-bit
// data as a curve through (i * max / 255, lut[i] * max / 255), linear in
// between. 16-bit data becomes 8-bit by its top 8 significant bits and
// 16-bit output by shifting them to the top; 8-bit data becomes 16-bit
// times 257 (255 -> 65535).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "simulator/pixels/frame_geometry.h"
#include "simulator/pixels/mosaic.h"
#include "simulator/pixels/raw_frame.h"

namespace tolvexsim::pixels {

// The SDK's demosaicing methods, with its values. On a mono sensor every
// method gives the sample itself as grey.
enum class DemosaicMethod : int32_t {
    None = 0,           // no interpolation: each pixel's raw sample in all three channels (the mosaic as grey)
    Fast = 1,           // nearest neighbour inside the 2x2 cell: own sample, the cell's other colours
    HighQuality = 2,    // bilinear: mean of the 2 or 4 nearest samples of each missing colour
    HigherQuality = 3,  // edge-aware: green along the smoother direction with a curvature
                        // correction, red and blue from colour differences to that green
    Simple = 8,         // superpixel: every pixel of a 2x2 cell gets its red, blue and mean green
};
bool is_demosaic_method(int32_t value);

enum class OutputFormat { Grey8, Grey16, Bgr24, Bgr32, Bgr48 };
int output_bytes_per_pixel(OutputFormat format);

// Row-major: red out = m[0] R + m[1] G + m[2] B, and so on.
using Matrix3 = std::array<float, 9>;
inline constexpr Matrix3 kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1};

struct ColourSettings {
    DemosaicMethod method = DemosaicMethod::HighQuality;
    std::array<float, 3> gains{1, 1, 1};        // red, green, blue factors
    std::optional<Matrix3> matrix;              // nothing: colours stay as they are
    float hue_degrees = 0;                      // rotation of the chroma; 0 keeps it
    float saturation = 1;                       // factor on the chroma; 1 keeps it, 0 gives grey
    float gamma = 1;                            // out = max * (in / max) ^ (1 / gamma); 1 keeps it
    std::array<const uint8_t*, 4> site_luts{};  // 256 entries each, by Channel, or null
    const uint8_t* overall_lut = nullptr;       // 256 entries, or null
    bool flip_x = false;
    bool flip_y = false;
    int threads = 1;  // bands converted at once; 0: one per core (default_threads() chooses)
};

// The threads the SDK converts a frame of `pixels` pixels on: every core
// from a megapixel up (0), one below it, where waking workers costs more
// than it saves.
int default_threads(int64_t pixels);

// The conversion of the whole frame (PF_8 or PF_16; its `bytes` are not
// read) into dest, which holds width * height pixels of the output format.
// False, with nothing written, when a size is zero, negative or too large,
// or the pixel format is not a raw one.
bool convert_frame(const RawFrame& source, OutputFormat format, void* dest, const ColourSettings& settings);

// Bytes the conversion writes, or nothing for a bad size.
std::optional<size_t> converted_bytes(int64_t width, int64_t height, OutputFormat format);

// A bitmap's blue, green, red pixels become red, green, blue in place: the
// first and third byte of every 3-byte pixel swap; nothing else changes
// (rows are taken as packed, with no padding). False for a bad size.
bool swap_red_blue(void* pixels, int64_t width, int64_t height);

}  // namespace tolvexsim::pixels
