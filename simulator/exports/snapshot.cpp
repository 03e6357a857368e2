// Snapshots.

#include "sdk/tolvexapi.h"
#include "simulator/exports/camera_frame.h"
#include "simulator/exports/records.h"

using namespace tolvexsim;

extern "C" {

// Turns the client's record into the model's settings and takes one snapshot into buffer; the
// camera checks the settings and the buffer.
BOOL TolvexTakeSnapshot(TOLVEX_HANDLE camera, const TOLVEX_SNAPSHOT* settings, void* buffer) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        c.take_snapshot(settings_from(*needs(settings)), buffer);
        return TRUE;
    });
}

}  // extern "C"
