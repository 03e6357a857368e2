// Intensity measurement, high-resolution build and saving.

#include "sdk/tolvexapi.h"
#include "simulator/exports/camera_frame.h"
#include "simulator/model/camera.h"
#include "simulator/pixels/camera_pipeline.h"
#include "simulator/pixels/measure.h"
#include "simulator/win/save_image.h"

using namespace tolvexsim;

namespace {

void check(pixels::MeasureResult result) {
    if (result == pixels::MeasureResult::BadSize) fail(ERR_INVALID_ARGUMENT);
    if (result == pixels::MeasureResult::OutsideFrame) fail(ERR_RECT_OUTSIDE_FRAME);
}

BOOL save(LONG width, LONG height, LONG pixel_format, const void* data, const wchar_t* file_name) {
    const int32_t result = win::save_image(file_name, width, height, pixel_format, data);
    if (result != ERR_NONE) fail(result);
    return TRUE;
}

}  // namespace

extern "C" {

// The mean values of the rectangle on the 8-bit scale: overall, and of the
// red, first green (red rows), second green (blue rows) and blue samples of
// a raw frame (all four the overall value on a mono camera); of a BGR frame
// (PF_24, PF_32, PF_48) its red, green (both), blue means and the mean luma.
// Without an image description the frame is one of the camera's current
// format. Null result pointers are skipped.
BOOL TolvexGetImageIntensity(TOLVEX_HANDLE camera, const void* frame, const TOLVEX_IMAGE_FORMAT* imageFormat,
                             LONG startX, LONG startY, LONG width, LONG height, float* intensity, float* redIntensity,
                             float* green1Intensity, float* green2Intensity, float* blueIntensity) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        const model::FrameFormat current = c.format();
        const pixels::RawFrame f = pixels::camera_frame(
            c, needs(frame), imageFormat ? imageFormat->width : current.width,
            imageFormat ? imageFormat->height : current.height,
            imageFormat ? imageFormat->pixelFormat : current.pixel_format, pixels::frame_filter(c));
        const pixels::Rectangle area{startX, startY, width, height};
        pixels::Intensity result;
        if (f.pixel_format == pixels::PF_8 || f.pixel_format == pixels::PF_16)
            check(pixels::measure_raw(f, area, result));
        else
            check(pixels::measure_bgr(frame, f.width, f.height, pixels::bytes_per_pixel(f.pixel_format), area, result));
        float* const outputs[5] = {intensity, redIntensity, green1Intensity, green2Intensity, blueIntensity};
        const float values[5] = {result.overall, result.by_site[pixels::kRed], result.by_site[pixels::kGreen1],
                                 result.by_site[pixels::kGreen2], result.by_site[pixels::kBlue]};
        for (int i = 0; i < 5; ++i)
            if (outputs[i]) *outputs[i] = values[i];
        return TRUE;
    });
}

BOOL TolvexBuildHighResImageEx(TOLVEX_HANDLE camera, const TOLVEX_FRAME_FORMAT* format, void* buffer, LONG mode,
                               void* /*reserved1*/, void* /*reserved2*/) {
    return with_camera(camera, FALSE, [&](model::Camera&) -> BOOL {
        needs(format);
        needs(buffer);
        (void)mode;
        fail(ERR_NOT_SUPPORTED);
    });
}

BOOL TolvexSaveImageW(LONG width, LONG height, LONG pixelFormat, const void* data, const wchar_t* fileName) {
    return guarded(FALSE, [&] { return save(width, height, pixelFormat, data, fileName); });
}

BOOL TolvexSaveImageWEx(TOLVEX_HANDLE camera, LONG width, LONG height, LONG pixelFormat, const void* data,
                        const wchar_t* fileName) {
    return with_camera(camera, FALSE, [&](model::Camera&) { return save(width, height, pixelFormat, data, fileName); });
}

}  // extern "C"
