/*
 * Runs a thread that owns the preview window and paints frames into it or into a window given by
 * the caller. A hidden message-only window receives the thread's orders: work to run, a note that
 * a frame waits, and the order to quit. Public methods that change windows or the target pass
 * their work through call(), which waits for it and rethrows its exception, so that state is
 * changed on one thread. The frame note is only posted, so the stream does not wait for painting.
 * Repaint times go into a ring under a mutex, from which the frame rate is worked out.
 */
#include "simulator/win/display_thread.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "simulator/failure.h"
#include "simulator/win/this_module.h"

namespace tolvexsim {

namespace {

// The class is registered under the wide name and the preview created by the narrow one, so the
// two must spell the same.
constexpr wchar_t kClassName[] = L"TolvexSimDisplay";
constexpr char kClassNameA[] = "TolvexSimDisplay";
constexpr UINT kRunMessage = WM_APP + 1;    // lparam: the Request
constexpr UINT kFrameMessage = WM_APP + 2;  // a newer frame waits
constexpr UINT kQuitMessage = WM_APP + 3;
constexpr auto kRateSpan = std::chrono::seconds(2);
// The ring, not the two-second span, is the limit at high rates: at 60 repaints a second 64
// entries cover about one second, while at 10 the span holds about 20.
constexpr size_t kRepaintsKept = 64;

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (handle_) CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// Waits for the object, meanwhile answering what other threads send to this
// thread's windows: a window of the display thread whose parent or owner lives
// here sends it messages while it is created, moved or destroyed.
void wait_dispatching_sent(HANDLE object) {
    for (;;) {
        const DWORD woken = MsgWaitForMultipleObjectsEx(1, &object, INFINITE, QS_SENDMESSAGE, 0);
        if (woken == WAIT_OBJECT_0) return;
        if (woken == WAIT_FAILED) {
            WaitForSingleObject(object, INFINITE);
            return;
        }
        MSG message;
        // Peeking is what delivers the sent messages; with PM_NOREMOVE and only sent messages
        // asked for, posted ones stay in the queue.
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

// The window class, registered while any display thread uses it: classes of
// a DLL outlive it unless it takes them back.
class WindowClass {
public:
    explicit WindowClass(WNDPROC procedure) {
        std::lock_guard<std::mutex> lock(mutex());
        // Only the first user registers the class, and the last one to go unregisters it.
        if (users()++ > 0) return;
        WNDCLASSEXW description{};
        description.cbSize = sizeof description;
        description.style = CS_HREDRAW | CS_VREDRAW;
        description.lpfnWndProc = procedure;
        description.hInstance = this_module();
        description.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        description.lpszClassName = kClassName;
        RegisterClassExW(&description);
    }
    ~WindowClass() {
        std::lock_guard<std::mutex> lock(mutex());
        if (--users() == 0) UnregisterClassW(kClassName, this_module());
    }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static int& users() {
        static int count = 0;
        return count;
    }
};

}  // namespace

// Lives on the stack of the thread in call(), which stays there until done is signalled.
struct DisplayThread::Request {
    const std::function<void()>* work;
    std::exception_ptr error;
    HANDLE done;
};

DisplayThread::DisplayThread(FrameSource source, std::string default_title)
    : source_(std::move(source)), default_title_(std::move(default_title)), repaints_(kRepaintsKept) {
    Handle ready(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!ready.get()) fail(ERR_INTERNAL);
    struct Start {
        DisplayThread* self;
        HANDLE ready;
    } start{this, ready.get()};
    thread_ = CreateThread(
        nullptr, 0,
        [](void* parameter) -> DWORD {
            const Start* s = static_cast<Start*>(parameter);
            s->self->run(s->ready);
            return 0;
        },
        &start, 0, &thread_id_);
    if (!thread_) fail(ERR_INTERNAL);
    WaitForSingleObject(ready.get(), INFINITE);
    // run() sets messages_ before it signals, so null here means the window could not be made. The
    // destructor does not run for a constructor that throws, hence the thread is waited for and
    // its handle closed here.
    if (!messages_) {
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        fail(ERR_NO_DISPLAY);
    }
}

DisplayThread::~DisplayThread() {
    PostMessageW(messages_, kQuitMessage, 0, 0);
    // Closing a preview may send messages to a parent on this very thread; a plain wait would
    // leave both threads waiting for each other.
    wait_dispatching_sent(thread_);
    CloseHandle(thread_);
}

void DisplayThread::run(HANDLE ready) {
    // Declared first so that the class is released after the loop has ended and the quit message
    // has destroyed the windows.
    WindowClass window_class(window_proc);
    messages_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, this_module(), this);
    SetEvent(ready);
    if (!messages_) return;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

LRESULT CALLBACK DisplayThread::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // The object's address arrives with this message, passed as the last argument of the window's
    // creation. Messages that come before it get the default treatment.
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
    auto* self = reinterpret_cast<DisplayThread*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return DefWindowProcW(window, message, wparam, lparam);
    return self->handle(window, message, wparam, lparam);
}

LRESULT DisplayThread::handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // The message-only window is the first this thread creates.
    if (!messages_ || window == messages_) {
        switch (message) {
            case kRunMessage: {
                Request* request = reinterpret_cast<Request*>(lparam);
                try {
                    (*request->work)();
                } catch (...) {
                    request->error = std::current_exception();
                }
                // The last use of the request: once signalled, the caller may return and its stack
                // is gone.
                SetEvent(request->done);
                return 0;
            }
            case kFrameMessage:
                show_newest_frame();
                return 0;
            case kQuitMessage:
                // The preview goes first, while the loop still runs; the posted quit then ends
                // run().
                close_preview();
                DestroyWindow(window);
                PostQuitMessage(0);
                return 0;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }

    switch (message) {
        case WM_ERASEBKGND:
            return 1;  // the painting covers every pixel
        case WM_PAINT: {
            PAINTSTRUCT paint;
            const HDC dc = BeginPaint(window, &paint);
            paint_client(window, dc);
            EndPaint(window, &paint);
            // Counts only a paint brought about by a new frame, not one because the window was
            // uncovered or resized.
            if (repaint_due_) {
                repaint_due_ = false;
                count_repaint();
            }
            return 0;
        }
        case WM_PRINTCLIENT:
            paint_client(window, reinterpret_cast<HDC>(wparam));
            return 0;
        case WM_DESTROY:
            // Closed by hand, by its parent or by destroy_window: the display
            // into it ends, the stream goes on.
            if (window == preview_.load(std::memory_order_relaxed)) {
                preview_.store(nullptr, std::memory_order_release);
                // With a target set, the frames go there, so losing the preview does not end the
                // display.
                if (!target_) displaying_.store(false, std::memory_order_release);
            }
            break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Paints the last frame again, or black before the first one and when painting fails.
void DisplayThread::paint_client(HWND window, HDC dc) {
    RECT client;
    GetClientRect(window, &client);
    if (!has_frame_ || !paint_frame(dc, client, shown_))
        FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

void DisplayThread::call(const std::function<void()>& work) {
    // On the display thread itself the work runs directly, since waiting for its own message loop
    // would never end.
    if (GetCurrentThreadId() == thread_id_) {
        work();
        return;
    }
    Handle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!done.get()) fail(ERR_INTERNAL);
    Request request{&work, nullptr, done.get()};
    if (!PostMessageW(messages_, kRunMessage, 0, reinterpret_cast<LPARAM>(&request))) fail(ERR_INTERNAL);
    wait_dispatching_sent(done.get());
    if (request.error) std::rethrow_exception(request.error);
}

void DisplayThread::open_preview(const WindowRequest& request) {
    // A window that replaces one keeps the display that went into it.
    const bool keep_display = displaying_.load(std::memory_order_relaxed) && !target_;
    // Destroying the old window clears displaying_ through WM_DESTROY, which is why the flag is
    // read before and restored after. If creating the new window fails, the old one is already
    // gone and the display has ended.
    close_preview();
    const bool child = (request.style & WS_CHILD) != 0;
    const HWND window = CreateWindowExA(
        child ? WS_EX_NOPARENTNOTIFY : 0, kClassNameA, request.title ? request.title : default_title_.c_str(),
        request.style, request.x, request.y, request.width, request.height, request.parent,
        child ? reinterpret_cast<HMENU>(request.child_id) : nullptr, this_module(), this);
    if (!window) fail(ERR_NO_DISPLAY);
    preview_.store(window, std::memory_order_release);
    if (keep_display) displaying_.store(true, std::memory_order_release);
}

void DisplayThread::close_preview() {
    // DestroyWindow sends WM_DESTROY before it returns, and the handler there clears preview_.
    if (const HWND window = preview_.load(std::memory_order_relaxed)) DestroyWindow(window);
}

void DisplayThread::create_window(const WindowRequest& request) {
    const bool child = (request.style & WS_CHILD) != 0;
    // A given parent must be a window; without one, a child style is refused.
    if (request.parent ? !IsWindow(request.parent) : child) fail(ERR_INVALID_ARGUMENT);
    // CW_USEDEFAULT is negative as an int, so it needs its own exception from the check for
    // positive sizes.
    const auto size_refused = [](int size) { return size <= 0 && size != int(CW_USEDEFAULT); };
    if (size_refused(request.width) || size_refused(request.height)) fail(ERR_INVALID_ARGUMENT);
    call([&] { open_preview(request); });
}

void DisplayThread::adjust_window(const char* title, int x, int y, int width, int height) {
    if (width <= 0 || height <= 0) fail(ERR_INVALID_ARGUMENT);
    call([&] {
        const HWND window = preview_.load(std::memory_order_relaxed);
        if (!window) fail(ERR_NO_WINDOW);
        // A null title leaves the present one.
        if (title && !SetWindowTextA(window, title)) fail(ERR_INTERNAL);
        if (!SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE)) fail(ERR_INTERNAL);
    });
}

void DisplayThread::destroy_window() {
    call([&] {
        if (!preview_.load(std::memory_order_relaxed)) fail(ERR_NO_WINDOW);
        close_preview();
    });
}

void DisplayThread::start(HWND target) {
    if (target && !IsWindow(target)) fail(ERR_INVALID_ARGUMENT);
    call([&] {
        // Only a display without a target needs the preview, and one already open is used again.
        if (!target && !preview_.load(std::memory_order_relaxed))
            open_preview(WindowRequest{nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE, int(CW_USEDEFAULT),
                                       int(CW_USEDEFAULT), 640, 480, nullptr, 0});
        target_ = target;
        displaying_.store(true, std::memory_order_release);
    });
}

// Leaves the preview open with its last frame, which later paints still show.
void DisplayThread::stop() {
    call([&] {
        displaying_.store(false, std::memory_order_release);
        target_ = nullptr;
    });
}

void DisplayThread::frame_ready() noexcept {
    if (!displaying_.load(std::memory_order_acquire)) return;
    // At most one note waits in the queue: if three frames come before it is handled, the first
    // posts and the other two return here. The source then hands over the newest.
    if (note_pending_.exchange(true, std::memory_order_acq_rel)) return;
    // Without the reset, a failed post would silence the notes of all later frames.
    if (!PostMessageW(messages_, kFrameMessage, 0, 0)) note_pending_.store(false, std::memory_order_release);
}

void DisplayThread::show_newest_frame() {
    // Cleared first: a frame that comes while this one is painted posts anew.
    note_pending_.store(false, std::memory_order_release);
    if (!displaying_.load(std::memory_order_relaxed)) return;
    BgrFrame frame{};
    try {
        // No new frame, or an exception from the source, ends this step without a repaint.
        if (!source_(storage_, frame)) return;
    } catch (...) {
        return;
    }
    shown_ = frame;
    has_frame_ = true;
    if (target_) {
        if (paint_frame(target_, shown_)) count_repaint();
    } else if (const HWND window = preview_.load(std::memory_order_relaxed)) {
        // UpdateWindow sends WM_PAINT at once, and that handler counts the repaint. A target
        // belongs to somebody else's window procedure, so it is painted directly and counted here.
        repaint_due_ = true;
        InvalidateRect(window, nullptr, FALSE);
        UpdateWindow(window);
    }
}

void DisplayThread::count_repaint() {
    std::lock_guard<std::mutex> lock(repaints_mutex_);
    // The counter keeps growing and its remainder picks the slot: the 65th repaint, with the
    // counter at 64, overwrites slot 0.
    repaints_[next_repaint_++ % repaints_.size()] = std::chrono::steady_clock::now();
}

float DisplayThread::frame_rate() const {
    std::lock_guard<std::mutex> lock(repaints_mutex_);
    const auto now = std::chrono::steady_clock::now();
    // Until the ring has filled once, only the slots written so far hold times.
    const size_t kept = next_repaint_ < repaints_.size() ? next_repaint_ : repaints_.size();
    size_t count = 0;
    std::chrono::steady_clock::time_point oldest = now, newest{};
    for (size_t i = 0; i < kept; ++i) {
        const auto t = repaints_[i];
        if (now - t > kRateSpan) continue;
        ++count;
        if (t < oldest) oldest = t;
        if (t > newest) newest = t;
    }
    // A rate needs two repaints at different times.
    if (count < 2 || newest <= oldest) return 0.0f;
    // There is one interval fewer than repaints: 21 of them over one second give 0.05 s, so 20 a
    // second. Three intervals are then 0.15 s, so the 0.5 s minimum decides when the rate drops to
    // zero; at 2 a second it would be 1.5 s.
    const double interval = std::chrono::duration<double>(newest - oldest).count() / double(count - 1);
    // A display that has stopped painting has no rate, whatever it had.
    if (std::chrono::duration<double>(now - newest).count() > std::max(0.5, 3 * interval)) return 0.0f;
    return float(1.0 / interval);
}

}  // namespace tolvexsim
