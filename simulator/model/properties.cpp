/*
 * Holds one constant table of property ranges, defaults and flags, and adapts its rows to a given
 * camera. property_for looks up a row, hides colour properties from mono cameras and fills in the
 * limits that depend on the sensor; accepts then judges a value against the row it is given. Pass
 * accepts the result of property_for rather than a raw table row, because some raw rows hold zeros
 * in place of the camera's limits.
 */
#include "simulator/model/properties.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace tolvexsim::model {

namespace {

using namespace flag;
// One-letter names keep the table's rows short: A for every camera, C for those with a colour
// filter.
constexpr Applies A = Applies::All, C = Applies::Colour;
constexpr float kMinExposure = 0.01f, kMaxExposure = 10000;

// The zero ranges of kColourFormat, kMaxWidth, kMaxHeight and kBlackLevel are placeholders that
// property_for replaces. The flags column lists what a client may set, not what is set at open.
// kAuto and kHardwareEnable are the same bit, so its meaning depends on the row. Values are
// floats, which hold every whole number exactly only up to 16777216, the upper limit of several
// counters.
constexpr PropertyInfo kTable[] = {
    // id                      name                    min           max           default flags applies integral
    {kBrightness, "BRIGHTNESS", -1, 1, 0, 0, A, false},
    {kContrast, "CONTRAST", 0, 2, 1, 0, A, false},
    {kHue, "Hue", -180, 180, 0, 0, C, false},
    {kSaturation, "Saturation", 0, 2, 1, 0, C, false},
    {kSharpness, "SHARPNESS", 0, 2, 0, 0, A, false},
    {kGamma, "GAMMA", 0.25f, 4, 1, 0, A, false},
    {kZoom, "ZOOM", 0, 100, 0, 0, A, true},
    {kExposure, "exposure", kMinExposure, kMaxExposure, 10, kAuto | kUseForSnapshots, A, false},
    {kIris, "IRIS", 0, 100, 100, kAuto, A, false},
    {kFocus, "FOCUS", 0, 1000, 500, kAuto, A, true},
    {kGain, "GAIN", 1, 16, 1, kAuto | kUseForSnapshots, A, false},
    {kGainRed, "GAIN_RED", 0.25f, 8, 1, kAuto, C, false},
    {kGainBlue, "GAIN_BLUE", 0.25f, 8, 1, kAuto, C, false},
    {kGainGreen1, "GAIN_GREEN1", 0.25f, 8, 1, kAuto, C, false},
    {kGainGreen2, "GAIN_GREEN2", 0.25f, 8, 1, kAuto, C, false},
    {kStillExposure, "STILL_EXPOSURE", kMinExposure, kMaxExposure, 10, 0, A, false},
    {kStillGain, "STILL_GAIN", 1, 16, 1, 0, A, false},
    {kStillGainRed, "STILL_GAIN_RED", 0.25f, 8, 1, 0, C, false},
    {kStillGainGreen1, "STILL_GAIN_GREEN1", 0.25f, 8, 1, 0, C, false},
    {kStillGainGreen2, "STILL_GAIN_GREEN2", 0.25f, 8, 1, 0, C, false},
    {kStillGainBlue, "STILL_GAIN_BLUE", 0.25f, 8, 1, 0, C, false},
    {kDemosaicingMethod, "DEMOSAICING_METHOD", 0, 8, 2, 0, C, true},
    {kCorrectionMatrix, "CORRECTION_MATRIX", 0, 15, 0, 0, C, true},
    {kFlipping, "FLIPPING", 0, 3, 0, 0, A, true},
    {kDigitalWhiteBalanceU, "DIGITAL_WHITEBALANCE_U", -100, 100, 0, 0, C, false},
    {kDigitalWhiteBalanceV, "DIGITAL_WHITEBALANCE_V", -100, 100, 0, 0, C, false},
    {kDigitalGain, "DIGITAL_GAIN", 0.25f, 8, 1, 0, A, false},
    {kDigitalGainRed, "DIGITAL_GAIN_RED", 0.25f, 8, 1, 0, C, false},
    {kDigitalGainGreen, "DIGITAL_GAIN_GREEN", 0.25f, 8, 1, 0, C, false},
    {kDigitalGainBlue, "DIGITAL_GAIN_BLUE", 0.25f, 8, 1, 0, C, false},
    {kColourFormat, "COLOR_FORMAT", 0, 0, 0, kReadOnly, A, true},
    {kMaxWidth, "MAX_WIDTH", 0, 0, 0, kReadOnly, A, true},
    {kMaxHeight, "MAX_HEIGHT", 0, 0, 0, kReadOnly, A, true},
    {kAbsFocus, "ABS_FOCUS", 0, 10000, 1000, 0, A, false},
    {kBlackLevel, "BLACK_LEVEL", 0, 0, 0, 0, A, true},
    {kAutoExposureTarget, "AUTO_EXP_TARGET", 0, 255, 128, 0, A, true},
    {kAutoExposureMaximum, "AUTO_EXP_MAXIMUM", kMinExposure, kMaxExposure, 1000, 0, A, false},
    {kTemperature, "TEMPERATURE", -40, 125, 0, kReadOnly, A, false},
    {kTrigger, "TRIGGER", 0, 1, 0, kHardwareEnable | kSoftwareTrigger | kPolarity, A, true},
    {kAutoIrisMaximum, "AUTO_IRIS_MAX", 0, 100, 100, 0, A, false},
    {kAutoGainMaximum, "AUTO_GAIN_MAXIMUM", 1, 16, 16, 0, A, false},
    {kJpegQuality, "JPEG_QUALITY", 1, 100, 90, 0, A, true},
    {kFramesCaptured, "SIM_FRAMES_CAPTURED", 0, 16777216, 0, kReadOnly, A, true},
    {kFramesDropped, "SIM_FRAMES_DROPPED", 0, 16777216, 0, kReadOnly, A, true},
    {kRecordingState, "SIM_RECORDING_STATE", 0, 4, 0, kReadOnly, A, true},
    {kRecordingFramesWritten, "SIM_RECORDING_FRAMES_WRITTEN", 0, 16777216, 0, kReadOnly, A, true},
    {kRecordingFramesLeftOut, "SIM_RECORDING_FRAMES_LEFT_OUT", 0, 16777216, 0, kReadOnly, A, true},
    {kSourceFrames, "SIM_SOURCE_FRAMES", 0, 2147483648.0f, 0, kReadOnly, A, true},
    {kFrameAge, "SIM_FRAME_AGE", 0, 16777216, 0, kReadOnly, A, false},
};

}  // namespace

// These are the rows before any adaptation to a camera, colour-only ones included.
std::span<const PropertyInfo> property_table() { return kTable; }

std::optional<PropertyInfo> property_for(const CameraDescription& camera, int32_t id) {
    // A linear search that does not depend on the rows' order; ids have to be unique, since the
    // first match wins.
    const auto* row =
        std::find_if(std::begin(kTable), std::end(kTable), [&](const PropertyInfo& p) { return p.id == id; });
    if (row == std::end(kTable)) return std::nullopt;
    // A mono camera gets the same answer for a colour property, such as kHue, as for an unknown
    // id.
    if (row->applies == Applies::Colour && camera.filter == pixels::ColourFilter::Mono) return std::nullopt;
    // A copy, so the adjustments below never touch the shared table.
    PropertyInfo p = *row;
    // Collapses the range to a single value: for a sensor 1280 wide, kMaxWidth has minimum,
    // maximum and default 1280, and accepts passes nothing else.
    auto fixed = [&](float v) { p.minimum = p.maximum = p.default_value = v; };
    switch (id) {
        case kColourFormat:
            fixed(static_cast<float>(camera.filter));
            break;
        case kMaxWidth:
            fixed(static_cast<float>(camera.width));
            break;
        case kMaxHeight:
            fixed(static_cast<float>(camera.height));
            break;
        case kBlackLevel:
            // A quarter of full scale at most; 1/64 of it by default (64 DN at 12 bits).
            p.maximum = static_cast<float>(1 << (camera.bits - 2));
            // At 8 bits the maximum is 1 << 6 = 64 and the default 1 << 2 = 4. The shift needs
            // camera.bits to be at least 6, as a negative shift count is undefined. The minimum
            // stays 0 from the table.
            p.default_value = static_cast<float>(1 << (camera.bits - 6));
            break;
        default:
            break;
    }
    return p;
}

// Looks only at the value: the flags are not consulted, so kReadOnly has to be checked separately.
bool accepts(const PropertyInfo& p, float value) {
    if (!(value >= p.minimum && value <= p.maximum)) return false;  // NaN too
    // Has to precede the enumeration checks, which compare by ranges and would otherwise let 2.5
    // through as a demosaicing method.
    if (p.integral && value != std::floor(value)) return false;
    // The range 0 to 8 has a gap: 0 to 3 and 8 are members, 4 to 7 are refused.
    if (p.id == kDemosaicingMethod) return value <= 3 || value == 8;
    // Within 0 to 15, the values 6 to 13 are refused, leaving 0 to 5, 14 and 15.
    if (p.id == kCorrectionMatrix) return value <= 5 || value >= 14;
    return true;
}

}  // namespace tolvexsim::model
