// Preview window and dialogs: thin over the camera's display and dialogs.

#include "sdk/tolvexapi.h"
#include "simulator/exports/camera_frame.h"
#include "simulator/win/camera_dialogs.h"
#include "simulator/win/camera_display.h"

using namespace tolvexsim;

namespace {

// The camera's display thread when it has one; nothing to adjust otherwise.
DisplayThread& existing_display(model::Camera& camera) {
    // Adjusting and destroying look the thread up here and not through thread(), as creating does,
    // so without a display thread they end in ERR_NO_WINDOW.
    DisplayThread* thread = display_of(camera).existing_thread();
    if (!thread) fail(ERR_NO_WINDOW);
    return *thread;
}

}  // namespace

extern "C" {

BOOL TolvexCreateDisplayWindow(TOLVEX_HANDLE camera, const char* title, LONG style, LONG x, LONG y, LONG width,
                               LONG height, HWND parent, INT_PTR childId) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        // Uses thread() and not existing_display(), because this call must work when the camera
        // has no display thread yet. The title, parent and child id are passed on as given; a null
        // is not refused at this level.
        display_of(c).thread().create_window(
            WindowRequest{title, static_cast<DWORD>(style), x, y, width, height, parent, childId});
        return TRUE;
    });
}

BOOL TolvexAdjustDisplayWindow(TOLVEX_HANDLE camera, const char* title, LONG x, LONG y, LONG width, LONG height) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        existing_display(c).adjust_window(title, x, y, width, height);
        return TRUE;
    });
}

BOOL TolvexDestroyDisplayWindow(TOLVEX_HANDLE camera) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        existing_display(c).destroy_window();
        return TRUE;
    });
}

BOOL TolvexDisplayPropertyPage(TOLVEX_HANDLE camera, HWND parent) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        show_property_dialog(c, parent);
        return TRUE;
    });
}

BOOL TolvexDisplayVideoFormatPage(TOLVEX_HANDLE camera, HWND parent) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        show_video_format_dialog(c, parent);
        return TRUE;
    });
}

BOOL TolvexQueryDisplayFrameRate(TOLVEX_HANDLE camera, float* frameRate) {
    // Asks the camera's display directly and not its thread, so this function does not itself
    // raise ERR_NO_WINDOW when there is no display thread.
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        *needs(frameRate) = display_of(c).frame_rate();
        return TRUE;
    });
}

}  // extern "C"
