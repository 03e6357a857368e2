/*
 * Holds the fixed correction matrices and folds gains, correction, hue and saturation into a
 * single 3x3 matrix per conversion. colour_transform() builds it with multiply() from right to
 * left, so the gains reach a pixel first. Neutral settings must come out exactly equal to
 * kIdentity, because the converter compares against it to skip the stage.
 */
#include "simulator/pixels/colour_matrices.h"

#include <cmath>

namespace tolvexsim::pixels {

namespace {

// Each a sensor-to-display correction for its light, kept mild: a strong
// diagonal, small negative terms, rows summing to 1.
constexpr Matrix3 kFluorescent{1.40f, -0.25f, -0.15f, -0.20f, 1.35f, -0.15f, -0.05f, -0.45f, 1.50f};
constexpr Matrix3 kDaylight{1.60f, -0.45f, -0.15f, -0.25f, 1.50f, -0.25f, 0.00f, -0.50f, 1.50f};
constexpr Matrix3 kIncandescent{1.25f, -0.15f, -0.10f, -0.30f, 1.45f, -0.15f, -0.15f, -0.85f, 2.00f};
constexpr Matrix3 kXenonFlash{1.55f, -0.40f, -0.15f, -0.20f, 1.40f, -0.20f, 0.00f, -0.45f, 1.45f};
constexpr Matrix3 kHalogen{1.30f, -0.20f, -0.10f, -0.25f, 1.40f, -0.15f, -0.10f, -0.70f, 1.80f};

constexpr float kWeightRed = 0.299f, kWeightGreen = 0.587f, kWeightBlue = 0.114f;

}  // namespace

bool is_correction_matrix(int32_t value) {
    // The enum has a fixed underlying type, so casting an unlisted number is well defined; 6 to
    // 13, for instance, match no case and give false.
    switch (static_cast<CorrectionMatrix>(value)) {
        case CorrectionMatrix::None:
        case CorrectionMatrix::Fluorescent:
        case CorrectionMatrix::Daylight:
        case CorrectionMatrix::Incandescent:
        case CorrectionMatrix::XenonFlash:
        case CorrectionMatrix::Halogen:
        case CorrectionMatrix::Identity:
        case CorrectionMatrix::Custom:
            return true;
    }
    return false;
}

std::optional<Matrix3> fixed_matrix(CorrectionMatrix choice) {
    switch (choice) {
        case CorrectionMatrix::None:
        case CorrectionMatrix::Identity:
            return kIdentity;
        case CorrectionMatrix::Fluorescent:
            return kFluorescent;
        case CorrectionMatrix::Daylight:
            return kDaylight;
        case CorrectionMatrix::Incandescent:
            return kIncandescent;
        case CorrectionMatrix::XenonFlash:
            return kXenonFlash;
        case CorrectionMatrix::Halogen:
            return kHalogen;
        case CorrectionMatrix::Custom:
            // Custom ends up at the empty result below; matrix_for() deals with it before asking
            // here.
            break;
    }
    return std::nullopt;
}

Matrix3 multiply(const Matrix3& a, const Matrix3& b) {
    Matrix3 m{};
    // Sums into a zeroed matrix. The product applied to a colour acts as b first, then a.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) m[3 * r + c] += a[3 * r + k] * b[3 * k + c];
    return m;
}

Matrix3 hue_saturation_matrix(float hue_degrees, float saturation) {
    // The exact identity is returned here because the arithmetic below could miss it by a rounding
    // error and switch the transform stage on.
    if (hue_degrees == 0 && saturation == 1) return kIdentity;
    const double angle = hue_degrees * 3.14159265358979323846 / 180.0;
    const double cs = std::cos(angle) * saturation, sn = std::sin(angle) * saturation;
    Matrix3 m{};
    // Column by column: the image of each primary.
    for (int c = 0; c < 3; ++c) {
        const double in[3] = {c == 0 ? 1.0 : 0.0, c == 1 ? 1.0 : 0.0, c == 2 ? 1.0 : 0.0};
        const double y = kWeightRed * in[0] + kWeightGreen * in[1] + kWeightBlue * in[2];
        const double cb = in[2] - y, cr = in[0] - y;
        const double cb2 = cs * cb - sn * cr, cr2 = sn * cb + cs * cr;
        const double r = y + cr2, b = y + cb2;
        // Green is solved from the luma equation, so Y stays as it was. With saturation 0 both
        // chroma terms vanish, and the red column becomes 0.299 in all three rows: pure grey.
        const double g = (y - kWeightRed * r - kWeightBlue * b) / kWeightGreen;
        m[0 + c] = static_cast<float>(r);
        m[3 + c] = static_cast<float>(g);
        m[6 + c] = static_cast<float>(b);
    }
    return m;
}

Matrix3 colour_transform(const ColourSettings& settings) {
    const Matrix3 gains{settings.gains[0], 0, 0, 0, settings.gains[1], 0, 0, 0, settings.gains[2]};
    // Without a matrix the gains stand alone.
    Matrix3 m = settings.matrix ? multiply(*settings.matrix, gains) : gains;
    return multiply(hue_saturation_matrix(settings.hue_degrees, settings.saturation), m);
}

}  // namespace tolvexsim::pixels
