// The camera properties: which a camera has, their ranges, defaults and the
// flag bits each honours. Values are floats as the SDK reports them; units:
// exposures in milliseconds, gains as factors, the black level in DN at the
// sensor's significant bits, focus and zoom in motor steps, the iris in
// percent open, the temperature in degrees Celsius.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "simulator/model/camera_description.h"

namespace tolvexsim::model {

// Property numbers (TOLVEX_PROPERTY), those the simulated cameras have.
enum PropertyId : int32_t {
    kBrightness = 0,
    kContrast = 1,
    kHue = 2,
    kSaturation = 3,
    kSharpness = 4,
    kGamma = 5,
    kZoom = 19,
    kExposure = 20,
    kIris = 21,
    kFocus = 22,
    kGain = 40,
    kGainRed = 41,
    kGainBlue = 42,
    kGainGreen1 = 43,
    kGainGreen2 = 44,
    kStillExposure = 50,
    kStillGain = 51,
    kStillGainRed = 52,
    kStillGainGreen1 = 53,
    kStillGainGreen2 = 54,
    kStillGainBlue = 55,
    kDemosaicingMethod = 64,
    kCorrectionMatrix = 65,
    kFlipping = 66,
    kDigitalWhiteBalanceU = 69,
    kDigitalWhiteBalanceV = 70,
    kDigitalGain = 71,
    kDigitalGainRed = 72,
    kDigitalGainGreen = 73,
    kDigitalGainBlue = 74,
    kColourFormat = 80,
    kMaxWidth = 81,
    kMaxHeight = 82,
    kAbsFocus = 85,
    kBlackLevel = 86,
    kAutoExposureTarget = 103,
    kAutoExposureMaximum = 107,
    kTemperature = 108,
    kTrigger = 110,
    kAutoIrisMaximum = 123,
    kAutoGainMaximum = 170,
    kJpegQuality = 256,
    // The simulator's own read-only counters, beyond the SDK's list.
    kFramesCaptured = 4096,  // frames the camera has exposed since it opened
    kFramesDropped = 4097,   // stream frames dropped because the client was slow
    kRecordingState = 4098,          // model::RecordingState of the camera's recording
    kRecordingFramesWritten = 4099,  // frames its file holds
    kRecordingFramesLeftOut = 4100,  // frames left out of it (empty chunks), the writer being behind
    kSourceFrames = 4101,            // frames of the camera's source; 0 when it shows the scene
    kFrameAge = 4102,                // microseconds since the end of the exposure of the stream frame in delivery
};

// Flag bits (TOLVEX_PROP_FLAG) the properties use.
namespace flag {
inline constexpr int32_t kUse = INT32_MIN;  // 0x80000000
inline constexpr int32_t kAuto = 0x40000000;
inline constexpr int32_t kHardwareEnable = 0x40000000;  // TRIGGER: the trigger input is enabled
inline constexpr int32_t kPolarity = 0x10000000;
inline constexpr int32_t kUseForSnapshots = 0x04000000;
inline constexpr int32_t kSoftwareTrigger = 0x00200000;
inline constexpr int32_t kReadOnly = 0x00010000;
}  // namespace flag

enum class Applies : uint8_t { All, Colour };

struct PropertyInfo {
    int32_t id;
    const char* name;
    float minimum, maximum, default_value;
    int32_t flags;  // the flag bits a client may set; kReadOnly for a read-only property
    Applies applies;
    bool integral;  // only whole values (enumerations, switches, sizes)
};

// The whole table, in id order.
std::span<const PropertyInfo> property_table();

// A camera's property `id` with its range for that camera (the black level
// scales with the bit depth, the sizes and the colour format are the
// sensor's), or null when the camera has no such property.
std::optional<PropertyInfo> property_for(const CameraDescription& camera, int32_t id);

// Whether `value` may be set: inside the range, whole where integral, and
// one of the enumeration's members for the demosaicing method and matrix.
bool accepts(const PropertyInfo& property, float value);

}  // namespace tolvexsim::model
