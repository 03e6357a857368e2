#include "simulator/avi/avi_format.h"

#include <cmath>
#include <cstring>

namespace tolvexsim::avi {

int32_t VideoFormat::bits_per_pixel() const {
    switch (kind) {
        case AviKind::Raw:
            return 8 * bytes_per_sample;
        case AviKind::Bgr24:
            return 24;
        case AviKind::Bgra32:
            return 32;
        case AviKind::Grey8:
            return 8;
    }
    return 0;
}

bool is_raw_layout(int32_t filter, int32_t bits, int32_t bytes) {
    const bool filter_known = filter == 0 || (filter >= 8 && filter <= 11);
    return filter_known && ((bytes == 1 && bits >= 1 && bits <= 8) || (bytes == 2 && bits >= 8 && bits <= 16));
}

std::optional<std::array<uint32_t, 2>> rate_and_scale(double frames_per_second) {
    if (!std::isfinite(frames_per_second) || frames_per_second <= 0 || frames_per_second > 1e6) return std::nullopt;
    // The 1e6 cap keeps this at 1e9 or less, which fits a 32-bit long; rates below 0.0005 round to
    // zero and are refused next.
    uint32_t rate = static_cast<uint32_t>(std::lround(frames_per_second * 1000));
    uint32_t scale = 1000;
    if (rate == 0) return std::nullopt;
    // 29.97 gives 29970/1000, then 14985/500 and finally 2997/100.
    for (uint32_t p : {2u, 5u})  // reduce by the factors of 1000
        while (rate % p == 0 && scale % p == 0) rate /= p, scale /= p;
    return std::array<uint32_t, 2>{rate, scale};
}

std::optional<FrameLayout> frame_layout(const VideoFormat& format) {
    const int32_t bytes_per_pixel = format.bits_per_pixel() / 8;
    const auto row = pixels::frame_bytes(format.width, 1, bytes_per_pixel);
    if (!row || !pixels::frame_bytes(format.width, format.height, bytes_per_pixel)) return std::nullopt;
    FrameLayout layout;
    layout.row_bytes = *row;
    layout.bottom_up = format.standard_storage();
    layout.stride = layout.bottom_up ? (*row + 3) & ~size_t{3} : *row;
    const uint64_t bytes = uint64_t{layout.stride} * uint64_t(format.height);
    if (bytes >= (uint64_t{1} << 31)) return std::nullopt;
    layout.bytes = static_cast<size_t>(bytes);
    return layout;
}

void stored_to_rows(const FrameLayout& layout, int32_t height, const uint8_t* stored, uint8_t* rows) {
    const size_t h = size_t(height);
    for (size_t y = 0; y < h; ++y)
        std::memcpy(rows + y * layout.row_bytes, stored + (layout.bottom_up ? h - 1 - y : y) * layout.stride,
                    layout.row_bytes);
}

std::array<uint32_t, 256> grey_palette() {
    std::array<uint32_t, 256> palette{};
    for (uint32_t i = 0; i < 256; ++i) palette[i] = i | i << 8 | i << 16;
    return palette;
}

}  // namespace tolvexsim::avi
