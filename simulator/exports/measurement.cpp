// Intensity measurement, high-resolution build and saving.

#include <vector>

#include "sdk/tolvexapi.h"
#include "simulator/exports/camera_frame.h"
#include "simulator/exports/records.h"
#include "simulator/model/camera.h"
#include "simulator/model/lens.h"
#include "simulator/model/camera_pipeline.h"
#include "simulator/pixels/measure.h"
#include "simulator/pixels/resample.h"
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
        const pixels::RawFrame f = model::camera_frame(
            c, needs(frame), imageFormat ? imageFormat->width : current.width,
            imageFormat ? imageFormat->height : current.height,
            imageFormat ? imageFormat->pixelFormat : current.pixel_format, model::frame_filter(c));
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

// The image the mode names, from frames of `format` exposed as the camera's
// video frames are (its exposure, gains, noise):
//   X2, X4, X6, X8 (1, 2, 4, 8)  one frame converted as the camera converts
//       (PF_24, PF_32, PF_48: BGR; PF_8, PF_16: grey) and enlarged 2, 4, 6
//       or 8 times in each direction by bilinear resampling; the buffer
//       holds width * n by height * n pixels of that format
//   IMG2A .. IMG16A (33 .. 39)  the mean of 2, 3, 4, 5, 6, 8 or 16 raw
//       frames (PF_8 or PF_16): the format's frame with its noise reduced
//   IMG2B .. IMG9B (65 .. 71)  not built: ERR_NOT_SUPPORTED
BOOL TolvexBuildHighResImageEx(TOLVEX_HANDLE camera, const TOLVEX_FRAME_FORMAT* format, void* buffer, LONG mode,
                               void* /*reserved1*/, void* /*reserved2*/) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        model::FrameFormat f = format_from(*needs(format));
        needs(buffer);
        const int32_t output = f.pixel_format;
        static constexpr int kFactors[] = {0, 2, 4, 0, 6, 0, 0, 0, 8};
        static constexpr int kFrames[] = {2, 3, 4, 5, 6, 8, 16};
        const int factor = mode >= 1 && mode <= 8 ? kFactors[mode] : 0;
        const int frames = mode >= 33 && mode <= 39 ? kFrames[mode - 33] : 0;
        if (!factor && !frames) fail(mode >= 65 && mode <= 71 ? ERR_NOT_SUPPORTED : ERR_INVALID_ARGUMENT);
        // The frames are raw: 16 bits where 16-bit output wants them.
        const bool deep = output == pixels::PF_16 || output == pixels::PF_48;
        if (frames && output != pixels::PF_8 && output != pixels::PF_16) fail(ERR_INVALID_ARGUMENT);
        if (factor && pixels::bytes_per_pixel(output) == 0) fail(ERR_INVALID_ARGUMENT);
        f.pixel_format = deep ? pixels::PF_16 : pixels::PF_8;
        model::check_format(c.description(), f);
        std::vector<uint8_t> raw(model::frame_bytes_of(f));
        auto expose = [&] {
            c.render(model::readout_of(f), c.video_exposure(), model::lens_optics(c), c.next_frame_number(),
                                raw.data());
        };
        const int64_t samples = int64_t{f.width} * f.height;
        if (frames) {
            std::vector<uint32_t> sums(static_cast<size_t>(samples));
            for (int i = 0; i < frames; ++i) {
                expose();
                pixels::accumulate(raw.data(), samples, deep ? 16 : 8, sums.data());
            }
            pixels::mean_of(sums.data(), samples, deep ? 16 : 8, frames, buffer);
            return TRUE;
        }
        if (!pixels::frame_bytes(int64_t{f.width} * factor, int64_t{f.height} * factor,
                                 pixels::bytes_per_pixel(output)))
            fail(ERR_INVALID_ARGUMENT);
        expose();
        static constexpr pixels::OutputFormat kOutputs[] = {pixels::OutputFormat::Grey8, pixels::OutputFormat::Grey16,
                                                            pixels::OutputFormat::Bgr24, pixels::OutputFormat::Bgr24,
                                                            pixels::OutputFormat::Bgr24, pixels::OutputFormat::Bgr24,
                                                            pixels::OutputFormat::Bgr32, pixels::OutputFormat::Bgr48};
        const pixels::OutputFormat converted_format = kOutputs[output];
        std::vector<uint8_t> converted(static_cast<size_t>(samples) * pixels::output_bytes_per_pixel(converted_format));
        const model::CameraConversion conversion = model::camera_conversion(c);
        const pixels::RawFrame frame =
            model::camera_frame(c, raw.data(), f.width, f.height, f.pixel_format,
                                 shifted_filter(c.description().filter, f.x_offset, f.y_offset));
        if (!pixels::convert_frame(frame, converted_format, converted.data(), conversion.bound()))
            fail(ERR_INVALID_ARGUMENT);
        const int channels = pixels::bytes_per_pixel(output) / (deep ? 2 : 1);
        pixels::enlarge(converted.data(), f.width, f.height, channels, deep ? 16 : 8, factor, buffer);
        return TRUE;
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
