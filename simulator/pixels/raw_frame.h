// A frame of raw sensor samples as the stream, the snapshot functions and
// every frame sink see it: where the samples are and how to read them.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "simulator/pixels/frame_geometry.h"

namespace tolvexsim::pixels {

// The SDK's pixel formats (the values of TOLVEX_PIXEL_FORMAT). Raw frames
// are PF_8 or PF_16; the others are what conversions produce.
//   PF_8   one byte a sample: the sample's top 8 significant bits
//   PF_16  one little-endian 16-bit word a sample, aligned low: the
//          significant bits are bits 0 to bits-1, the rest are 0
//   PF_24  B, G, R bytes a pixel;  PF_32  B, G, R, 0xFF bytes a pixel
enum PixelFormat : int32_t { PF_8 = 0, PF_16 = 1, PF_24 = 2, PF_YUV422 = 3, PF_32 = 6, PF_48 = 7 };

// Bytes of one sample or pixel of a format, or 0 for one the SDK does not use.
constexpr int bytes_per_pixel(int32_t format) {
    switch (format) {
        case PF_8:
            return 1;
        case PF_16:
            return 2;
        case PF_24:
            return 3;
        case PF_32:
            return 4;
        case PF_48:
            return 6;
        default:
            return 0;
    }
}

struct RawFrame {
    const void* data = nullptr;
    size_t bytes = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pixel_format = PF_8;               // PF_8 or PF_16
    ColourFilter filter = ColourFilter::Mono;  // phase of the frame's top-left sample
    int32_t significant_bits = 8;              // of the sensor, whatever the pixel format
    uint64_t frame_number = 0;
    std::chrono::steady_clock::time_point timestamp{};  // start of the exposure
};

}  // namespace tolvexsim::pixels
