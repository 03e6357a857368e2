/*
 * Computes a test scene procedurally, with no stored image. The layout functions turn fractions of
 * the sensor size into rectangles, and static_reflectance picks a sample's value from the
 * horizontal band it falls in. What moves is kept apart as a list of overlays that depends only on
 * the layout and the frame number, and frame_reflectance looks through that list before it falls
 * back to the static scene.
 */
#include "simulator/pixels/scene.h"

#include <algorithm>

namespace tolvexsim::pixels {

namespace {

constexpr uint16_t q16(double v) { return static_cast<uint16_t>(v * 65535.0 + 0.5); }

// Clears the lowest bit, so 125 becomes 124.
constexpr int32_t even(int64_t v) { return static_cast<int32_t>(v & ~int64_t{1}); }

// Fractions of the sensor, rounded down to whole Bayer tiles.
int32_t at(int32_t size, int numerator, int denominator) { return even(int64_t{size} * numerator / denominator); }

constexpr uint16_t kWhite = q16(0.9);
constexpr uint16_t kDark = q16(0.05);

constexpr Rgb16 kBars[kColourBars] = {
    {kWhite, kWhite, kWhite}, {kWhite, kWhite, kDark}, {kDark, kWhite, kWhite}, {kDark, kWhite, kDark},
    {kWhite, kDark, kWhite},  {kWhite, kDark, kDark},  {kDark, kDark, kWhite},  {q16(0.03), q16(0.03), q16(0.03)},
};

constexpr Rgb16 grey(uint16_t v) { return {v, v, v}; }

// Seven segments of a digit in a cell of w x h:  a top, b top right,
// c bottom right, d bottom, e bottom left, f top left, g middle.
constexpr uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// The lower verticals take h - half rather than half, so the two halves add up to h even when half
// was rounded down.
Rect segment(int s, int32_t x, int32_t y, int32_t w, int32_t h, int32_t t) {
    const int32_t half = even(h / 2);
    switch (s) {
        case 0:
            return {x, y, w, t};
        case 1:
            return {x + w - t, y, t, half};
        case 2:
            return {x + w - t, y + half, t, h - half};
        case 3:
            return {x, y + h - t, w, t};
        case 4:
            return {x, y + half, t, h - half};
        case 5:
            return {x, y, t, half};
        default:
            return {x, y + half - t / 2, w, t};
    }
}

}  // namespace

Rgb16 colour_bar_reflectance(int index) { return kBars[std::clamp(index, 0, kColourBars - 1)]; }

// Both edges come from the same formula, so neighbouring bars meet without a gap although widths
// differ: at a width of 1000, bar 0 spans 0 to 124 and bar 1 spans 124 to 250.
Rect colour_bar_rect(const SceneLayout& s, int index) {
    const int32_t x0 = at(s.width, index, kColourBars), x1 = at(s.width, index + 1, kColourBars);
    return {x0, 0, x1 - x0, at(s.height, 1, 4)};
}

Rect gradient_rect(const SceneLayout& s) {
    const int32_t y0 = at(s.height, 1, 4);
    return {0, y0, s.width, at(s.height, 3, 8) - y0};
}

Rect resolution_target_rect(const SceneLayout& s) {
    const int32_t y0 = at(s.height, 3, 8);
    return {0, y0, at(s.width, 1, 2), at(s.height, 13, 16) - y0};
}

Rect grey_patch_rect(const SceneLayout& s) {
    const int32_t x0 = at(s.width, 5, 8), y0 = at(s.height, 7, 16);
    return {x0, y0, at(s.width, 7, 8) - x0, at(s.height, 3, 4) - y0};
}

Rect counter_rect(const SceneLayout& s) {
    const int32_t y0 = at(s.height, 13, 16);
    const int32_t band = s.height - y0;
    // For 1920 x 1080 the band starts at 876 and is 204 high, which gives a box of 608 x 152 at
    // (26, 902). The cap of a third of the width leaves room for the square on narrow sensors.
    const int32_t h = even(band * 3 / 4), w = even(h * 4);
    return {even(band / 8) + 2, y0 + even((band - h) / 2), std::min(w, s.width / 3), h};
}

Rect moving_square_rect(const SceneLayout& s, uint64_t frame_number) {
    const Rect counter = counter_rect(s);
    const int32_t y0 = at(s.height, 13, 16);
    const int32_t size = std::max<int32_t>(2, even((s.height - y0) / 2));
    const int32_t start = counter.x + counter.width + size;
    // At 1920 x 1080 start is 736, size 102 and travel 1082: frame 270 puts the square at 1816,
    // and frame 271 wraps it to 738. The minimum of 2 keeps the modulo from dividing by zero.
    const int32_t travel = std::max<int32_t>(2, even(s.width - start - size));
    // Four samples a frame, so the square crosses the band in a few seconds.
    const int32_t x = start + static_cast<int32_t>((frame_number * 4) % static_cast<uint64_t>(travel));
    return {even(x), y0 + even((s.height - y0 - size) / 2), size, size};
}

Rgb16 static_reflectance(const SceneLayout& s, int32_t x, int32_t y) {
    const int32_t bars_end = at(s.height, 1, 4);
    if (y < bars_end) return kBars[std::clamp(int(int64_t{x} * kColourBars / s.width), 0, kColourBars - 1)];
    // The 64-bit product is needed because x * 65535 overflows 32 bits once x passes 32768. The
    // divisor makes the last column exactly 65535.
    if (y < at(s.height, 3, 8)) return grey(static_cast<uint16_t>(int64_t{x} * 65535 / std::max(1, s.width - 1)));
    if (y >= at(s.height, 13, 16)) {
        if (counter_rect(s).contains(x, y)) return grey(0);
        return grey(q16(0.1));
    }
    const Rect target = resolution_target_rect(s);
    if (target.contains(x, y)) {
        // Two rows of five groups; each group a stripe pattern of one period.
        static constexpr int kPeriods[5] = {32, 16, 8, 4, 2};
        // At a width of 1920 the target is 960 wide, so x = 200 falls in group 1, period 16; 200 %
        // 16 = 8 is not below 8, so the sample is dark. contains() has already ruled out a zero
        // width.
        const int32_t group = std::clamp(int((x - target.x) * int64_t{5} / target.width), 0, 4);
        const bool vertical = y < target.y + target.height / 2;
        const int32_t along = vertical ? x : y;
        const int period = kPeriods[group];
        return grey((along % period) < period / 2 ? kWhite : kDark);
    }
    if (grey_patch_rect(s).contains(x, y)) return grey(kGreyPatchReflectance);
    return grey(q16(0.2));
}

// Writes at most 43 entries, the square and six digits of seven segments, which must stay within
// kMaxOverlays.
int frame_overlays(const SceneLayout& s, uint64_t frame_number, Overlay (&overlays)[kMaxOverlays]) {
    int n = 0;
    overlays[n++] = {moving_square_rect(s, frame_number), grey(kWhite)};
    const Rect box = counter_rect(s);
    constexpr int kDigits = 6;
    const int32_t cell = box.width / kDigits;
    const int32_t w = even(cell * 2 / 3), h = even(box.height * 4 / 5);
    const int32_t t = std::max<int32_t>(2, even(h / 8));
    // Strokes this thick would fill the digit, so a small sensor gets the square alone.
    if (w < 2 * t || h < 3 * t) return n;
    uint64_t value = frame_number % 1000000;
    // Digits are taken from the right and leading zeros are drawn: frame 42 shows 000042.
    for (int d = kDigits - 1; d >= 0; --d, value /= 10) {
        const int32_t x = box.x + d * cell + even((cell - w) / 2), y = box.y + even((box.height - h) / 2);
        const uint8_t lit = kSegments[value % 10];
        for (int seg = 0; seg < 7; ++seg)
            if (lit & (1 << seg)) overlays[n++] = {segment(seg, x, y, w, h, t), grey(kWhite)};
    }
    return n;
}

Rgb16 frame_reflectance(const SceneLayout& s, uint64_t frame_number, int32_t x, int32_t y) {
    Overlay overlays[kMaxOverlays];
    const int n = frame_overlays(s, frame_number, overlays);
    // Searched backwards so that the overlay painted last wins where two overlap.
    for (int i = n - 1; i >= 0; --i)
        if (overlays[i].rect.contains(x, y)) return overlays[i].reflectance;
    return static_reflectance(s, x, y);
}

}  // namespace tolvexsim::pixels
