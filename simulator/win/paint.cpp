// StretchDIBits takes top-down frames through a negative height; it needs
// rows that start on 4-byte boundaries, so 24-bit frames with other strides
// are first copied into rows that do.
#include "simulator/win/paint.h"

#include <cstring>
#include <new>
#include <vector>

namespace tolvexsim {

// The full width is tried first, and the full height only if that comes out too tall. A 1920 x
// 1080 frame in an 800 x 600 area gets 800 x 450 with 75 rows above it; in 800 x 300 the height
// would be 450, so it becomes 533 x 300 with 133 columns on the left.
RECT fitted_rect(const RECT& area, int width, int height) noexcept {
    const LONG area_width = area.right - area.left;
    const LONG area_height = area.bottom - area.top;
    // Keeps the divisions below from dividing by zero; the empty rectangle sits at the area's top
    // left corner.
    if (width <= 0 || height <= 0 || area_width <= 0 || area_height <= 0)
        return RECT{area.left, area.top, area.left, area.top};
    // Whichever side limits: compare area_width / width with area_height / height.
    LONG fit_width = area_width;
    // The product is formed in 64 bits, since a large area times a large frame side can exceed a
    // LONG.
    LONG fit_height = static_cast<LONG>(int64_t{area_width} * height / width);
    if (fit_height > area_height) {
        fit_height = area_height;
        fit_width = static_cast<LONG>(int64_t{area_height} * width / height);
    }
    const LONG left = area.left + (area_width - fit_width) / 2;
    const LONG top = area.top + (area_height - fit_height) / 2;
    return RECT{left, top, left + fit_width, top + fit_height};
}

namespace {

// The black bands around `inner` within `outer`.
void fill_bands(HDC dc, const RECT& outer, const RECT& inner) {
    const HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    // The top and bottom bands take the full width, the side bands only the rows between them, so
    // no pixel is filled twice and the frame's own rectangle is left alone.
    const RECT bands[] = {
        {outer.left, outer.top, outer.right, inner.top},
        {outer.left, inner.bottom, outer.right, outer.bottom},
        {outer.left, inner.top, inner.left, inner.bottom},
        {inner.right, inner.top, outer.right, inner.bottom},
    };
    for (const RECT& band : bands)
        if (band.right > band.left && band.bottom > band.top) FillRect(dc, &band, black);
}

}  // namespace

bool paint_frame(HDC dc, const RECT& area, const BgrFrame& frame) noexcept {
    if (!dc || !frame.pixels || frame.width <= 0 || frame.height <= 0) return false;
    if (frame.bytes_per_pixel != 3 && frame.bytes_per_pixel != 4) return false;
    const size_t row_bytes = size_t(frame.width) * frame.bytes_per_pixel;
    // The sign is tested before the cast, because a negative stride would turn into a huge size_t
    // and pass the comparison.
    if (frame.stride < 0 || size_t(frame.stride) < row_bytes) return false;

    // Rounds up to a multiple of 4: five 24-bit pixels take 15 bytes and get a row of 16. Rows of
    // 32-bit pixels are multiples already.
    const size_t aligned_row = (row_bytes + 3) & ~size_t{3};
    const uint8_t* pixels = frame.pixels;
    std::vector<uint8_t> aligned;
    // The bitmap header has no field for a stride, so GDI derives it from width and bit count; a
    // 32-bit frame with extra bytes between its rows is therefore copied as well.
    if (size_t(frame.stride) != aligned_row) {
        // An exception leaving this noexcept function would end the process, so running out of
        // memory is answered with false.
        try {
            aligned.resize(aligned_row * size_t(frame.height));
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (int y = 0; y < frame.height; ++y)
            std::memcpy(&aligned[aligned_row * y], frame.pixels + frame.stride * y, row_bytes);
        pixels = aligned.data();
    }

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = frame.width;
    info.bmiHeader.biHeight = -frame.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = WORD(frame.bytes_per_pixel * 8);
    info.bmiHeader.biCompression = BI_RGB;

    const RECT target = fitted_rect(area, frame.width, frame.height);
    fill_bands(dc, area, target);
    // Drops surplus rows and columns when shrinking; the default mode would combine them with the
    // kept ones by AND and darken the picture.
    SetStretchBltMode(dc, COLORONCOLOR);
    const int lines = StretchDIBits(dc, target.left, target.top, target.right - target.left, target.bottom - target.top,
                                    0, 0, frame.width, frame.height, pixels, &info, DIB_RGB_COLORS, SRCCOPY);
    return lines > 0;
}

bool paint_frame(HWND window, const BgrFrame& frame) noexcept {
    RECT client;
    if (!GetClientRect(window, &client)) return false;
    const HDC dc = GetDC(window);
    if (!dc) return false;
    // The result is held so that the device context is released whether or not painting succeeded.
    const bool painted = paint_frame(dc, client, frame);
    ReleaseDC(window, dc);
    return painted;
}

}  // namespace tolvexsim
