// A camera's frame format (the SDK's TOLVEX_FRAME_FORMAT in the model's own
// terms), the rule of what a sensor can deliver, and the readout it means.
//
// A format is a window of the sensor read with a factor (1, 2 or 4) in each
// direction: binning when bit 0 of the direction's flags is set (the block
// is averaged), subsampling otherwise (its first sample is taken). The
// window covers width * factor by height * factor samples inside the
// sensor. On a colour sensor the offsets and sizes are even, so every
// frame starts on the sensor's own filter phase.
#pragma once

#include <cstddef>
#include <cstdint>

#include "simulator/model/camera_description.h"
#include "simulator/pixels/mosaic.h"

namespace tolvexsim::model {

struct FrameFormat {
    int32_t x_offset = 0, y_offset = 0, width = 0, height = 0;
    int32_t pixel_format = 0;  // PF_8 or PF_16
    uint16_t factor_x = 1, flags_x = 0, factor_y = 1, flags_y = 0;
    bool operator==(const FrameFormat&) const = default;
};
inline constexpr uint16_t kBinningFlag = 1;

// The full sensor, 8 bits, no binning: what a camera opens with.
FrameFormat full_format(const CameraDescription& camera);

// Throws Failure{ERR_IMPOSSIBLE_FORMAT} when the camera cannot deliver it.
void check_format(const CameraDescription& camera, const FrameFormat& format);

pixels::Readout readout_of(const FrameFormat& format);

// Bytes of one frame (checked by check_format to fit in 31 bits).
size_t frame_bytes_of(const FrameFormat& format);

}  // namespace tolvexsim::model
