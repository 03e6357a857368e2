// Frames painted into a 32-bit memory bitmap, read back pixel by pixel.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "simulator/win/paint.h"
#include "tests/display/canvas.h"

using test::Canvas;
using tolvexsim::BgrFrame;

namespace {

// A frame of two columns, red on the left and blue on the right, with
// `padding` spare bytes at the end of each row.
std::vector<uint8_t> two_columns(int width, int height, int bytes_per_pixel, int padding) {
    const int stride = width * bytes_per_pixel + padding;
    std::vector<uint8_t> pixels(size_t(stride) * height, 0x55);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[size_t(stride) * y + size_t(x) * bytes_per_pixel];
            const bool left = x < width / 2;
            p[0] = left ? 0 : 255;  // blue
            p[1] = 0;
            p[2] = left ? 255 : 0;  // red
        }
    return pixels;
}

}  // namespace

TEST(Paint, FittedRectKeepsTheFramesShapeCentred) {
    struct Case {
        RECT area;
        int width, height;
        RECT expected;
    } cases[] = {
        {{0, 0, 100, 100}, 200, 100, {0, 25, 100, 75}},  // wide frame: bands above and below
        {{0, 0, 100, 100}, 100, 200, {25, 0, 75, 100}},  // tall frame: bands left and right
        {{10, 20, 50, 40}, 2, 1, {10, 20, 50, 40}},      // exact fit, offset area
        {{0, 0, 640, 480}, 8, 6, {0, 0, 640, 480}},      // enlarged
        {{0, 0, 100, 100}, 0, 10, {0, 0, 0, 0}},         // empty frame
        {{0, 0, 0, 100}, 10, 10, {0, 0, 0, 0}},          // empty area
    };
    for (const Case& c : cases) {
        const RECT r = tolvexsim::fitted_rect(c.area, c.width, c.height);
        EXPECT_TRUE(EqualRect(&r, &c.expected))
            << c.width << "x" << c.height << " in " << c.area.right - c.area.left << "x" << c.area.bottom - c.area.top
            << " gave " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
}

TEST(Paint, ScalesEveryLayoutToFitWithBlackBands) {
    struct Layout {
        int bytes_per_pixel, width, padding;
    } layouts[] = {
        {3, 4, 0},  // rows already on 4-byte boundaries
        {3, 6, 0},  // 18-byte rows: copied to aligned rows
        {3, 4, 5},  // padded rows
        {4, 4, 0}, {4, 6, 8},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(testing::Message() << l.bytes_per_pixel * 8 << " bits, width " << l.width << ", padding "
                                        << l.padding);
        const int height = l.width / 2;
        const std::vector<uint8_t> pixels = two_columns(l.width, height, l.bytes_per_pixel, l.padding);
        const BgrFrame frame{pixels.data(), l.width, height, l.bytes_per_pixel,
                             ptrdiff_t(l.width * l.bytes_per_pixel + l.padding)};
        // A 2:1 frame in a 120x100 area: 120x60 at y 20.
        Canvas canvas(120, 100);
        ASSERT_TRUE(tolvexsim::paint_frame(canvas.dc(), RECT{0, 0, 120, 100}, frame));
        EXPECT_EQ(canvas.at(60, 5), 0x000000u) << "band above";
        EXPECT_EQ(canvas.at(60, 95), 0x000000u) << "band below";
        EXPECT_EQ(canvas.at(10, 25), 0xFF0000u) << "left column red";
        EXPECT_EQ(canvas.at(50, 75), 0xFF0000u);
        EXPECT_EQ(canvas.at(70, 25), 0x0000FFu) << "right column blue";
        EXPECT_EQ(canvas.at(110, 75), 0x0000FFu);
    }
}

TEST(Paint, TopRowPaintsAtTheTop) {
    // One red row over one blue row.
    const uint8_t pixels[] = {0, 0, 255, 0, 255, 0, 0, 0};
    Canvas canvas(10, 10);
    ASSERT_TRUE(tolvexsim::paint_frame(canvas.dc(), RECT{0, 0, 10, 10}, BgrFrame{pixels, 1, 2, 4, 4}));
    // 5x10 at x 2: bands left and right.
    EXPECT_EQ(canvas.at(0, 5), 0x000000u);
    EXPECT_EQ(canvas.at(8, 5), 0x000000u);
    EXPECT_EQ(canvas.at(5, 3), 0xFF0000u);
    EXPECT_EQ(canvas.at(5, 7), 0x0000FFu);
}

TEST(Paint, RefusesFramesItCannotPaint) {
    const uint8_t pixels[16] = {};
    Canvas canvas(4, 4);
    const RECT area{0, 0, 4, 4};
    const BgrFrame refused[] = {
        {nullptr, 2, 2, 3, 8},  // no pixels
        {pixels, 0, 2, 3, 8},   // no width
        {pixels, 2, 0, 3, 8},   // no height
        {pixels, 2, 2, 2, 8},   // 16 bits
        {pixels, 2, 2, 3, 5},   // rows overlap
        {pixels, 2, 2, 3, -8},  // bottom-up stride
    };
    for (const BgrFrame& f : refused) EXPECT_FALSE(tolvexsim::paint_frame(canvas.dc(), area, f));
    EXPECT_FALSE(tolvexsim::paint_frame(HDC{}, area, BgrFrame{pixels, 2, 2, 4, 8}));
    EXPECT_EQ(canvas.at(0, 0), 0xFF00FFu) << "nothing painted";
}
