// Painting a converted frame into a window: the preview window and AVI
// playback both show their frames through here.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace tolvexsim {

// A top-down frame of blue-green-red pixels, 3 or 4 bytes each (the fourth
// byte is ignored), rows `stride` bytes apart.
struct BgrFrame {
    const uint8_t* pixels;
    int width;
    int height;
    int bytes_per_pixel;
    ptrdiff_t stride;
};

// The largest rectangle of the frame's shape that fits in `area`, centred.
RECT fitted_rect(const RECT& area, int width, int height) noexcept;

// Paints the frame scaled to fit into `area` of the device context, keeping
// its shape; the bands beside it are painted black. False for a frame that is
// empty, not 24 or 32 bits, or cannot be painted.
bool paint_frame(HDC dc, const RECT& area, const BgrFrame& frame) noexcept;

// The same into a window's whole client area, outside its WM_PAINT.
bool paint_frame(HWND window, const BgrFrame& frame) noexcept;

}  // namespace tolvexsim
