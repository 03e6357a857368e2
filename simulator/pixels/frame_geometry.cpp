#include "simulator/pixels/frame_geometry.h"

namespace tolvexsim::pixels {

std::optional<size_t> frame_bytes(int64_t width, int64_t height, int64_t bytes_per_pixel) {
    constexpr int64_t kLimit = int64_t{1} << 31;
    if (width <= 0 || height <= 0 || bytes_per_pixel <= 0) return std::nullopt;
    if (width >= kLimit || height >= kLimit || bytes_per_pixel > 16) return std::nullopt;
    const int64_t bytes = width * height;  // < 2^62: no overflow
    if (bytes >= kLimit / bytes_per_pixel) return std::nullopt;
    return static_cast<size_t>(bytes * bytes_per_pixel);
}

ColourFilter shifted_filter(ColourFilter filter, int64_t x, int64_t y) {
    if (filter == ColourFilter::Mono) return filter;
    // Phase bits: bit 0 = the red sample is in the second column, bit 1 = in
    // the second row.   RGGB 00, GRBG 01, GBRG 10, BGGR 11.
    const int phase = (static_cast<int>(filter) - static_cast<int>(ColourFilter::RGGB)) ^ static_cast<int>(x & 1) ^
                      (static_cast<int>(y & 1) << 1);
    return static_cast<ColourFilter>(static_cast<int>(ColourFilter::RGGB) + phase);
}

}  // namespace tolvexsim::pixels
