// A camera's display: a thread of its own with a message loop, the preview
// window it may own, and the painting of the camera's newest frame into that
// window or into a window of the client's.
//
//   stream thread      frame_ready(): posts one note, never waits; a note
//                      still pending stands for every frame since
//   display thread     takes the newest frame from the source, converts and
//                      paints it; owns the preview window and answers it
//   callers            requests run on the display thread while the caller
//                      waits, dispatching the messages sent to its own windows
//                      (a preview window whose parent is one of them)
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "simulator/win/paint.h"

namespace tolvexsim {

// A preview window as the SDK is asked for it; a null title takes the default.
struct WindowRequest {
    const char* title;
    DWORD style;
    int x, y, width, height;
    HWND parent;
    INT_PTR child_id;  // the identifier of a child window (WS_CHILD)
};

class DisplayThread {
public:
    // Gives the newest frame: fills `storage` and describes it in `frame`, or
    // answers false when there is none. Runs on the display thread.
    using FrameSource = std::function<bool(std::vector<uint8_t>& storage, BgrFrame& frame)>;

    // Starts the thread; throws Failure when it cannot.
    DisplayThread(FrameSource source, std::string default_title);
    ~DisplayThread();
    DisplayThread(const DisplayThread&) = delete;
    DisplayThread& operator=(const DisplayThread&) = delete;

    // Replaces a preview window that exists already.
    void create_window(const WindowRequest& request);
    // A null title keeps the title.
    void adjust_window(const char* title, int x, int y, int width, int height);
    void destroy_window();
    HWND window() const noexcept { return preview_.load(std::memory_order_acquire); }

    // Paints the frames from now on into `target`, or into the preview window
    // when it is null (opening one with the default title when there is none).
    void start(HWND target);
    void stop();
    bool displaying() const noexcept { return displaying_.load(std::memory_order_acquire); }

    // Any thread: a newer frame waits at the source.
    void frame_ready() noexcept;

    // Frames painted per second over the last two seconds; 0 once painting
    // has stopped.
    float frame_rate() const;

private:
    struct Request;
    static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    void run(HANDLE ready);
    void call(const std::function<void()>& work);
    void open_preview(const WindowRequest& request);
    void close_preview();
    void paint_client(HWND window, HDC dc);
    void show_newest_frame();
    void count_repaint();

    FrameSource source_;
    const std::string default_title_;
    DWORD thread_id_ = 0;
    HANDLE thread_ = nullptr;
    HWND messages_ = nullptr;  // message-only window: frame notes and requests

    // Written on the display thread only.
    std::atomic<HWND> preview_{nullptr};
    std::atomic<bool> displaying_{false};
    HWND target_ = nullptr;  // a client's window, or null for the preview window
    std::vector<uint8_t> storage_;
    BgrFrame shown_{};
    bool has_frame_ = false;
    bool repaint_due_ = false;  // the next WM_PAINT shows a new frame

    std::atomic<bool> note_pending_{false};

    mutable std::mutex repaints_mutex_;
    std::vector<std::chrono::steady_clock::time_point> repaints_;  // a ring
    size_t next_repaint_ = 0;
};

}  // namespace tolvexsim
