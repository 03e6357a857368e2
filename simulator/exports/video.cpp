// Video capture and streaming.

#include "sdk/tolvexapi.h"
#include "simulator/exports/camera_frame.h"
#include "simulator/win/camera_display.h"

using namespace tolvexsim;

extern "C" {

// Passes the client's video and streaming calls to the camera, which does the pacing and the
// buffer checks.
BOOL TolvexTakeVideo(TOLVEX_HANDLE camera, LONG numFrames, void* buffer) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        c.take_video(numFrames, buffer);
        return TRUE;
    });
}

// *length: the buffer's capacity when positive on entry; the frame's bytes on return.
BOOL TolvexTakeVideoEx(TOLVEX_HANDLE camera, UCHAR* data, LONG* length, LONG timeout) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        // The cast below lets the camera read and write the client's LONG as an int32_t, so the
        // sizes must agree.
        static_assert(sizeof(LONG) == sizeof(int32_t));
        c.take_video_ex(data, reinterpret_cast<int32_t*>(needs(length)), timeout);
        return TRUE;
    });
}

BOOL TolvexStreamVideoControl(TOLVEX_HANDLE camera, LONG controlType, HWND window) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        // Goes first because it throws for a refused mode; the display then follows only modes
        // that took effect.
        c.control_stream(controlType, reinterpret_cast<uintptr_t>(window));
        display_of(c).follow_stream_mode(controlType, window);
        return TRUE;
    });
}

}  // extern "C"
