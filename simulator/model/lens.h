// The lens in front of a camera's sensor, from its lens properties: how
// sharp the image is and how much light passes. The renderer asks for the
// optics once a frame, outside the camera's lock.
//
//   FOCUS      focus motor position, 0 to 1000 steps: position p focuses at
//              kFocusConstant / p mm (500 at 1000 mm, 1000 at 500 mm, the
//              nearest; 0 at infinity)
//   ABS_FOCUS  distance of the scene from the camera in mm (1000 at open):
//              the best focus position is kFocusConstant / ABS_FOCUS
//   ZOOM       zoom motor position, 0 to 100 steps: the focal length grows
//              from 1 to 5 times the widest, and the depth of field shrinks
//              with it (the picture itself is not magnified)
//   IRIS       aperture in percent of its area open: the light passes in
//              proportion, IRIS / 100, and the defocus blur grows with the
//              aperture's diameter, sqrt(IRIS / 100)
//
// Defocus blur radius, in pixels: |FOCUS - best| x 0.1 x sqrt(IRIS / 100) x
// (1 + ZOOM / 25), at most 32. The renderer blurs by whole pixels, so a
// focus within 5 steps of the best (at the widest zoom, fully open) is
// exactly sharp: that is the lens's depth of field.
#pragma once

#include <chrono>
#include <mutex>
#include <vector>

#include "simulator/model/focus.h"
#include "simulator/pixels/scene.h"

namespace tolvexsim::model {

class Camera;

struct LensSettings {
    double focus_steps = 500;
    double scene_mm = 1000;
    double zoom_steps = 0;
    double iris_percent = 100;
};

inline constexpr double kFocusConstant = 500'000;  // steps x mm
inline constexpr double kBlurPerStep = 0.1;        // pixels, fully open at the widest zoom
inline constexpr double kLargestBlur = 32;

// The focus position at which a scene at `scene_mm` is sharp (beyond the
// motor's travel for a scene nearer than 500 mm).
double best_focus_steps(double scene_mm);
pixels::Optics optics_for(const LensSettings& lens);

// The camera's lens settings from its properties, and their optics.
LensSettings lens_settings(Camera& camera);
pixels::Optics lens_optics(Camera& camera);

// The camera's focus motor under automatic control, kept with the camera
// (Camera::part<LensControl>()). A run measures each probe on one frame of
// the current format, rendered as the stream renders it, at most one probe
// a frame period; the rectangle is in the frame's samples.
class LensControl {
public:
    // The search's tolerance, in focus steps; with the depth of field a run
    // ends within 7 steps of the best focus.
    static constexpr double kSearchTolerance = 2;

    explicit LensControl(Camera& camera) : camera_(camera) {}

    // ERR_RECT_OUTSIDE_FRAME, ERR_INVALID_ARGUMENT for a rectangle smaller
    // than 3 x 3, ERR_BUSY_FOCUSING while a run goes on.
    void start_auto_focus(const ContrastWindow& window);
    FocusRun& run() { return run_; }
    // Stops a run and moves the lens home: focus, zoom and iris to their
    // defaults. Done once after the camera opens, or again when forced.
    void initialise(bool force);

private:
    ErrorCode probe(const ContrastWindow& window, double position, double& contrast);

    Camera& camera_;
    std::mutex mutex_;
    bool initialised_ = false;
    std::chrono::steady_clock::time_point last_probe_{};  // on the run's thread
    std::vector<uint8_t> frame_;                          // on the run's thread
    FocusRun run_;                                        // last: its thread ends before the rest goes
};

}  // namespace tolvexsim::model
