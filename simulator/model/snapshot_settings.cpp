#include "simulator/model/snapshot_settings.h"

#include "simulator/failure.h"
#include "simulator/model/properties.h"

namespace tolvexsim::model {

void check_snapshot(const CameraDescription& camera, const SnapshotSettings& s) {
    auto in = [&](int32_t id, float v) {
        const auto p = property_for(camera, id);
        // A property the camera lacks has no range, so its value passes unchecked.
        if (p && !accepts(*p, v)) fail(ERR_OUT_OF_RANGE);
    };
    in(kExposure, s.exposure_ms);
    in(kGain, s.gain);
    // All four channel gains are held to the red gain's range.
    for (float g : {s.gain_red, s.gain_blue, s.gain_green1, s.gain_green2}) in(kGainRed, g);
    // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
    // The upper limit is one hour.
    for (float ms : {s.timeout_ms, s.exposure_delay_ms, s.strobe_delay_ms})
        if (!(ms >= 0 && ms <= 3600000)) fail(ERR_OUT_OF_RANGE);
    if ((s.hardware_trigger != 0 && s.hardware_trigger != 1) || (s.shutter != 0 && s.shutter != 1))
        fail(ERR_INVALID_ARGUMENT);
    check_format(camera, s.format);
}

pixels::ExposureSettings exposure_of(const SnapshotSettings& s, float black_level) {
    pixels::ExposureSettings e;
    e.exposure_ms = s.exposure_ms;
    e.gain = s.gain;
    e.channel_gain[pixels::kRed] = s.gain_red;
    e.channel_gain[pixels::kGreen1] = s.gain_green1;
    e.channel_gain[pixels::kGreen2] = s.gain_green2;
    e.channel_gain[pixels::kBlue] = s.gain_blue;
    e.black_level = black_level;
    return e;
}

}  // namespace tolvexsim::model
