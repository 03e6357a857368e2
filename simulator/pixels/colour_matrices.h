// The SDK's colour-correction matrices, and the one 3x3 transform that the
// pipeline applies for gains, matrix, hue and saturation together.
#pragma once

#include <cstdint>
#include <optional>

#include "simulator/pixels/convert.h"

namespace tolvexsim::pixels {

// The SDK's values of its correction-matrix choice.
enum class CorrectionMatrix : int32_t {
    None = 0,
    Fluorescent = 1,
    Daylight = 2,
    Incandescent = 3,
    XenonFlash = 4,
    Halogen = 5,
    Identity = 14,
    Custom = 15,
};
bool is_correction_matrix(int32_t value);

// The fixed matrix of a choice: every row sums to 1, so grey stays grey.
// None and Identity give the identity; Custom gives nothing (the camera
// holds its own).
std::optional<Matrix3> fixed_matrix(CorrectionMatrix choice);

// Hue rotation and saturation as a matrix on R, G, B: the chroma
// (B - Y, R - Y) turns by hue_degrees and is scaled by saturation; the luma
// Y = 0.299 R + 0.587 G + 0.114 B is kept.
Matrix3 hue_saturation_matrix(float hue_degrees, float saturation);

Matrix3 multiply(const Matrix3& a, const Matrix3& b);

// Gains, then the matrix, then hue and saturation, as one matrix.
Matrix3 colour_transform(const ColourSettings& settings);

}  // namespace tolvexsim::pixels
