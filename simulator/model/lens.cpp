/*
 * Turns a camera's lens properties into blur and light for the renderer, and drives its focus
 * motor. start_auto_focus checks the window and hands FocusRun two callbacks; the run's thread
 * then calls probe, which moves the focus, waits for a frame period, renders and measures
 * contrast. Because the focus is an ordinary property, each move shows up in lens_optics and so in
 * the rendered blur.
 */
#include "simulator/model/lens.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <thread>

#include "simulator/failure.h"
#include "simulator/model/camera.h"

namespace tolvexsim::model {

// Distances below 1 mm count as 1 mm, so a scene at 0 gives 500000 steps instead of a division by
// zero.
double best_focus_steps(double scene_mm) { return kFocusConstant / std::max(scene_mm, 1.0); }

pixels::Optics optics_for(const LensSettings& lens) {
    const double area = std::clamp(lens.iris_percent / 100, 0.0, 1.0);
    const double depth_factor = 1 + std::max(lens.zoom_steps, 0.0) / 25;
    const double defocus = std::abs(lens.focus_steps - best_focus_steps(lens.scene_mm));
    pixels::Optics optics;
    // With FOCUS 600, a scene at 1000 mm (best 500), iris 25 and zoom 25, the radius is 100 * 0.1
    // * 0.5 * 2 = 10 pixels, and the light factor is 0.25.
    optics.blur_radius = std::min(kLargestBlur, defocus * kBlurPerStep * std::sqrt(area) * depth_factor);
    optics.light_factor = area;
    return optics;
}

LensSettings lens_settings(Camera& camera) {
    return {camera.property(kFocus).value, camera.property(kAbsFocus).value, camera.property(kZoom).value,
            camera.property(kIris).value};
}

pixels::Optics lens_optics(Camera& camera) { return optics_for(lens_settings(camera)); }

// ---- auto focus -------------------------------------------------------------

namespace {

// A body's failure as its code, for the run's thread, where nothing may be
// thrown and no last error is set.
template <class Body>
ErrorCode guarded_code(Body&& body) noexcept {
    try {
        body();
        return ERR_NONE;
    } catch (const Failure& f) {
        return static_cast<ErrorCode>(f.code);
    } catch (const std::bad_alloc&) {
        return ERR_OUT_OF_MEMORY;
    } catch (...) {
        return ERR_INTERNAL;
    }
}

bool lies_inside(const ContrastWindow& w, const FrameFormat& format) {
    // Widened before adding, since x + width could overflow 32 bits for a window taken from a
    // caller.
    return w.x >= 0 && w.y >= 0 && int64_t{w.x} + w.width <= format.width && int64_t{w.y} + w.height <= format.height;
}

}  // namespace

void LensControl::start_auto_focus(const ContrastWindow& w) {
    const FrameFormat format = camera_.format();
    if (w.width < 3 || w.height < 3) fail(ERR_INVALID_ARGUMENT);
    if (!lies_inside(w, format)) fail(ERR_RECT_OUTSIDE_FRAME);
    const PropertyInfo focus = camera_.property_range(kFocus);
    const FocusTravel travel{focus.minimum, focus.maximum, kSearchTolerance};
    // w is captured by value because the run outlives this call and the reference with it.
    const ErrorCode started = run_.start(
        travel, [this, w](double position, double& contrast) { return probe(w, position, contrast); },
        [this](double position) {
            return guarded_code([&] { camera_.set_property_value(kFocus, static_cast<float>(std::lround(position))); });
        });
    if (started) fail(started);
}

ErrorCode LensControl::probe(const ContrastWindow& w, double position, double& contrast) {
    return guarded_code([&] {
        // The search produces fractional positions while kFocus takes whole steps, so 618.03 is
        // set as 618.
        camera_.set_property_value(kFocus, static_cast<float>(std::lround(position)));
        // One probe a frame: the lens settles while the next frame exposes.
        const auto due = last_probe_ + camera_.frame_period();
        std::this_thread::sleep_until(due);
        // Taken before rendering, so the time spent on rendering and measuring counts towards the
        // next frame period.
        last_probe_ = std::chrono::steady_clock::now();

        const FrameFormat format = camera_.format();
        if (!lies_inside(w, format)) fail(ERR_RECT_OUTSIDE_FRAME);  // the format changed under the run
        frame_.resize(frame_bytes_of(format));
        // Only the window's rows are rendered, but the buffer spans the whole frame because
        // brenner_contrast indexes it from the frame's start. The format is read afresh for each
        // probe, so the buffer size, readout and sample type agree with one another.
        camera_.render(readout_of(format), camera_.video_exposure(), lens_optics(camera_), camera_.next_frame_number(),
                       frame_.data(), w.y, w.y + w.height);
        contrast = format.pixel_format == pixels::PF_16
                       ? brenner_contrast(reinterpret_cast<const uint16_t*>(frame_.data()), format.width, w)
                       : brenner_contrast(frame_.data(), format.width, w);
    });
}

void LensControl::initialise(bool force) {
    // Comes before the early return, so even an unforced repeat call ends a run in progress. It
    // also keeps the search from moving the focus while the defaults are being set.
    run_.stop();
    std::lock_guard lock(mutex_);
    if (initialised_ && !force) return;
    for (int32_t id : {kFocus, kZoom, kIris}) camera_.set_property_value(id, camera_.property_range(id).default_value);
    // Set last, so if a property change throws, the next call tries again.
    initialised_ = true;
}

}  // namespace tolvexsim::model
