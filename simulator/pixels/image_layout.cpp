/*
 * Maps pixel formats to channel and bit counts, converts packed pixels between such layouts, and
 * builds a grey BMP in memory. Layouts from the format lookup are blue-first; a caller that wants
 * red first sets the flag on the layout it passes in. The functions share no state. The two that
 * take pixels check neither pointer nor size, so the buffer must hold width times height whole
 * pixels.
 */
#include "simulator/pixels/image_layout.h"

#include <cstring>

#include "simulator/pixels/frame_geometry.h"

namespace tolvexsim::pixels {

std::optional<Layout> layout_of(int32_t pixel_format) {
    switch (pixel_format) {
        case PF_8:
            return Layout{1, 8};
        case PF_16:
            return Layout{1, 16};
        case PF_24:
            return Layout{3, 8};
        case PF_32:
            return Layout{4, 8};
        case PF_48:
            return Layout{3, 16};
    }
    return std::nullopt;
}

std::vector<uint8_t> repack(const void* pixels, int64_t width, int64_t height, const Layout& from, const Layout& to) {
    const size_t count = static_cast<size_t>(width * height);
    std::vector<uint8_t> out(count * static_cast<size_t>(to.bytes_per_pixel()));
    const uint8_t* in8 = static_cast<const uint8_t*>(pixels);
    const uint16_t* in16 = static_cast<const uint16_t*>(pixels);
    // A channel value of the source on the target's scale.
    auto value = [&](size_t pixel, int channel) -> uint32_t {
        // Counts channels, not bytes: the 16-bit pointer does its own scaling, so one index serves
        // both depths.
        const size_t at = pixel * static_cast<size_t>(from.channels) + static_cast<size_t>(channel);
        const uint32_t v = from.bits == 16 ? in16[at] : in8[at];
        if (from.bits == to.bits) return v;
        // 257 takes 255 to exactly 65535, where a shift by 8 would stop at 65280.
        return to.bits == 16 ? v * 257 : v >> 8;
    };
    for (size_t p = 0; p < count; ++p) {
        for (int c = 0; c < to.channels; ++c) {
            uint32_t v;
            // Handled before any read, since a three-channel source has no entry 3; a four-channel
            // source loses its own fourth byte here.
            if (c == 3) {
                v = to.bits == 16 ? 65535 : 255;
            } else if (from.channels == 1) {
                v = value(p, 0);
            } else {
                // Both orders are blue-first or red-first; swap 0 and 2 when they differ.
                const int source = to.rgb != from.rgb && c != 1 ? 2 - c : c;
                v = value(p, source);
            }
            const size_t at = p * static_cast<size_t>(to.channels) + static_cast<size_t>(c);
            if (to.bits == 16) {
                const uint16_t w = static_cast<uint16_t>(v);
                std::memcpy(&out[2 * at], &w, 2);
            } else {
                out[at] = static_cast<uint8_t>(v);
            }
        }
    }
    return out;
}

std::vector<uint8_t> grey_bmp_file(const uint8_t* grey, int64_t width, int64_t height) {
    // Rounded up to a multiple of 4: width 5 gives 8. The padding keeps the zeros the vector
    // starts with, as do the header fields not set below.
    const int64_t stride = (width + 3) & ~int64_t{3};
    constexpr uint32_t kHeaders = 14 + 40, kPalette = 256 * 4;
    const uint32_t image = static_cast<uint32_t>(stride * height);
    std::vector<uint8_t> file(kHeaders + kPalette + image, 0);
    // Written low byte first whatever the host's byte order.
    auto put16 = [&](size_t at, uint32_t v) { file[at] = uint8_t(v), file[at + 1] = uint8_t(v >> 8); };
    auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xFFFF), put16(at + 2, v >> 16); };
    file[0] = 'B', file[1] = 'M';
    put32(2, static_cast<uint32_t>(file.size()));
    put32(10, kHeaders + kPalette);  // where the pixels start
    put32(14, 40);                   // BITMAPINFOHEADER
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));  // positive: bottom-up
    put16(26, 1);                              // planes
    put16(28, 8);                              // bits a pixel
    put32(34, image);
    put32(38, 2835), put32(42, 2835);  // 72 dots an inch
    put32(46, 256), put32(50, 256);    // colours used, important
    // Equal blue, green and red make each index show as its own grey: entry 128 is 0x00808080.
    for (uint32_t i = 0; i < 256; ++i) put32(kHeaders + 4 * i, i | i << 8 | i << 16);
    for (int64_t y = 0; y < height; ++y)
        std::memcpy(&file[kHeaders + kPalette + static_cast<size_t>((height - 1 - y) * stride)], grey + y * width,
                    static_cast<size_t>(width));
    return file;
}

}  // namespace tolvexsim::pixels
