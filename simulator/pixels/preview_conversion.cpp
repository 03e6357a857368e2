/*
 * Turns a raw mono or Bayer frame into a packed 24- or 32-bit preview image of the same size. The
 * conversion gets the output size from the size helper, which doubles as the format check, and
 * refuses before writing anything if that fails. It then walks the pixels, reducing each sample it
 * reads to 8 bits whatever the raw depth.
 */
#include "simulator/pixels/preview_conversion.h"

#include <algorithm>

#include "simulator/pixels/mosaic.h"

namespace tolvexsim::pixels {

bool is_preview_format(int32_t pixel_format) { return pixel_format == PF_24 || pixel_format == PF_32; }

// Empty for any format but the two preview ones, so one result answers for both format and size.
std::optional<size_t> preview_bytes(int32_t width, int32_t height, int32_t pixel_format) {
    if (!is_preview_format(pixel_format)) return std::nullopt;
    return frame_bytes(width, height, bytes_per_pixel(pixel_format));
}

namespace {

// The sample at (x, y) as 8 bits.
inline uint8_t sample8(const RawFrame& f, int32_t x, int32_t y) {
    const size_t i = static_cast<size_t>(y) * f.width + x;
    // The shift keeps the top 8 significant bits: a 12-bit 4095 >> 4 gives 255. PF_8 data is
    // already reduced.
    if (f.pixel_format == PF_16)
        return static_cast<uint8_t>(static_cast<const uint16_t*>(f.data)[i] >> (f.significant_bits - 8));
    return static_cast<const uint8_t*>(f.data)[i];
}

}  // namespace

// The plain conversion: grey replicated into B, G, R; a Bayer frame by
// nearest neighbours, each 2x2 tile giving its R, mean G and B to its four
// pixels.
bool convert_preview(const RawFrame& frame, int32_t pixel_format, void* dest, size_t dest_bytes,
                     model::Camera* /*camera*/) {
    const auto bytes = preview_bytes(frame.width, frame.height, pixel_format);
    // dest may be larger than needed but not smaller; rows are written with no padding between
    // them.
    if (!bytes || *bytes > dest_bytes || !frame.data) return false;
    const int step = bytes_per_pixel(pixel_format);
    uint8_t* out = static_cast<uint8_t*>(dest);
    const bool mono = frame.filter == ColourFilter::Mono;
    for (int32_t y = 0; y < frame.height; ++y) {
        uint8_t* row = out + static_cast<size_t>(y) * frame.width * step;
        for (int32_t x = 0; x < frame.width; ++x) {
            uint8_t* p = row + static_cast<size_t>(x) * step;
            if (mono) {
                p[0] = p[1] = p[2] = sample8(frame, x, y);
            } else {
                const int32_t tx = std::min(x & ~1, frame.width - 2), ty = std::min(y & ~1, frame.height - 2);
                int rgb[3] = {0, 0, 0}, greens = 0;
                for (int j = 0; j < 2; ++j)
                    for (int i = 0; i < 2; ++i) {
                        const Channel c = channel_at(frame.filter, i, j);
                        const int v = sample8(frame, std::max(tx, 0) + i, std::max(ty, 0) + j);
                        if (c == kRed)
                            rgb[0] = v;
                        else if (c == kBlue)
                            rgb[2] = v;
                        else
                            rgb[1] += v, ++greens;
                    }
                p[0] = static_cast<uint8_t>(rgb[2]);
                // The tile's two greens were summed above; the integer mean drops the half, so 100
                // and 103 give 101.
                p[1] = static_cast<uint8_t>(rgb[1] / std::max(greens, 1));
                p[2] = static_cast<uint8_t>(rgb[0]);
            }
            if (step == 4) p[3] = 0xFF;
        }
    }
    return true;
}

}  // namespace tolvexsim::pixels
