// The display thread over a fake frame source: its preview window as Win32
// reports it, frames painted into it and into a window of the test's, and the
// window closed from outside. Runs under a virtual X display.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "simulator/failure.h"
#include "simulator/win/display_thread.h"
#include "tests/display/display_support.h"

using tolvexsim::BgrFrame;
using tolvexsim::DisplayThread;
using tolvexsim::WindowRequest;

namespace {

// Laid out as 0x00RRGGBB, like the pixels Capture::at returns. The two colours differ by more than
// share_of's default tolerance of 24 in each channel (the closest is green, 0x10 against 0x40), so
// no pixel counts for both.
constexpr uint32_t kRed = 0xE01020, kBlue = 0x2040D0;

// A 64x48 scene: red on the left, blue on the right; counts what it gave.
struct FakeSource {
    // Atomic because the test's thread reads the count while frames are still being taken.
    std::atomic<int> taken{0};
    // The returned function keeps a pointer to this object, so the source has to outlive the
    // display that calls it; the tests declare it first for that reason.
    DisplayThread::FrameSource source() {
        return [this](std::vector<uint8_t>& storage, BgrFrame& frame) {
            constexpr int w = 64, h = 48;
            storage.resize(size_t(w) * h * 3);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint32_t c = x < w / 2 ? kRed : kBlue;
                    uint8_t* p = &storage[(size_t(y) * w + x) * 3];
                    // Lowest byte first, which gives blue, green, red: kRed is stored as 20 10 E0.
                    p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16);
                }
            // The frame owns nothing: it points into the caller's storage and holds only until
            // that is resized or freed. Rows are packed, 64 * 3 = 192 bytes each.
            frame = BgrFrame{storage.data(), w, h, 3, w * 3};
            ++taken;
            return true;
        };
    }
};

// Calls frame_ready() about every 10 ms until it is destroyed, as a stream.
class FakeStream {
public:
    // The thread uses the display until it is joined, so a stream must be declared after its
    // display and is then destroyed before it.
    explicit FakeStream(DisplayThread& display)
        : thread_([this, &display] {
              while (!stop_) {
                  display.frame_ready();
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
          }) {}
    ~FakeStream() {
        // Set before the join, which would otherwise never return; the loop sees it after at most
        // one more call and one sleep.
        stop_ = true;
        thread_.join();
    }

private:
    // Declared before thread_ so that it is initialised by the time the thread starts to read it.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Turns the outcome of a call into a code to compare. A call that wrongly succeeds yields ERR_NONE
// and so fails the comparison; an exception of another type passes through and fails the test.
int32_t failure_code(const std::function<void()>& body) {
    try {
        body();
    } catch (const tolvexsim::Failure& f) {
        return f.code;
    }
    return tolvexsim::ERR_NONE;
}

std::string title_of(HWND window) {
    char text[256] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// Checks the outer rectangle in screen coordinates, caption and borders included, not the client
// area.
void expect_rect(HWND window, LONG x, LONG y, LONG width, LONG height) {
    RECT r{};
    GetWindowRect(window, &r);
    EXPECT_EQ(r.left, x);
    EXPECT_EQ(r.top, y);
    EXPECT_EQ(r.right - r.left, width);
    EXPECT_EQ(r.bottom - r.top, height);
}

}  // namespace

TEST(DisplayThread, PreviewWindowIsCreatedAdjustedAndDestroyedAsAsked) {
    FakeSource fake;
    DisplayThread display(fake.source(), "default title");
    display.create_window(WindowRequest{"Camera one", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 50, 320, 240, nullptr, 0});
    const HWND window = display.window();
    ASSERT_TRUE(IsWindow(window));
    EXPECT_EQ(title_of(window), "Camera one");
    expect_rect(window, 40, 50, 320, 240);
    EXPECT_TRUE(GetWindowLongW(window, GWL_STYLE) & WS_CAPTION);
    EXPECT_NE(GetWindowThreadProcessId(window, nullptr), GetCurrentThreadId()) << "on a thread of its own";

    display.adjust_window("Renamed", 70, 80, 400, 300);
    EXPECT_EQ(title_of(window), "Renamed");
    expect_rect(window, 70, 80, 400, 300);
    display.adjust_window(nullptr, 70, 80, 200, 100);
    EXPECT_EQ(title_of(window), "Renamed") << "a null title keeps the title";
    expect_rect(window, 70, 80, 200, 100);

    display.destroy_window();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(display.window(), nullptr);
    // With the window gone, both calls must throw rather than quietly do nothing.
    EXPECT_EQ(failure_code([&] { display.destroy_window(); }), tolvexsim::ERR_NO_WINDOW);
    EXPECT_EQ(failure_code([&] { display.adjust_window("x", 0, 0, 10, 10); }), tolvexsim::ERR_NO_WINDOW);

    display.create_window(WindowRequest{nullptr, WS_POPUP, 0, 0, 10, 10, nullptr, 0});
    EXPECT_EQ(title_of(display.window()), "default title");
}

TEST(DisplayThread, ChildWindowTakesItsParentAndIdentifier) {
    const test::TestWindow parent(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 600, 100, 300, 200);
    ASSERT_TRUE(parent.get());
    FakeSource fake;
    DisplayThread display(fake.source(), "default");
    // The parent lives on this thread: creating and destroying the child
    // sends it messages, which the waiting call must answer.
    display.create_window(WindowRequest{"child", WS_CHILD | WS_VISIBLE, 5, 6, 100, 80, parent.get(), 4321});
    const HWND child = display.window();
    ASSERT_TRUE(IsWindow(child));
    EXPECT_EQ(GetParent(child), parent.get());
    EXPECT_EQ(GetDlgCtrlID(child), 4321);
    POINT origin{0, 0};
    // Maps the child's client origin into the parent's client coordinates. The child has no
    // border, so this is the position it was asked for, 5 and 6.
    MapWindowPoints(child, parent.get(), &origin, 1);
    EXPECT_EQ(origin.x, 5);
    EXPECT_EQ(origin.y, 6);
    display.destroy_window();
    EXPECT_FALSE(IsWindow(child));
}

TEST(DisplayThread, RefusesWhatCannotBeAWindow) {
    FakeSource fake;
    DisplayThread display(fake.source(), "default");
    const HWND not_a_window = reinterpret_cast<HWND>(0x7FFF1234);
    struct Case {
        const char* what;
        WindowRequest request;
    } cases[] = {
        {"parent that is no window", {"t", WS_CHILD, 0, 0, 10, 10, not_a_window, 1}},
        {"child without a parent", {"t", WS_CHILD, 0, 0, 10, 10, nullptr, 1}},
        {"zero width", {"t", WS_POPUP, 0, 0, 0, 10, nullptr, 0}},
        {"negative height", {"t", WS_POPUP, 0, 0, 10, -5, nullptr, 0}},
    };
    // The cases share one display, so a refusal must also leave it fit to judge the next request.
    for (const Case& c : cases)
        EXPECT_EQ(failure_code([&] { display.create_window(c.request); }), tolvexsim::ERR_INVALID_ARGUMENT) << c.what;
    EXPECT_EQ(display.window(), nullptr);
    EXPECT_EQ(failure_code([&] { display.start(not_a_window); }), tolvexsim::ERR_INVALID_ARGUMENT);
}

TEST(DisplayThread, PaintsTheNewestFrameScaledToFitAndMeasuresTheRate) {
    FakeSource fake;
    DisplayThread display(fake.source(), "default");
    display.create_window(
        WindowRequest{"preview", WS_POPUP | WS_VISIBLE, 10, 10, 256, 192, nullptr, 0});  // 4:3, as the scene
    display.frame_ready();
    EXPECT_EQ(fake.taken, 0) << "no frames are taken before the display starts";
    display.start(nullptr);
    FakeStream stream(display);
    // The stream announces at most about 100 frames a second, so a rate above 10 is within reach
    // and shows that painting is under way before the capture.
    ASSERT_TRUE(test::eventually([&] { return display.frame_rate() > 10; })) << display.frame_rate();

    const test::Capture shot = test::capture_client(display.window());
    ASSERT_EQ(shot.width, 256);
    // At 256 x 192 the 4:3 scene fills the client area and each colour covers half of it; 0.45
    // leaves room for blended pixels where they meet.
    EXPECT_GT(shot.share_of(kRed), 0.45);
    EXPECT_GT(shot.share_of(kBlue), 0.45);
    // Exact colours can be asked for here because both points lie far from the boundary at x =
    // 128, where scaling could mix the two.
    EXPECT_EQ(shot.at(10, 96), kRed);
    EXPECT_EQ(shot.at(245, 96), kBlue);

    display.stop();
    const int taken = fake.taken;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The stream still calls frame_ready() about ten times during the sleep. One extra frame is
    // allowed, for one being taken while the count was read.
    EXPECT_LE(fake.taken, taken + 1) << "stopped: no frames taken";
    EXPECT_TRUE(test::eventually([&] { return display.frame_rate() == 0; })) << "no rate once stopped";
    EXPECT_TRUE(IsWindow(display.window())) << "the window stays";
}

TEST(DisplayThread, PaintsIntoAClientsWindow) {
    const test::TestWindow client(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 600, 100, 300, 200);
    ASSERT_TRUE(client.get());
    FakeSource fake;
    DisplayThread display(fake.source(), "default");
    display.start(client.get());
    EXPECT_EQ(display.window(), nullptr) << "no preview window of its own";
    FakeStream stream(display);
    // The client window belongs to this thread, so its messages are answered only if the condition
    // pumps them between polls. The capture is part of the condition because a rate above zero
    // alone does not prove that the pixels have arrived.
    ASSERT_TRUE(test::eventually([&] {
        test::pump_messages();
        return display.frame_rate() > 0 && test::capture_client(client.get()).share_of(kRed) > 0.3;
    }));
    const test::Capture shot = test::capture_client(client.get());
    // A lower share than in the preview test, since this client area, what caption and borders
    // leave of 300 x 200, need not be 4:3 and the scene may not cover it all.
    EXPECT_GT(shot.share_of(kBlue), 0.3);
}

TEST(DisplayThread, ClosingTheWindowByHandStopsTheDisplayOnly) {
    FakeSource fake;
    DisplayThread display(fake.source(), "Camera preview");
    display.start(nullptr);  // opens a window with the default title
    const HWND window = display.window();
    ASSERT_TRUE(IsWindow(window));
    EXPECT_EQ(title_of(window), "Camera preview");
    FakeStream stream(display);
    ASSERT_TRUE(test::eventually([&] { return fake.taken > 3; }));

    // Posting returns at once and the window's own thread handles the message later, hence the
    // wait for the handle to die.
    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(test::eventually([&] { return !IsWindow(window); }));
    EXPECT_FALSE(display.displaying());
    EXPECT_EQ(display.window(), nullptr);
    const int taken = fake.taken;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_LE(fake.taken, taken + 1);

    // The thread goes on: the display starts again in a new window.
    display.start(nullptr);
    EXPECT_TRUE(IsWindow(display.window()));
    // More than three beyond the old count cannot be explained by the one late frame allowed
    // above. The same stream has run throughout, so starting again is enough to resume taking
    // frames.
    EXPECT_TRUE(test::eventually([&] { return fake.taken > taken + 3; }));
}
