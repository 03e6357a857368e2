// The synthetic scene every simulated camera looks at, in sensor samples of
// the full sensor (W x H), and the optics between it and the sensor.
//
//   0      +--------+--------+--- ... ---+--------+   colour bars, 8 of W/8:
//          | white  | yellow |           | black  |   white yellow cyan green
//   H/4    +--------+--------+--- ... ---+--------+   magenta red blue black
//          | grey gradient, reflectance 0 (left) to 1 (right)   |
//   3H/8   +--------------------------+---------------------------+
//          | resolution target:       | background 0.2            |
//          |  vertical stripes,       |    +-------------+        |
//          |  periods 32 16 8 4 2     |    | grey patch  |        |
//          |  horizontal stripes,     |    | 0.5         |        |
//          |  periods 32 16 8 4 2     |    +-------------+        |
//   13H/16 +--------------------------+---------------------------+
//          | [counter] dark band 0.1, a white square moving to the right |
//   H      +-------------------------------------------------------------+
//
// The static part is fixed; the frame counter (six 7-segment digits, the
// frame number modulo 10^6) and the moving square change with each frame.
// Reflectances are in Q16 (65535 = 1.0) per channel R, G, B.
#pragma once

#include <cstdint>

namespace tolvexsim::pixels {

struct Rgb16 {
    uint16_t r = 0, g = 0, b = 0;
};

struct Rect {
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool contains(int32_t px, int32_t py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

// The light that reaches the sensor. The scene is lit by a warm illuminant:
// its relative power in R, G, B is 0.8, 1.0, 0.6, so that a neutral grey
// reads R/G = 0.8 and B/G = 0.6 before white balance (gains of 1.25 and
// 1.667 neutralise it).
struct Optics {
    double blur_radius = 0;   // pixels of defocus blur (0: sharp), rounded to whole pixels, at most 100
    double light_factor = 1;  // fraction of the light the aperture passes
    double illuminant_r = 0.8, illuminant_g = 1.0, illuminant_b = 0.6;
};

struct SceneLayout {
    int32_t width = 0, height = 0;  // the full sensor
};

// Where the parts of the scene lie, in sensor samples (even coordinates and
// sizes, so that they cover whole Bayer tiles).
Rect colour_bar_rect(const SceneLayout& scene, int index);  // 0..7
Rect gradient_rect(const SceneLayout& scene);
Rect resolution_target_rect(const SceneLayout& scene);
Rect grey_patch_rect(const SceneLayout& scene);
Rect counter_rect(const SceneLayout& scene);
Rect moving_square_rect(const SceneLayout& scene, uint64_t frame_number);

inline constexpr uint16_t kGreyPatchReflectance = 32768;  // 0.5
inline constexpr int kColourBars = 8;
Rgb16 colour_bar_reflectance(int index);

// Reflectance of the static scene at sensor sample (x, y).
Rgb16 static_reflectance(const SceneLayout& scene, int32_t x, int32_t y);

// What changes from frame to frame: rectangles (in sensor samples) painted
// over the static scene with a reflectance of their own, at most kMaxOverlays.
struct Overlay {
    Rect rect;
    Rgb16 reflectance;
};
inline constexpr int kMaxOverlays = 64;
int frame_overlays(const SceneLayout& scene, uint64_t frame_number, Overlay (&overlays)[kMaxOverlays]);

// Reflectance of frame `frame_number` at (x, y): the static scene with the
// frame's overlays. The slow, exact form that the renderer's tables match.
Rgb16 frame_reflectance(const SceneLayout& scene, uint64_t frame_number, int32_t x, int32_t y);

}  // namespace tolvexsim::pixels
