// What the conversion pipeline keeps per camera (its lookup tables, custom
// matrix and the region the one-shot adjustments meter) and the settings
// of a camera's conversion from its properties: the one place where the
// exported conversions, the RGB preview and the adjustments learn how the
// camera converts.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

#include "simulator/pixels/colour_matrices.h"
#include "simulator/pixels/convert.h"
#include "simulator/pixels/scene.h"

namespace tolvexsim::model {

class Camera;

using Lut = std::array<uint8_t, 256>;

// Camera::part<CameraPipeline>(). Thread-safe.
class CameraPipeline {
public:
    struct Tables {
        std::optional<Lut> overall;
        std::array<std::optional<Lut>, 4> sites;  // by Channel
        pixels::Matrix3 custom = pixels::kIdentity;
    };

    Tables tables() const;
    void set_overall(const std::optional<Lut>& lut);
    void set_sites(const std::optional<Lut>& lut, const std::array<bool, 4>& which);
    void set_custom(const pixels::Matrix3& matrix);

    // The metered region; nothing until one is set (then the whole frame).
    std::optional<pixels::Rect> auto_roi() const;
    void set_auto_roi(const pixels::Rect& roi);

private:
    mutable std::mutex mutex_;
    Tables tables_;
    std::optional<pixels::Rect> roi_;
};

// A table of `length` entries (1 to 256) as a whole table: the entries
// beyond it repeat the last one.
Lut whole_lut(const uint8_t* entries, int32_t length);

// The settings of a conversion on this camera and a copy of its tables;
// bound() gives the settings pointing into that copy (keep the object alive
// while converting with them).
struct CameraConversion {
    pixels::ColourSettings settings;
    CameraPipeline::Tables tables;
    pixels::ColourSettings bound() const;
};

// What the camera's properties choose: DEMOSAICING_METHOD,
// CORRECTION_MATRIX, Hue, Saturation, GAMMA; gains DIGITAL_GAIN times
// DIGITAL_GAIN_RED/GREEN/BLUE, the red one times (1 + DIGITAL_WHITEBALANCE_V
// / 100), the blue one times (1 + DIGITAL_WHITEBALANCE_U / 100); the
// camera's tables. A property the camera lacks keeps its neutral value.
CameraConversion camera_conversion(Camera& camera);

// The matrix a choice stands for on this camera (CUSTOM: its own).
pixels::Matrix3 matrix_for(const CameraPipeline::Tables& tables, pixels::CorrectionMatrix choice);

// The camera's property, or `otherwise` when it has none.
float property_or(Camera& camera, int32_t id, float otherwise);

// The colour-filter phase of the camera's frames in its current format.
pixels::ColourFilter frame_filter(Camera& camera);

// A client's raw frame from this camera: its sensor's bits, the filter phase
// given (a mono camera's frames are mono whatever is given).
pixels::RawFrame camera_frame(Camera& camera, const void* data, int32_t width, int32_t height, int32_t pixel_format,
                      pixels::ColourFilter filter);

}  // namespace tolvexsim::model
