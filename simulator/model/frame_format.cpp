/*
 * Builds, validates and translates frame formats for one camera's sensor. check_format is the
 * gate: readout_of and frame_bytes_of only convert and do not check the window again, so a
 * requested format has to pass it first.
 */
#include "simulator/model/frame_format.h"

#include "simulator/failure.h"
#include "simulator/pixels/raw_frame.h"

namespace tolvexsim::model {

FrameFormat full_format(const CameraDescription& camera) {
    FrameFormat f;
    f.width = camera.width;
    f.height = camera.height;
    f.pixel_format = pixels::PF_8;
    return f;
}

void check_format(const CameraDescription& camera, const FrameFormat& f) {
    // The 64-bit parameters keep offset + size * factor from overflowing. On a sensor 1280 wide,
    // offset 640 with width 320 and factor 2 just fits: 640 + 640 = 1280.
    auto fits = [](int64_t offset, int64_t size, int64_t factor, int64_t sensor) {
        return offset >= 0 && size > 0 && offset + size * factor <= sensor;
    };
    auto factor_ok = [](uint16_t factor) { return factor == 1 || factor == 2 || factor == 4; };
    const bool colour = camera.filter != pixels::ColourFilter::Mono;
    // The pixel format is tested first, so bytes_per_pixel sees only PF_8 or PF_16. ORing the
    // offsets and sizes leaves bit 0 set if any of them is odd.
    const bool ok = (f.pixel_format == pixels::PF_8 || f.pixel_format == pixels::PF_16) && factor_ok(f.factor_x) &&
                    factor_ok(f.factor_y) && fits(f.x_offset, f.width, f.factor_x, camera.width) &&
                    fits(f.y_offset, f.height, f.factor_y, camera.height) &&
                    (!colour || ((f.x_offset | f.y_offset | f.width | f.height) & 1) == 0) &&
                    pixels::frame_bytes(f.width, f.height, pixels::bytes_per_pixel(f.pixel_format));
    if (!ok) fail(ERR_IMPOSSIBLE_FORMAT);
}

pixels::Readout readout_of(const FrameFormat& f) {
    pixels::Readout r;
    r.x = f.x_offset, r.y = f.y_offset, r.width = f.width, r.height = f.height;
    r.step_x = f.factor_x, r.step_y = f.factor_y;
    r.bin_x = (f.flags_x & kBinningFlag) != 0, r.bin_y = (f.flags_y & kBinningFlag) != 0;
    r.pixel_format = f.pixel_format;
    return r;
}

size_t frame_bytes_of(const FrameFormat& f) {
    // Gives 0 when frame_bytes has no size to return.
    return pixels::frame_bytes(f.width, f.height, pixels::bytes_per_pixel(f.pixel_format)).value_or(0);
}

}  // namespace tolvexsim::model
