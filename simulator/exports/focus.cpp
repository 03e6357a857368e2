// Auto focus and lens.

#include <chrono>

#include "sdk/tolvexapi.h"
#include "simulator/exports/camera_frame.h"
#include "simulator/model/lens.h"

using namespace tolvexsim;

namespace {

// The lens of a camera, as the body of an exported function sees it.
template <class Body>
BOOL with_lens(TOLVEX_HANDLE camera, Body&& body) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        body(c.part<model::LensControl>());
        return TRUE;
    });
}

}  // namespace

extern "C" {

// The three floats and the two pointers are reserved: any value is taken.
BOOL TolvexAutoFocusStart(TOLVEX_HANDLE camera, LONG startX, LONG startY, LONG width, LONG height,
                          float /*putZeroThere1*/, float /*putZeroThere2*/, float /*putZeroThere3*/,
                          void* /*reserved1*/, void* /*reserved2*/) {
    return with_lens(camera, [&](model::LensControl& lens) { lens.start_auto_focus({startX, startY, width, height}); });
}

// timeout in ms; negative waits as long as the run takes.
BOOL TolvexAutoFocusWait(TOLVEX_HANDLE camera, LONG timeout) {
    return with_lens(camera,
                     [&](model::LensControl& lens) { check(lens.run().wait(std::chrono::milliseconds(timeout))); });
}

BOOL TolvexAutoFocusStop(TOLVEX_HANDLE camera) {
    return with_lens(camera, [](model::LensControl& lens) { lens.run().stop(); });
}

BOOL TolvexAutoFocusQueryProgress(TOLVEX_HANDLE camera, float* percentageCompleted) {
    return with_lens(camera, [&](model::LensControl& lens) { *needs(percentageCompleted) = lens.run().progress(); });
}

BOOL TolvexInitAutoLens(TOLVEX_HANDLE camera, LONG force) {
    return with_lens(camera, [&](model::LensControl& lens) { lens.initialise(force != 0); });
}

}  // extern "C"
