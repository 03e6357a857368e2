// One-shot adjustments: each meters frames of the camera's current format,
// rendered as the camera sees the scene (noise-free, the mean signal), and
// sets the camera's properties until the metered region meets its goal.
//
//   region     the rectangle given, in the frame's samples; with a width or
//              height of 0 the automatic region of interest (TolvexAutoRoiSet;
//              the whole frame until one is set)
//   exposure   the region's mean on the 8-bit scale reaches `target` within
//              kTolerance (3 levels), changing `exposure` inside its range
//              and below AUTO_EXP_MAXIMUM; where the range ends first, the
//              exposure stays at its end and the call succeeds. With a
//              lighting frequency f > 0 the exposure then moves to the
//              nearest whole number of half periods 1000 / (2 f) ms.
//   iris       the same with IRIS (percent open, up to AUTO_IRIS_MAX)
//   white      GAIN_RED and GAIN_BLUE so that the region's red / green and
//              blue / green (green the mean of both greens, all above the
//              black level) reach the ratios (1 and 1: grey) within 1%
//   digital    DIGITAL_GAIN_RED, _GREEN (1) and _BLUE for the same ratios
//              in the converted picture, from one frame
//   snapshot   GAIN_RED and GAIN_BLUE from the client's frame taken with
//              the given settings (their gains, their format)

#include <algorithm>
#include <cmath>
#include <vector>

#include "sdk/tolvexapi.h"
#include "simulator/exports/camera_frame.h"
#include "simulator/exports/records.h"
#include "simulator/model/camera.h"
#include "simulator/model/lens.h"
#include "simulator/model/camera_pipeline.h"
#include "simulator/pixels/measure.h"

using namespace tolvexsim;

namespace {

constexpr double kTolerance = 3;
constexpr int kMaxSteps = 12;

struct Metered {
    double mean;     // overall, above black
    double site[4];  // by channel, above black
};

pixels::Rect region_of(model::Camera& c, const model::FrameFormat& format, LONG x, LONG y, LONG width, LONG height) {
    if (width < 0 || height < 0) fail(ERR_INVALID_ARGUMENT);
    if (width == 0 || height == 0)
        return c.part<model::CameraPipeline>().auto_roi().value_or(pixels::Rect{0, 0, format.width, format.height});
    return pixels::Rect{x, y, width, height};
}

// The black level on the 8-bit scale.
double black_level(model::Camera& c) {
    return model::property_or(c, model::kBlackLevel, 0) * 255.0 / ((1 << c.description().bits) - 1);
}

// A frame's means in the region, on the 8-bit scale, above the black level.
Metered measure(model::Camera& c, const pixels::RawFrame& frame, const pixels::Rect& r) {
    pixels::Intensity intensity;
    const pixels::MeasureResult result = pixels::measure_raw(frame, {r.x, r.y, r.width, r.height}, intensity);
    if (result == pixels::MeasureResult::OutsideFrame) fail(ERR_RECT_OUTSIDE_FRAME);
    if (result != pixels::MeasureResult::Ok) fail(ERR_INVALID_ARGUMENT);
    const double black = black_level(c);
    Metered m{intensity.overall - black, {}};
    for (int s = 0; s < 4; ++s) m.site[s] = intensity.by_site[s] - black;
    return m;
}

// A frame of the current format as the camera would expose it now.
Metered meter(model::Camera& c, const pixels::Rect& region) {
    const model::FrameFormat format = c.format();
    pixels::ExposureSettings exposure = c.video_exposure();
    exposure.noise = false;
    std::vector<uint8_t> samples(model::frame_bytes_of(format));
    c.render(model::readout_of(format), exposure, model::lens_optics(c), c.next_frame_number(),
                        samples.data());
    return measure(c,
                   model::camera_frame(c, samples.data(), format.width, format.height, format.pixel_format,
                                        model::frame_filter(c)),
                   region);
}

float clamp_to_range(model::Camera& c, int32_t id, double value, double upper_cap) {
    const model::PropertyInfo range = c.property_range(id);
    return static_cast<float>(std::clamp(value, double{range.minimum}, std::min(double{range.maximum}, upper_cap)));
}

// Moves a property that scales the light until the region's mean is the
// target (or the property's range ends).
void converge(model::Camera& c, int32_t id, double cap, UCHAR target, const pixels::Rect& region,
              float half_period_ms = 0) {
    const double black = black_level(c);
    const double goal = std::max(0.0, target - black);
    for (int step = 0; step < kMaxSteps; ++step) {
        const double mean = meter(c, region).mean;
        if (std::fabs(mean - goal) <= kTolerance) break;
        const double now = c.property(id).value;
        // Clipped frames hide how far over they are: at most halve them.
        double factor = mean > 0.5 ? goal / mean : 8.0;
        if (mean + black >= 254) factor = std::min(factor, 0.5);
        const float next = clamp_to_range(c, id, now * factor, cap);
        if (next == static_cast<float>(now)) break;  // at the end of the range
        c.set_property_value(id, next);
    }
    if (half_period_ms > 0) {
        const double now = c.property(id).value;
        const double periods = std::max(1.0, std::round(now / half_period_ms));
        c.set_property_value(id, clamp_to_range(c, id, periods * half_period_ms, cap));
    }
}

double ratio(float value) {
    if (!std::isfinite(value) || value <= 0) fail(ERR_OUT_OF_RANGE);
    return value;
}

// The gain changes that bring red / green and blue / green to the ratios.
struct Correction {
    double red, blue;
};
Correction correction(const Metered& m, double red_over_green, double blue_over_green) {
    const double green = (m.site[pixels::kGreen1] + m.site[pixels::kGreen2]) / 2;
    if (m.site[pixels::kRed] <= 0.5 || m.site[pixels::kBlue] <= 0.5 || green <= 0.5) fail(ERR_OUT_OF_RANGE);
    return {red_over_green * green / m.site[pixels::kRed], blue_over_green * green / m.site[pixels::kBlue]};
}

BOOL white_balance(model::Camera& c, double red_over_green, double blue_over_green, LONG x, LONG y, LONG w, LONG h) {
    if (!c.colour()) fail(ERR_NOT_SUPPORTED);
    const pixels::Rect region = region_of(c, c.format(), x, y, w, h);
    for (int step = 0; step < kMaxSteps; ++step) {
        const Correction k = correction(meter(c, region), red_over_green, blue_over_green);
        if (std::fabs(k.red - 1) < 0.01 && std::fabs(k.blue - 1) < 0.01) break;
        c.set_property_value(model::kGainRed,
                             clamp_to_range(c, model::kGainRed, c.property(model::kGainRed).value * k.red, 1e9));
        c.set_property_value(model::kGainBlue,
                             clamp_to_range(c, model::kGainBlue, c.property(model::kGainBlue).value * k.blue, 1e9));
    }
    return TRUE;
}

BOOL digital_white_balance(model::Camera& c, double red_over_green, double blue_over_green, LONG x, LONG y, LONG w,
                           LONG h) {
    if (!c.colour()) fail(ERR_NOT_SUPPORTED);
    const Correction k = correction(meter(c, region_of(c, c.format(), x, y, w, h)), red_over_green, blue_over_green);
    c.set_property_value(model::kDigitalGainRed, clamp_to_range(c, model::kDigitalGainRed, k.red, 1e9));
    c.set_property_value(model::kDigitalGainGreen, 1);
    c.set_property_value(model::kDigitalGainBlue, clamp_to_range(c, model::kDigitalGainBlue, k.blue, 1e9));
    return TRUE;
}

BOOL auto_exposure(model::Camera& c, UCHAR target, LONG x, LONG y, LONG w, LONG h, float frequency) {
    if (!std::isfinite(frequency) || frequency < 0) fail(ERR_OUT_OF_RANGE);
    const pixels::Rect region = region_of(c, c.format(), x, y, w, h);
    const double cap = model::property_or(c, model::kAutoExposureMaximum, 1e9);
    converge(c, model::kExposure, cap, target, region, frequency > 0 ? 1000.0f / (2 * frequency) : 0);
    return TRUE;
}

}  // namespace

extern "C" {

BOOL TolvexOneShotAutoExposure(TOLVEX_HANDLE camera, UCHAR target, LONG startX, LONG startY, LONG width, LONG height) {
    return with_camera(camera, FALSE,
                       [&](model::Camera& c) { return auto_exposure(c, target, startX, startY, width, height, 0); });
}

BOOL TolvexOneShotAutoExposureEx(TOLVEX_HANDLE camera, UCHAR target, LONG startX, LONG startY, LONG width, LONG height,
                                 float lightingFrequency) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        return auto_exposure(c, target, startX, startY, width, height, lightingFrequency);
    });
}

BOOL TolvexOneShotAutoWhiteBalance(TOLVEX_HANDLE camera, LONG startX, LONG startY, LONG width, LONG height) {
    return with_camera(camera, FALSE,
                       [&](model::Camera& c) { return white_balance(c, 1, 1, startX, startY, width, height); });
}

BOOL TolvexOneShotAutoWhiteBalanceEx(TOLVEX_HANDLE camera, float redOverGreen, float blueOverGreen, LONG startX,
                                     LONG startY, LONG width, LONG height) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        return white_balance(c, ratio(redOverGreen), ratio(blueOverGreen), startX, startY, width, height);
    });
}

BOOL TolvexDigitalWhiteBalance(TOLVEX_HANDLE camera, LONG startX, LONG startY, LONG width, LONG height) {
    return with_camera(camera, FALSE,
                       [&](model::Camera& c) { return digital_white_balance(c, 1, 1, startX, startY, width, height); });
}

BOOL TolvexDigitalWhiteBalanceEx(TOLVEX_HANDLE camera, float redOverGreen, float blueOverGreen, LONG startX,
                                 LONG startY, LONG width, LONG height) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        return digital_white_balance(c, ratio(redOverGreen), ratio(blueOverGreen), startX, startY, width, height);
    });
}

BOOL TolvexAdjustWhiteBalanceFromSnapshot(TOLVEX_HANDLE camera, const TOLVEX_SNAPSHOT* settings, void* data,
                                          float redOverGreen, float blueOverGreen, LONG startX, LONG startY, LONG width,
                                          LONG height) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        if (!c.colour()) fail(ERR_NOT_SUPPORTED);
        const model::SnapshotSettings s = settings_from(*needs(settings));
        const pixels::RawFrame frame =
            model::camera_frame(c, needs(data), s.format.width, s.format.height, s.format.pixel_format,
                                 shifted_filter(c.description().filter, s.format.x_offset, s.format.y_offset));
        const Correction k = correction(measure(c, frame, region_of(c, s.format, startX, startY, width, height)),
                                        ratio(redOverGreen), ratio(blueOverGreen));
        c.set_property_value(model::kGainRed, clamp_to_range(c, model::kGainRed, s.gain_red * k.red, 1e9));
        c.set_property_value(model::kGainBlue, clamp_to_range(c, model::kGainBlue, s.gain_blue * k.blue, 1e9));
        return TRUE;
    });
}

BOOL TolvexOneShotAutoIris(TOLVEX_HANDLE camera, UCHAR target, LONG startX, LONG startY, LONG width, LONG height) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        const pixels::Rect region = region_of(c, c.format(), startX, startY, width, height);
        converge(c, model::kIris, model::property_or(c, model::kAutoIrisMaximum, 100), target, region);
        return TRUE;
    });
}

BOOL TolvexAutoRoiGet(TOLVEX_HANDLE camera, LONG* startX, LONG* startY, LONG* width, LONG* height) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        const model::FrameFormat format = c.format();
        const pixels::Rect r =
            c.part<model::CameraPipeline>().auto_roi().value_or(pixels::Rect{0, 0, format.width, format.height});
        *needs(startX) = r.x;
        *needs(startY) = r.y;
        *needs(width) = r.width;
        *needs(height) = r.height;
        return TRUE;
    });
}

// The region lies inside a frame of the current format.
BOOL TolvexAutoRoiSet(TOLVEX_HANDLE camera, LONG startX, LONG startY, LONG width, LONG height) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        if (width <= 0 || height <= 0) fail(ERR_INVALID_ARGUMENT);
        const model::FrameFormat format = c.format();
        if (startX < 0 || startY < 0 || width > format.width - startX || height > format.height - startY)
            fail(ERR_RECT_OUTSIDE_FRAME);
        c.part<model::CameraPipeline>().set_auto_roi({startX, startY, width, height});
        return TRUE;
    });
}

}  // extern "C"
