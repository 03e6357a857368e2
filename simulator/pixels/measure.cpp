/*
 * Averages a rectangle of a raw or packed BGR frame and reports it on the 0 to 255 scale. Both
 * entry points settle the pixel size first, then run the shared bounds check, and only then test
 * the pointer and read samples. The raw path adds up each colour site row by row and derives the
 * overall mean from those same sums, while the BGR path weights its three channel means. On
 * failure the result is left untouched.
 */
#include "simulator/pixels/measure.h"

#include <algorithm>

namespace tolvexsim::pixels {

namespace {

MeasureResult check(int64_t width, int64_t height, int bytes_per_pixel, const Rectangle& area) {
    if (!frame_bytes(width, height, bytes_per_pixel)) return MeasureResult::BadSize;
    if (area.width <= 0 || area.height <= 0) return MeasureResult::BadSize;
    // Subtracting from the frame size cannot overflow, as adding a huge width to x could. With a
    // frame 10 wide and x = 8, a width of 2 passes and 3 does not.
    if (area.x < 0 || area.y < 0 || area.width > width - area.x || area.height > height - area.y)
        return MeasureResult::OutsideFrame;
    return MeasureResult::Ok;
}

// Adds each site's samples to sums and counts, both indexed by Channel. The area must have passed
// check().
template <class T>
void sum_raw(const T* samples, int64_t width, ColourFilter filter, const Rectangle& area, double sums[4],
             int64_t counts[4]) {
    for (int64_t y = area.y; y < area.y + area.height; ++y) {
        const T* row = samples + y * width;
        // Shifted by y only, so the parities below refer to frame columns, not to columns of the
        // area. For RGGB, row 0 gives red and green 1, row 1 gives green 2 and blue.
        const ColourFilter f = shifted_filter(filter, 0, y);
        const bool red_row = f == ColourFilter::RGGB || f == ColourFilter::GRBG;
        const int64_t green_parity = (f == ColourFilter::GRBG || f == ColourFilter::GBRG) ? 0 : 1;
        // Per parity of x: the green site, and the row colour's.
        const int sites[2] = {green_parity == 0 ? (red_row ? Channel::kGreen1 : Channel::kGreen2)
                                                : (red_row ? Channel::kRed : Channel::kBlue),
                              green_parity == 1 ? (red_row ? Channel::kGreen1 : Channel::kGreen2)
                                                : (red_row ? Channel::kRed : Channel::kBlue)};
        uint64_t parity_sums[2] = {0, 0};
        for (int64_t x = area.x; x < area.x + area.width; ++x) parity_sums[x & 1] += row[x];
        for (int p = 0; p < 2; ++p) {
            // First column of parity p inside the area, then how many follow at steps of 2. For x
            // = 3 and width 4, parity 0 starts at 4 and parity 1 at 3, with 2 samples each; an
            // area one column wide leaves the other parity at 0.
            const int64_t first = area.x + ((area.x & 1) != p ? 1 : 0);
            const int64_t count = first < area.x + area.width ? (area.x + area.width - first + 1) / 2 : 0;
            sums[sites[p]] += static_cast<double>(parity_sums[p]);
            counts[sites[p]] += count;
        }
    }
}

}  // namespace

MeasureResult measure_raw(const RawFrame& frame, const Rectangle& area, Intensity& result) {
    if (frame.pixel_format != PF_8 && frame.pixel_format != PF_16) return MeasureResult::BadSize;
    const MeasureResult checked = check(frame.width, frame.height, bytes_per_pixel(frame.pixel_format), area);
    if (checked != MeasureResult::Ok) return checked;
    if (!frame.data) return MeasureResult::BadSize;
    double sums[4] = {};
    int64_t counts[4] = {};
    // A mono frame borrows a Bayer phase just to pass through the same loop; the split does not
    // affect the overall mean.
    const ColourFilter filter = frame.filter == ColourFilter::Mono ? ColourFilter::RGGB : frame.filter;
    if (frame.pixel_format == PF_8)
        sum_raw(static_cast<const uint8_t*>(frame.data), frame.width, filter, area, sums, counts);
    else
        sum_raw(static_cast<const uint16_t*>(frame.data), frame.width, filter, area, sums, counts);
    const int bits = frame.pixel_format == PF_16 ? std::clamp(frame.significant_bits, 8, 16) : 8;
    // Full scale maps to 255: with 12 significant bits, 4095 * 255 / 4095. For 8-bit frames the
    // factor is 1.
    const double scale = 255.0 / ((1 << bits) - 1);
    double total = 0;
    int64_t all = 0;
    for (int s = 0; s < 4; ++s) {
        total += sums[s];
        all += counts[s];
    }
    // The count cannot be zero, because check() refuses an empty area.
    result.overall = static_cast<float>(total / static_cast<double>(all) * scale);
    for (int s = 0; s < 4; ++s) {
        // A site without samples, as in a 1x1 area, takes the overall mean instead of dividing by
        // zero.
        const bool measured = frame.filter != ColourFilter::Mono && counts[s] > 0;
        result.by_site[s] =
            measured ? static_cast<float>(sums[s] / static_cast<double>(counts[s]) * scale) : result.overall;
    }
    return MeasureResult::Ok;
}

MeasureResult measure_bgr(const void* pixels, int64_t width, int64_t height, int bytes_per_pixel, const Rectangle& area,
                          Intensity& result) {
    if (bytes_per_pixel != 3 && bytes_per_pixel != 4 && bytes_per_pixel != 6) return MeasureResult::BadSize;
    const MeasureResult checked = check(width, height, bytes_per_pixel, area);
    if (checked != MeasureResult::Ok) return checked;
    if (!pixels) return MeasureResult::BadSize;
    double sums[3] = {};  // blue, green, red
    for (int64_t y = area.y; y < area.y + area.height; ++y) {
        for (int64_t x = area.x; x < area.x + area.width; ++x) {
            const size_t at = static_cast<size_t>(y * width + x);
            for (int c = 0; c < 3; ++c) {
                // Six bytes a pixel means 16-bit channels, and 65535 / 257 is exactly 255.
                // Elsewhere the index steps by the pixel size, so a fourth byte is skipped.
                sums[c] += bytes_per_pixel == 6 ? static_cast<const uint16_t*>(pixels)[at * 3 + c] / 257.0
                                                : static_cast<const uint8_t*>(pixels)[at * bytes_per_pixel + c];
            }
        }
    }
    const double n = static_cast<double>(area.width * area.height);
    const double blue = sums[0] / n, green = sums[1] / n, red = sums[2] / n;
    // The weights add up to 1, so a grey area's overall value equals its channel means.
    result.overall = static_cast<float>(0.299 * red + 0.587 * green + 0.114 * blue);
    result.by_site[kRed] = static_cast<float>(red);
    result.by_site[kGreen1] = result.by_site[kGreen2] = static_cast<float>(green);
    result.by_site[kBlue] = static_cast<float>(blue);
    return MeasureResult::Ok;
}

}  // namespace tolvexsim::pixels
