#pragma once
// What the display tests share: a plain window of the test's own, a capture
// of a window's client area, waiting for something another thread does, and
// a user of the SDK's dialogs.

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/display/canvas.h"

namespace test {

// With no window manager on the virtual display, Wine waits two seconds for
// one each time a managed window is hidden; this program's windows are left
// unmanaged instead. Wine reads the setting when the first window is made.
inline bool leave_windows_unmanaged() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    const wchar_t* name = path + length;
    while (name > path && name[-1] != L'\\' && name[-1] != L'/') --name;
    const std::wstring key = std::wstring(L"Software\\Wine\\AppDefaults\\") + name + L"\\X11 Driver";
    return RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"Managed", REG_SZ, L"N", 4) == ERROR_SUCCESS;
}
inline const bool windows_unmanaged = leave_windows_unmanaged();

// A plain window of the calling thread, destroyed with the object: the
// client's own window that a display paints into or a preview window is a
// child of.
class TestWindow {
public:
    TestWindow(DWORD style, int x, int y, int width, int height) {
        WNDCLASSW description{};
        description.lpfnWndProc = DefWindowProcW;
        description.hInstance = GetModuleHandleW(nullptr);
        description.lpszClassName = L"DisplayTestWindow";
        RegisterClassW(&description);
        window_ = CreateWindowExW(0, L"DisplayTestWindow", L"test", style, x, y, width, height, nullptr, nullptr,
                                  description.hInstance, nullptr);
    }
    ~TestWindow() {
        if (window_) DestroyWindow(window_);
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;
    HWND get() const { return window_; }

private:
    HWND window_ = nullptr;
};

// Answers what waits for this thread's windows.
inline void pump_messages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

// Polls until the condition holds or `seconds` pass; true when it held.
inline bool eventually(const std::function<bool()>& condition, double seconds = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// How the simulated SDK's dialogs close by themselves, set for the life of
// the object.
inline constexpr const char* kDialogAutoCloseVariable = "TOLVEX_SIM_DIALOG_AUTOCLOSE";
class AutoCloseSetting {
public:
    explicit AutoCloseSetting(const char* value) { SetEnvironmentVariableA(kDialogAutoCloseVariable, value); }
    ~AutoCloseSetting() { SetEnvironmentVariableA(kDialogAutoCloseVariable, nullptr); }
    AutoCloseSetting(const AutoCloseSetting&) = delete;
    AutoCloseSetting& operator=(const AutoCloseSetting&) = delete;
};

// A user of a dialog on a thread of its own: `user` runs with the dialog of
// that title once it shows (after its initialisation, which fills the boxes).
inline std::thread dialog_user(const wchar_t* title, std::function<void(HWND)> user) {
    return std::thread([title, user = std::move(user)] {
        HWND dialog = nullptr;
        if (eventually([&] { return (dialog = FindWindowW(L"#32770", title)) != nullptr && IsWindowVisible(dialog); }))
            user(dialog);
    });
}

// The client area of a window as 0x00RRGGBB pixels, copied from its device
// context: what the display shows.
struct Capture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x] & 0xFFFFFF; }
    // The share of pixels within `tolerance` of the colour in each channel.
    double share_of(uint32_t colour, int tolerance = 24) const {
        size_t matching = 0;
        for (uint32_t p : pixels) {
            bool close = true;
            for (int shift = 0; shift < 24; shift += 8) {
                const int a = int(p >> shift & 0xFF), b = int(colour >> shift & 0xFF);
                if (a - b > tolerance || b - a > tolerance) close = false;
            }
            matching += close;
        }
        return pixels.empty() ? 0 : double(matching) / double(pixels.size());
    }
};

inline Capture capture_client(HWND window) {
    Capture capture;
    RECT client;
    if (!GetClientRect(window, &client) || client.right <= 0 || client.bottom <= 0) return capture;
    capture.width = client.right;
    capture.height = client.bottom;
    const Canvas canvas(capture.width, capture.height);
    const HDC window_dc = GetDC(window);
    BitBlt(canvas.dc(), 0, 0, capture.width, capture.height, window_dc, 0, 0, SRCCOPY);
    ReleaseDC(window, window_dc);
    const uint32_t* pixels = canvas.pixels();
    capture.pixels.assign(pixels, pixels + canvas.pixel_count());
    return capture;
}

}  // namespace test
