// The SDK's records in the model's terms and back: one translation a record.
#pragma once

#include "sdk/tolvexapi.h"
#include "simulator/model/frame_format.h"
#include "simulator/model/snapshot_settings.h"

namespace tolvexsim {

// Fills FrameFormat by position, so the values must stay in the order in which that type declares
// its members.
inline model::FrameFormat format_from(const TOLVEX_FRAME_FORMAT& f) {
    return {
        f.xOffset, f.yOffset, f.width, f.height, f.pixelFormat, f.subSample_binning_X, f.flagsX, f.subSample_binning_Y,
        f.flagsY};
}

// Lists the same nine values as format_from in the same sequence; a field added to one needs
// adding to the other.
inline TOLVEX_FRAME_FORMAT record_of(const model::FrameFormat& f) {
    return {f.x_offset, f.y_offset, f.width, f.height, f.pixel_format, f.factor_x, f.flags_x, f.factor_y, f.flags_y};
}

// TOLVEX_SNAPSHOT: slot 76 is the fast-frame "buffer last frame" flag.
inline model::SnapshotSettings settings_from(const TOLVEX_SNAPSHOT& s) {
    // Nothing is checked here: the callers pass the result on to check_snapshot, directly or
    // through the camera.
    model::SnapshotSettings m;
    m.exposure_ms = s.exposure;
    m.gain = s.globalGain;
    m.gain_red = s.gainRed_Mag, m.gain_blue = s.gainBlue_Cyan;
    m.gain_green1 = s.gainGrn1_Yel1, m.gain_green2 = s.gainGrn2_Yel2;
    m.strobe_flags = s.useStrobe_strobeFlags;
    m.strobe_delay_ms = s.strobeDelay;
    m.hardware_trigger = s.useHwTrigger;
    // Copied as it stands; zero or less later makes the camera's own still time-out apply.
    m.timeout_ms = s.timeout;
    m.format = format_from(s.format);
    m.shutter = s.shutterType;
    m.exposure_delay_ms = s.exposureDelay;
    m.buffer_last_frame = s.bufferLastFrame_ulReserved1;
    return m;
}

}  // namespace tolvexsim
