/*
 * Turns a pixel format and size into a Layout, from which the sample readers work out their
 * offsets and the mean its divisor. Nothing here checks bounds while reading, so a rectangle or
 * pixel must have passed inside() first.
 */
#include "frame/frame_pixels.h"

namespace frame {

std::optional<Layout> layout_of(int32_t pixel_format, int32_t width, int32_t height) {
    if (width < 1 || height < 1) return std::nullopt;
    struct Kind {
        int32_t format;
        int channels, bytes_per_sample, measured_channels;
    };
    static constexpr Kind kinds[] = {{kPf8, 1, 1, 1}, {kPf16, 1, 2, 1}, {kPf24, 3, 1, 3}, {kPf32, 4, 1, 3},
                                     {kPf48, 3, 2, 3}};
    for (const Kind& kind : kinds)
        if (kind.format == pixel_format)
            return Layout{width, height, kind.channels, kind.bytes_per_sample, kind.measured_channels};
    return std::nullopt;
}

bool inside(const Layout& layout, int32_t x, int32_t y, int32_t width, int32_t height) {
    // Subtracting, rather than adding x and width, cannot overflow once width is known to be at
    // least 1. In a 640-wide frame, x = 600 passes with width 40 and fails with 41.
    return x >= 0 && y >= 0 && width >= 1 && height >= 1 && x <= layout.width - width &&
           y <= layout.height - height;
}

uint32_t sample(const uint8_t* data, const Layout& layout, size_t index) {
    if (layout.bytes_per_sample == 1) return data[index];
    // Low byte first: bytes 0x34, 0x12 give 0x1234.
    return data[2 * index] | static_cast<uint32_t>(data[2 * index + 1]) << 8;
}

uint32_t sample_at(const uint8_t* data, const Layout& layout, int32_t x, int32_t y, int channel) {
    const size_t pixel = static_cast<size_t>(y) * static_cast<size_t>(layout.width) + static_cast<size_t>(x);
    return sample(data, layout, pixel * layout.channels + channel);
}

double mean_of(const uint8_t* data, const Layout& layout, const Rectangle& rectangle) {
    uint64_t sum = 0;
    for_each_sample(data, layout, rectangle, [&](uint32_t value, int channel) {
        if (channel < layout.measured_channels) sum += value;
    });
    // Converted to double before multiplying, so a large area cannot overflow int32_t.
    const double count = static_cast<double>(rectangle.width) * rectangle.height * layout.measured_channels;
    return static_cast<double>(sum) / count;
}

}  // namespace frame
