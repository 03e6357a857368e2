// Frame conversion: every function is one call of the pipeline
// (simulator/pixels/convert.h) with the camera's settings, or with what the
// options record says in their place.
//
// The simple forms take the demosaicing method and matrix from their record
// (from the camera's DEMOSAICING_METHOD and CORRECTION_MATRIX when it is
// null) and everything else from the camera's properties. The Ex forms take
// all from their record: flips, hue (degrees), saturation (a factor), and
// either the colour gains red, green, blue (UseColorGainsOverWb nonzero) or
// a digital gain with the white balance U and V (-100 to 100: the blue and
// red gains times 1 + U/100 and 1 + V/100), times the camera's digital
// channel gains (what TolvexDigitalWhiteBalance sets). Gamma and the tables
// are the camera's in both. Frames are read in the colour-filter phase of
// the camera's current format.

#include <cmath>

#include "sdk/tolvexapi.h"
#include "simulator/exports/camera_frame.h"
#include "simulator/model/camera.h"
#include "simulator/model/camera_pipeline.h"

using namespace tolvexsim;
using pixels::ColourSettings;
using pixels::CorrectionMatrix;
using pixels::DemosaicMethod;
using pixels::OutputFormat;

namespace {

DemosaicMethod method_from(int32_t value) {
    if (!pixels::is_demosaic_method(value)) fail(ERR_INVALID_ARGUMENT);
    return static_cast<DemosaicMethod>(value);
}

void choose_matrix(ColourSettings& s, const model::CameraConversion& conversion, int32_t value) {
    if (!pixels::is_correction_matrix(value)) fail(ERR_INVALID_ARGUMENT);
    const auto choice = static_cast<CorrectionMatrix>(value);
    s.matrix.reset();
    if (choice != CorrectionMatrix::None && choice != CorrectionMatrix::Identity)
        s.matrix = model::matrix_for(conversion.tables, choice);
}

float finite(float value) {
    if (!std::isfinite(value)) fail(ERR_OUT_OF_RANGE);
    return value;
}

// The one conversion every export makes; the settings point into the
// caller's CameraConversion.
BOOL convert(model::Camera& camera, void* dest, const void* src, LONG width, LONG height, LONG pixel_format,
             OutputFormat output, ColourSettings settings) {
    needs(dest);
    const pixels::RawFrame frame =
        model::camera_frame(camera, needs(src), width, height, pixel_format, model::frame_filter(camera));
    if (pixel_format != pixels::PF_8 && pixel_format != pixels::PF_16) fail(ERR_INVALID_ARGUMENT);
    if (!pixels::frame_bytes(width, height, pixels::bytes_per_pixel(pixel_format))) fail(ERR_INVALID_ARGUMENT);
    settings.threads = pixels::default_threads(int64_t{width} * height);
    if (!pixels::convert_frame(frame, output, dest, settings)) fail(ERR_INVALID_ARGUMENT);
    return TRUE;
}

BOOL simple(TOLVEX_HANDLE camera, void* dest, const void* src, LONG width, LONG height, LONG pixel_format,
            const TOLVEX_CONVERSION* params, OutputFormat output) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        const model::CameraConversion conversion = model::camera_conversion(c);
        ColourSettings s = conversion.bound();
        if (params) {
            s.method = method_from(params->DemosaicMethod);
            choose_matrix(s, conversion, params->CorrectionMatrix);
        }
        return convert(c, dest, src, width, height, pixel_format, output, s);
    });
}

BOOL extended(TOLVEX_HANDLE camera, void* dest, const void* src, const TOLVEX_IMAGE_FORMAT* image_format,
              const TOLVEX_CONVERSION_PARAMS* params, OutputFormat output) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        const TOLVEX_IMAGE_FORMAT& f = *needs(image_format);
        const TOLVEX_CONVERSION_PARAMS& p = *needs(params);
        const model::CameraConversion conversion = model::camera_conversion(c);
        ColourSettings s = conversion.bound();
        s.method = method_from(p.DemosaicMethod);
        choose_matrix(s, conversion, p.CorrectionMatrix);
        s.flip_x = p.FlipX != 0;
        s.flip_y = p.FlipY != 0;
        s.hue_degrees = finite(p.Hue);
        s.saturation = finite(p.Saturation);
        if (s.saturation < 0) fail(ERR_OUT_OF_RANGE);
        const float a = finite(p.DigitalGainOrGainRed), b = finite(p.DigitalWhiteBalanceUOrGainGreen),
                    v = finite(p.DigitalWhiteBalanceVOrGainBlue);
        if (p.UseColorGainsOverWb) {
            s.gains = {a, b, v};
        } else {
            const float red = model::property_or(c, model::kDigitalGainRed, 1);
            const float green = model::property_or(c, model::kDigitalGainGreen, 1);
            const float blue = model::property_or(c, model::kDigitalGainBlue, 1);
            s.gains = {a * red * (1 + v / 100), a * green, a * blue * (1 + b / 100)};
        }
        for (float gain : s.gains)
            if (gain < 0) fail(ERR_OUT_OF_RANGE);
        return convert(c, dest, src, f.width, f.height, f.pixelFormat, output, s);
    });
}

}  // namespace

extern "C" {

BOOL TolvexConvertFrameToGreyscale8(TOLVEX_HANDLE camera, void* dest, const void* src, LONG width, LONG height,
                                    LONG pixelFormat, const TOLVEX_CONVERSION* params) {
    return simple(camera, dest, src, width, height, pixelFormat, params, OutputFormat::Grey8);
}

BOOL TolvexConvertFrameToGreyscale16(TOLVEX_HANDLE camera, void* dest, const void* src, LONG width, LONG height,
                                     LONG pixelFormat, const TOLVEX_CONVERSION* params) {
    return simple(camera, dest, src, width, height, pixelFormat, params, OutputFormat::Grey16);
}

BOOL TolvexConvertFrameToRgb24(TOLVEX_HANDLE camera, void* dest, const void* src, LONG width, LONG height,
                               LONG pixelFormat, const TOLVEX_CONVERSION* params) {
    return simple(camera, dest, src, width, height, pixelFormat, params, OutputFormat::Bgr24);
}

BOOL TolvexConvertFrameToRgb32(TOLVEX_HANDLE camera, void* dest, const void* src, LONG width, LONG height,
                               LONG pixelFormat, const TOLVEX_CONVERSION* params) {
    return simple(camera, dest, src, width, height, pixelFormat, params, OutputFormat::Bgr32);
}

BOOL TolvexConvertFrameToRgb48(TOLVEX_HANDLE camera, void* dest, const void* src, LONG width, LONG height,
                               LONG pixelFormat, const TOLVEX_CONVERSION* params) {
    return simple(camera, dest, src, width, height, pixelFormat, params, OutputFormat::Bgr48);
}

BOOL TolvexConvertFrameToGreyscale8Ex(TOLVEX_HANDLE camera, void* dest, const void* src,
                                      const TOLVEX_IMAGE_FORMAT* imageFormat, const TOLVEX_CONVERSION_PARAMS* params) {
    return extended(camera, dest, src, imageFormat, params, OutputFormat::Grey8);
}

BOOL TolvexConvertFrameToGreyscale16Ex(TOLVEX_HANDLE camera, void* dest, const void* src,
                                       const TOLVEX_IMAGE_FORMAT* imageFormat, const TOLVEX_CONVERSION_PARAMS* params) {
    return extended(camera, dest, src, imageFormat, params, OutputFormat::Grey16);
}

BOOL TolvexConvertFrameToRgb24Ex(TOLVEX_HANDLE camera, void* dest, const void* src,
                                 const TOLVEX_IMAGE_FORMAT* imageFormat, const TOLVEX_CONVERSION_PARAMS* params) {
    return extended(camera, dest, src, imageFormat, params, OutputFormat::Bgr24);
}

BOOL TolvexConvertFrameToRgb32Ex(TOLVEX_HANDLE camera, void* dest, const void* src,
                                 const TOLVEX_IMAGE_FORMAT* imageFormat, const TOLVEX_CONVERSION_PARAMS* params) {
    return extended(camera, dest, src, imageFormat, params, OutputFormat::Bgr32);
}

BOOL TolvexConvertFrameToRgb48Ex(TOLVEX_HANDLE camera, void* dest, const void* src,
                                 const TOLVEX_IMAGE_FORMAT* imageFormat, const TOLVEX_CONVERSION_PARAMS* params) {
    return extended(camera, dest, src, imageFormat, params, OutputFormat::Bgr48);
}

// A bitmap's B, G, R pixels become R, G, B in place: the first and third
// byte of each 3-byte pixel swap, rows taken as packed.
BOOL TolvexConvertBmp24ToRgb24(void* frame, LONG width, LONG height) {
    return guarded(FALSE, [&] {
        if (!pixels::swap_red_blue(needs(frame), width, height)) fail(ERR_INVALID_ARGUMENT);
        return TRUE;
    });
}

}  // extern "C"
