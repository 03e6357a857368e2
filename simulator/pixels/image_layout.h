// How a frame's pixels lie in memory, the repacking between two layouts
// that the image files need, and the one file this code writes itself: an
// 8-bit grey BMP with a grey palette (an encoder of the platform may offer
// no grey BMP).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "simulator/pixels/raw_frame.h"

namespace tolvexsim::pixels {

struct Layout {
    int channels;      // 1 grey, 3 colour, 4 colour and a fourth byte
    int bits;          // 8 or 16 a channel
    bool rgb = false;  // colour in red, green, blue order (else blue, green, red)
    int bytes_per_pixel() const { return channels * bits / 8; }
};

// The layout of a frame of that pixel format (raw frames as grey), or
// nothing for a format that is not a frame in memory.
std::optional<Layout> layout_of(int32_t pixel_format);

// The pixels again in another layout: channels reordered, a fourth byte
// added (255) or dropped, 16 bits to 8 by the high byte, 8 to 16 times 257,
// grey copied into colour. Rows packed, top row first. Colour to grey is
// not offered.
std::vector<uint8_t> repack(const void* pixels, int64_t width, int64_t height, const Layout& from, const Layout& to);

// A whole BMP file, bottom-up rows padded to 4 bytes, 256 grey entries.
std::vector<uint8_t> grey_bmp_file(const uint8_t* grey, int64_t width, int64_t height);

}  // namespace tolvexsim::pixels
