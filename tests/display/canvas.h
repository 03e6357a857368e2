#pragma once
// A top-down 32-bit bitmap selected into a memory device context: what the
// painting tests paint into, and what a window's client area is captured in.

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace test {

class Canvas {
public:
    // Filled with a colour the painting must cover everywhere (magenta).
    Canvas(int width, int height) : width_(width), height_(height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
        old_ = SelectObject(dc_, bitmap_);
        for (int i = 0; i < width * height; ++i) bits_[i] = 0x00FF00FF;
    }
    ~Canvas() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC dc() const { return dc_; }
    // 0x00RRGGBB
    uint32_t at(int x, int y) const { return pixels()[y * width_ + x] & 0xFFFFFF; }
    // Every pixel, row by row, once the painting has reached them.
    const uint32_t* pixels() const {
        GdiFlush();
        return bits_;
    }
    size_t pixel_count() const { return size_t(width_) * height_; }

private:
    int width_, height_;
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
    uint32_t* bits_ = nullptr;
};

}  // namespace test
