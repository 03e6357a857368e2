// The camera's property dialog and video-format dialog: the camera's current
// values in a settings dialog, applied to the camera when confirmed.
#pragma once

#include <windows.h>

#include "simulator/model/camera.h"

namespace tolvexsim {

// Both throw Failure: ERR_CANCELLED when cancelled (the camera unchanged),
// ERR_INVALID_ARGUMENT for a parent that is not a window, ERR_NO_DISPLAY when
// the dialog cannot be shown, and what the camera answers to the new values.
void show_property_dialog(model::Camera& camera, HWND parent);
void show_video_format_dialog(model::Camera& camera, HWND parent);

}  // namespace tolvexsim
