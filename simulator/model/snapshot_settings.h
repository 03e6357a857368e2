// The settings of one still capture (the SDK's TOLVEX_SNAPSHOT in the
// model's own terms), used by snapshots, fast frames and synchronous
// snapshots alike. Exposures, delays and time-outs in milliseconds.
#pragma once

#include <cstdint>

#include "simulator/model/camera_description.h"
#include "simulator/model/frame_format.h"
#include "simulator/pixels/mosaic.h"

namespace tolvexsim::model {

struct SnapshotSettings {
    float exposure_ms = 10;
    float gain = 1;
    float gain_red = 1, gain_blue = 1, gain_green1 = 1, gain_green2 = 1;
    int32_t strobe_flags = 0;  // accepted, no strobe output is simulated
    float strobe_delay_ms = 0;
    int32_t hardware_trigger = 0;  // 1: wait for a trigger on the trigger input
    float timeout_ms = 0;          // 0: the camera's time-out (TolvexSetTimeout), 5000 ms at first
    FrameFormat format;
    int32_t shutter = 0;  // 0 global, 1 rolling (the same frame either way)
    float exposure_delay_ms = 0;
    int32_t buffer_last_frame = 0;  // fast frames: triggers are latched either way
};

// Throws Failure: ERR_OUT_OF_RANGE for an exposure, gain, delay or time-out
// outside its range (those of the exposure and gain properties),
// ERR_INVALID_ARGUMENT for a trigger or shutter other than 0 or 1,
// ERR_IMPOSSIBLE_FORMAT for the format.
void check_snapshot(const CameraDescription& camera, const SnapshotSettings& settings);

pixels::ExposureSettings exposure_of(const SnapshotSettings& settings, float black_level);

}  // namespace tolvexsim::model
