// Fast frames and triggering.

#include "sdk/tolvexapi.h"
#include "simulator/exports/camera_frame.h"
#include "simulator/exports/records.h"

using namespace tolvexsim;
using Take = model::Camera::FastTake;

namespace {

BOOL take(TOLVEX_HANDLE camera, void* buffer, Take how) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        c.take_fast_frame(buffer, how);
        return TRUE;
    });
}

}  // namespace

extern "C" {

BOOL TolvexEnableFastFrames(TOLVEX_HANDLE camera, const TOLVEX_SNAPSHOT* settings) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        c.enable_fast_frames(settings_from(*needs(settings)));
        return TRUE;
    });
}

BOOL TolvexDisableFastFrames(TOLVEX_HANDLE camera) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        c.disable_fast_frames();
        return TRUE;
    });
}

// Waits for the trigger the trigger mode names (software or hardware).
BOOL TolvexTakeFastFrame(TOLVEX_HANDLE camera, void* buffer) { return take(camera, buffer, Take::WaitForTrigger); }

// Captures at once, as if triggered; a pending software trigger is used up.
BOOL TolvexForceTakeFastFrame(TOLVEX_HANDLE camera, void* buffer) { return take(camera, buffer, Take::Force); }

// Captures at once and leaves a pending software trigger for the next take.
BOOL TolvexTakeFastFrameNoTrigger(TOLVEX_HANDLE camera, void* buffer) { return take(camera, buffer, Take::NoTrigger); }

BOOL TolvexTriggerFastFrame(TOLVEX_HANDLE camera) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        c.trigger_fast_frame();
        return TRUE;
    });
}

BOOL TolvexSetTriggerMode(TOLVEX_HANDLE camera, LONG useHwTrigger) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        c.set_trigger_mode(useHwTrigger);
        return TRUE;
    });
}

// still nonzero: the snapshots' time-out, else the fast frames'; in ms.
BOOL TolvexSetTimeout(TOLVEX_HANDLE camera, BOOL still, float timeout) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        c.set_timeout(still != 0, timeout);
        return TRUE;
    });
}

}  // extern "C"
