#pragma once
// The samples of a frame held in memory, as the SDK lays them out: rows one
// after the other with no padding, each pixel's channels together (blue,
// green, red and a fourth byte for 32-bit colour), 16-bit samples as
// little-endian words. Plain functions, free of Windows calls.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace frame {

// The TOLVEX_PIXEL_FORMAT values a frame may have.
enum PixelFormat : int32_t { kPf8 = 0, kPf16 = 1, kPf24 = 2, kPf32 = 6, kPf48 = 7 };

struct Layout {
    int32_t width = 0;
    int32_t height = 0;
    int channels = 0;            // samples a pixel
    int bytes_per_sample = 0;    // 1 or 2
    int measured_channels = 0;   // the channels a mean counts: not the fourth byte of 32-bit colour

    size_t bytes() const {
        return static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(channels) *
               static_cast<size_t>(bytes_per_sample);
    }
};

// The layout of a frame of that format and size; nothing for a format that
// has none here or a size below 1.
std::optional<Layout> layout_of(int32_t pixel_format, int32_t width, int32_t height);

struct Rectangle {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// The rectangle lies inside the frame and is not empty.
bool inside(const Layout& layout, int32_t x, int32_t y, int32_t width, int32_t height);
inline bool inside(const Layout& layout, const Rectangle& r) { return inside(layout, r.x, r.y, r.width, r.height); }

// The sample with that index (row after row, channels together).
uint32_t sample(const uint8_t* data, const Layout& layout, size_t index);

// The sample of channel `channel` of pixel (x, y); inside the frame.
uint32_t sample_at(const uint8_t* data, const Layout& layout, int32_t x, int32_t y, int channel);

// The mean of the measured channels' samples over a rectangle inside the frame.
double mean_of(const uint8_t* data, const Layout& layout, const Rectangle& rectangle);

// Calls visit(sample) for every sample of a rectangle inside the frame, row
// after row, each pixel's channels together.
template <class Visit>
void for_each_sample(const uint8_t* data, const Layout& layout, const Rectangle& r, Visit visit) {
    for (int32_t row = r.y; row < r.y + r.height; ++row)
        for (int32_t column = r.x; column < r.x + r.width; ++column)
            for (int channel = 0; channel < layout.channels; ++channel)
                visit(sample_at(data, layout, column, row, channel), channel);
}

}  // namespace frame
