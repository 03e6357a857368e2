// Lookup tables and colour matrices, kept per camera by the pipeline
// (simulator/model/camera_pipeline.h) and applied by every conversion.
//
// A table holds 1 to 256 entries; inputs beyond its length take its last
// entry. A length of 0 with a null table removes the table. A matrix is 9
// floats, row-major: red out = m[0] R + m[1] G + m[2] B, and so on.

#include <cmath>

#include "sdk/tolvexapi.h"
#include "simulator/exports/camera_frame.h"
#include "simulator/model/camera.h"
#include "simulator/model/camera_pipeline.h"

using namespace tolvexsim;

namespace {

// The table the arguments give, or nothing to remove it.
std::optional<model::Lut> table_from(const UCHAR* lut, LONG length) {
    if (length == 0 && !lut) return std::nullopt;
    needs(lut);
    if (length < 1 || length > 256) fail(ERR_INVALID_ARGUMENT);
    return model::whole_lut(lut, length);
}

}  // namespace

extern "C" {

BOOL TolvexSetup8bitsLUT(TOLVEX_HANDLE camera, const UCHAR* lut, LONG length) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        c.part<model::CameraPipeline>().set_overall(table_from(lut, length));
        return TRUE;
    });
}

// Nonzero flags choose the sites the table applies to (at least one).
BOOL TolvexSetup8bitsColorLUT(TOLVEX_HANDLE camera, const UCHAR* lut, LONG length, LONG applyOnRed, LONG applyOnGreen1,
                              LONG applyOnGreen2, LONG applyOnBlue) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        if (!c.colour()) fail(ERR_NOT_SUPPORTED);
        const std::array<bool, 4> which{applyOnRed != 0, applyOnGreen1 != 0, applyOnGreen2 != 0, applyOnBlue != 0};
        if (!which[0] && !which[1] && !which[2] && !which[3]) fail(ERR_INVALID_ARGUMENT);
        c.part<model::CameraPipeline>().set_sites(table_from(lut, length), which);
        return TRUE;
    });
}

// Takes effect where CORRECTION_MATRIX (or a conversion's record) chooses
// CUSTOM (15).
BOOL TolvexSetupCustomMatrix(TOLVEX_HANDLE camera, const float* matrix) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        pixels::Matrix3 m;
        for (int i = 0; i < 9; ++i) {
            m[i] = needs(matrix)[i];
            if (!std::isfinite(m[i])) fail(ERR_OUT_OF_RANGE);
        }
        c.part<model::CameraPipeline>().set_custom(m);
        return TRUE;
    });
}

// The matrix CORRECTION_MATRIX chooses: the identity for none.
BOOL TolvexGetCurrentMatrix(TOLVEX_HANDLE camera, float* matrix) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        needs(matrix);
        const auto choice = static_cast<pixels::CorrectionMatrix>(
            static_cast<int32_t>(model::property_or(c, model::kCorrectionMatrix, 0)));
        const pixels::Matrix3 m = model::matrix_for(c.part<model::CameraPipeline>().tables(), choice);
        for (int i = 0; i < 9; ++i) matrix[i] = m[i];
        return TRUE;
    });
}

}  // extern "C"
