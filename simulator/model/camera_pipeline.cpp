/*
 * Keeps a camera's lookup tables, custom matrix and metered region behind one mutex, and works out
 * conversion settings from the camera's properties. The setters change the stored tables;
 * camera_conversion() reads the properties and takes a copy of the tables, and bound() then points
 * the settings into that copy. A table set in the meantime therefore leaves a conversion already
 * under way as it was.
 */
#include "simulator/model/camera_pipeline.h"

#include <algorithm>

#include "simulator/failure.h"
#include "simulator/model/camera.h"

namespace tolvexsim::model {

using namespace pixels;

CameraPipeline::Tables CameraPipeline::tables() const {
    const std::lock_guard hold(mutex_);
    return tables_;
}

void CameraPipeline::set_overall(const std::optional<Lut>& lut) {
    const std::lock_guard hold(mutex_);
    tables_.overall = lut;
}

void CameraPipeline::set_sites(const std::optional<Lut>& lut, const std::array<bool, 4>& which) {
    const std::lock_guard hold(mutex_);
    // Channels not selected keep the table they have; an empty lut removes the table of the
    // selected ones.
    for (int c = 0; c < 4; ++c)
        if (which[c]) tables_.sites[c] = lut;
}

void CameraPipeline::set_custom(const Matrix3& matrix) {
    const std::lock_guard hold(mutex_);
    tables_.custom = matrix;
}

std::optional<Rect> CameraPipeline::auto_roi() const {
    const std::lock_guard hold(mutex_);
    return roi_;
}

void CameraPipeline::set_auto_roi(const Rect& roi) {
    const std::lock_guard hold(mutex_);
    roi_ = roi;
}

Lut whole_lut(const uint8_t* entries, int32_t length) {
    Lut lut{};
    // With length 3, entries 0 to 2 are taken as they are and 3 to 255 repeat entry 2. A length
    // below 1 would index before the array, so callers must rule it out.
    for (int32_t i = 0; i < 256; ++i) lut[i] = entries[std::min(i, length - 1)];
    return lut;
}

float property_or(Camera& camera, int32_t id, float otherwise) {
    try {
        return camera.property(id).value;
    } catch (const Failure&) {
        return otherwise;
    }
}

ColourFilter frame_filter(Camera& camera) {
    const model::FrameFormat format = camera.format();
    return shifted_filter(camera.description().filter, format.x_offset, format.y_offset);
}

RawFrame camera_frame(Camera& camera, const void* data, int32_t width, int32_t height, int32_t pixel_format,
                      ColourFilter filter) {
    RawFrame frame;
    frame.data = data;
    frame.width = width;
    frame.height = height;
    frame.pixel_format = pixel_format;
    frame.filter = camera.colour() ? filter : ColourFilter::Mono;
    frame.significant_bits = camera.description().bits;
    return frame;
}

Matrix3 matrix_for(const CameraPipeline::Tables& tables, CorrectionMatrix choice) {
    if (choice == CorrectionMatrix::Custom) return tables.custom;
    // A choice that fixed_matrix() has no matrix for falls back to the identity, which leaves
    // colours unchanged.
    return fixed_matrix(choice).value_or(kIdentity);
}

CameraConversion camera_conversion(Camera& camera) {
    CameraConversion c;
    c.tables = camera.part<CameraPipeline>().tables();
    ColourSettings& s = c.settings;
    s.method = static_cast<DemosaicMethod>(static_cast<int32_t>(property_or(camera, kDemosaicingMethod, 2)));
    const auto matrix = static_cast<CorrectionMatrix>(static_cast<int32_t>(property_or(camera, kCorrectionMatrix, 0)));
    // For these two choices s.matrix keeps its default and no matrix is looked up.
    if (matrix != CorrectionMatrix::None && matrix != CorrectionMatrix::Identity)
        s.matrix = matrix_for(c.tables, matrix);
    s.hue_degrees = property_or(camera, kHue, 0);
    s.saturation = property_or(camera, kSaturation, 1);
    s.gamma = property_or(camera, kGamma, 1);
    const float digital = property_or(camera, kDigitalGain, 1);
    // With digital gain 2, red gain 1.5 and a V balance of 20, red becomes 2 * 1.5 * 1.2 = 3.6.
    // Green has no balance term, so the balance shifts red and blue relative to it.
    s.gains = {
        digital * property_or(camera, kDigitalGainRed, 1) * (1 + property_or(camera, kDigitalWhiteBalanceV, 0) / 100),
        digital * property_or(camera, kDigitalGainGreen, 1),
        digital * property_or(camera, kDigitalGainBlue, 1) * (1 + property_or(camera, kDigitalWhiteBalanceU, 0) / 100)};
    return c;
}

ColourSettings CameraConversion::bound() const {
    ColourSettings s = settings;
    // The pointers lead into this object's own tables, so they are made on request here; stored in
    // settings, they would still point at the old object after a copy.
    s.overall_lut = tables.overall ? tables.overall->data() : nullptr;
    for (int site = 0; site < 4; ++site) s.site_luts[site] = tables.sites[site] ? tables.sites[site]->data() : nullptr;
    return s;
}

}  // namespace tolvexsim::model
