// The preview window and the dialogs end to end: a client of the server,
// beside the simulated SDK, on camera 0 (colour), under a virtual X display.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "tests/display/display_support.h"
#include "tests/display/server_camera.h"

namespace {

// Failures of the server's methods arrive here and not in the HRESULT: ok() expects S_OK even from
// a refused call, which answers false and leaves its reason for last_error().
constexpr long kInvalidArgument = 13, kNoDisplayWindow = 21, kCancelled = 26;  // the SDK's error codes
// Passed as a parent or owner that must be refused with kInvalidArgument. It fits a positive long,
// the type in which the interface carries window handles.
constexpr long kNotAWindow = 0x7FFF1234;

using Bstr = std::unique_ptr<OLECHAR, decltype(&SysFreeString)>;
// The deleter is a function pointer, so it has to be given with each string. The result must stay
// alive for as long as a raw BSTR taken from it is in use.
Bstr bstr(const wchar_t* text) { return Bstr(SysAllocString(text), &SysFreeString); }

// What the client's title becomes in the system's ANSI code page and back.
std::wstring through_ansi(const std::wstring& text) {
    // Length -1 converts up to and including the terminator in both directions. A character that
    // the code page lacks comes back as a substitute, so a search for the window must use this
    // result and not the original title; plain ASCII comes back unchanged.
    char narrow[256] = {};
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, narrow, sizeof narrow, nullptr, nullptr);
    wchar_t wide[256] = {};
    MultiByteToWideChar(CP_ACP, 0, narrow, -1, wide, 256);
    return wide;
}

std::wstring title_of(HWND window) {
    // GetWindowTextW cuts the text at 255 characters plus the terminator. If it fails, the zeroed
    // buffer gives an empty title.
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

// Starts each test with camera 0 open in a small format, and wraps the server's calls so that a
// test sees a plain bool or value. The inherited TearDown closes the camera unless the test has
// set camera_ to 0.
class ServerDisplay : public test::ServerCameraTest {
protected:
    void SetUp() override {
        open_camera(0);
        // A quarter of the sensor each way keeps the frames small.
        TOLVEX_FRAME_FORMAT_COM format{0, 0, 512, 384, PF_8, 4, 1, 4, 1};
        // Later tests count on this format: cancelled dialogs must leave 512 by 384 with a factor
        // of 4, and its 4:3 shape lets a 384 by 288 window show the whole frame.
        EXPECT_TRUE(ok([&](VARIANT_BOOL* r) { return object_->SetFormat(camera_, &format, 0, r); }));
    }

    // With parent 0 the window is a top-level one; for a child window, parent is the handle as a
    // long and child becomes its control identifier. False means refused, with the reason in
    // last_error().
    bool create(const wchar_t* title, long style, long x, long y, long width, long height, long parent = 0,
                long child = 0) {
        // Held in a local so that the string lives until the call has returned.
        Bstr text = bstr(title);
        return ok([&](VARIANT_BOOL* r) {
            return object_->CreateDisplayWindow(camera_, text.get(), style, x, y, width, height, parent, child, r);
        });
    }
    // Without a window the mode gets handle 0. The cast goes through LONG_PTR because a handle is
    // as wide as a pointer and long has 32 bits; window handles carry no more than 32 significant
    // bits, so none are lost.
    bool stream(TOLVEX_STREAMING_MODE mode, HWND window = nullptr) {
        return ok([&](VARIANT_BOOL* r) {
            return object_->StreamVideoControl(camera_, mode, static_cast<long>(reinterpret_cast<LONG_PTR>(window)), r);
        });
    }
    // Starts from -1, so a rate that the server did not write cannot pass for 0, which the tests
    // read as nothing being displayed.
    float display_rate() {
        float rate = -1;
        EXPECT_TRUE(ok([&](VARIANT_BOOL* r) { return object_->QueryDisplayFrameRate(camera_, &rate, r); }));
        return rate;
    }
    // The flags are fetched because the method returns them with the value; the tests compare the
    // value alone.
    float property(TOLVEX_PROPERTY id) {
        float value = -1;
        long flags = 0;
        EXPECT_TRUE(ok([&](VARIANT_BOOL* r) { return object_->GetProperty(camera_, id, &value, &flags, r); }));
        return value;
    }
    // The frame rate that comes with the format is dropped. The record starts zeroed, and its
    // members are what the dialog tests compare before and after.
    TOLVEX_FRAME_FORMAT_COM format() {
        TOLVEX_FRAME_FORMAT_COM f{};
        float rate = 0;
        EXPECT_TRUE(ok([&](VARIANT_BOOL* r) { return object_->GetFormat(camera_, &f, &rate, r); }));
        return f;
    }
};

// The scene's colour bars run along the top quarter: white, yellow, cyan,
// green, magenta, red, blue, black. Checks the hue of the three primaries in
// a capture of the window showing the whole frame.
void expect_colour_bars(const test::Capture& shot) {
    // An empty capture has no pixels to sample. The assertion leaves this helper alone, and the
    // calling test goes on, marked as failed.
    ASSERT_GT(shot.width, 0);
    // An eighth of the height is the middle of the top quarter, halfway down the bars.
    const int y = shot.height / 8;
    // Pixels are 0xRRGGBB: shift 16 takes red, 8 green and 0 blue.
    const auto channel = [](uint32_t p, int shift) { return int(p >> shift & 0xFF); };
    // Eight bars of equal width have their centres at odd sixteenths of the width. Green is the
    // fourth, so 7/16: in a capture 384 wide that is column 168, and red at 11/16 is column 264.
    // Sampling at the centres keeps clear of edges blurred by scaling.
    const uint32_t green = shot.at(shot.width * 7 / 16, y), red = shot.at(shot.width * 11 / 16, y),
                   blue = shot.at(shot.width * 13 / 16, y), white = shot.at(shot.width / 16, y),
                   black = shot.at(shot.width * 15 / 16, y);
    // Channels are compared with each other and not with exact colours, so the shade may vary as
    // long as the hue is right. Swapped red and blue channels would fail here.
    EXPECT_GT(channel(red, 16), channel(red, 8) + 60) << std::hex << red;
    EXPECT_GT(channel(red, 16), channel(red, 0) + 60) << std::hex << red;
    EXPECT_GT(channel(green, 8), channel(green, 16) + 60) << std::hex << green;
    EXPECT_GT(channel(green, 8), channel(green, 0) + 60) << std::hex << green;
    EXPECT_GT(channel(blue, 0), channel(blue, 16) + 40) << std::hex << blue;
    EXPECT_GT(channel(blue, 0), channel(blue, 8) + 40) << std::hex << blue;
    // White is sampled in the first bar and black in the last, so a picture mirrored left to right
    // fails too.
    EXPECT_GT(channel(white, 8), channel(black, 8) + 100) << std::hex << white << " " << black;
}

}  // namespace

// Follows one window through its life by its handle, then checks that destroying or adjusting a
// window that is gone is refused with its own code.
TEST_F(ServerDisplay, PreviewWindowIsCreatedAdjustedAndDestroyed) {
    // The accented letters make the title depend on the code page, which an ASCII title would not.
    const std::wstring title = L"Preview \u00e9t\u00e9 one";
    ASSERT_TRUE(create(title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 30, 40, 420, 330));
    const HWND window = FindWindowW(nullptr, through_ansi(title).c_str());
    ASSERT_TRUE(window) << "a window with the narrow title";
    RECT r;
    GetWindowRect(window, &r);
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.top, 40);
    // GetWindowRect measures the whole window with its frame, so the size given at creation is the
    // outer one, not that of the client area.
    EXPECT_EQ(r.right - r.left, 420);
    EXPECT_EQ(r.bottom - r.top, 330);

    Bstr renamed = bstr(L"Preview renamed");
    // The method takes the address of a BSTR, which get() cannot supply. This is a second pointer
    // to the same string; renamed still owns and frees it.
    BSTR renamed_text = renamed.get();
    EXPECT_TRUE(ok([&](VARIANT_BOOL* res) {
        return object_->AdjustDisplayWindow(camera_, &renamed_text, 100, 110, 300, 200, res);
    }));
    // Read through the first handle: the title changes on the existing window, which is not
    // replaced by a new one.
    EXPECT_EQ(title_of(window), L"Preview renamed");
    GetWindowRect(window, &r);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 110);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(r.bottom - r.top, 200);

    EXPECT_TRUE(ok([&](VARIANT_BOOL* res) { return object_->DestroyDisplayWindow(camera_, res); }));
    EXPECT_FALSE(IsWindow(window));
    // The window is already gone, so a second destroy is an error and not a silent success.
    EXPECT_FALSE(ok([&](VARIANT_BOOL* res) { return object_->DestroyDisplayWindow(camera_, res); }));
    EXPECT_EQ(last_error(), kNoDisplayWindow);
    EXPECT_FALSE(
        ok([&](VARIANT_BOOL* res) { return object_->AdjustDisplayWindow(camera_, &renamed_text, 0, 0, 10, 10, res); }));
    EXPECT_EQ(last_error(), kNoDisplayWindow);
}

TEST_F(ServerDisplay, DisplayShowsTheLiveSceneScaledToFit) {
    // A popup without frame: the client area is the window, 4:3 as the frames.
    ASSERT_TRUE(create(L"Live scene", WS_POPUP | WS_VISIBLE, 10, 10, 384, 288));
    const HWND window = FindWindowW(nullptr, L"Live scene");
    ASSERT_TRUE(window);
    EXPECT_EQ(display_rate(), 0) << "nothing shown yet";
    ASSERT_TRUE(stream(START_DISPLAY));
    // Waiting for a rate above 1 makes sure that frames have reached the window before it is
    // captured.
    ASSERT_TRUE(test::eventually([&] { return display_rate() > 1; })) << display_rate();

    const test::Capture shot = test::capture_client(window);
    ASSERT_EQ(shot.width, 384);
    expect_colour_bars(shot);
    EXPECT_LT(shot.share_of(0x000000, 8), 0.5) << "not blank";

    EXPECT_TRUE(stream(STOP_STREAMING));
    // The rate is polled, as it need not drop to 0 at the moment the stream stops.
    EXPECT_TRUE(test::eventually([&] { return display_rate() == 0; }));
    EXPECT_TRUE(IsWindow(window)) << "the window outlives the stream";
}

TEST_F(ServerDisplay, PreviewWindowCanBeAChildOfTheClientsWindow) {
    // Declared first so that it outlives the preview window placed in it; destroying a parent
    // destroys its children.
    const test::TestWindow parent_window(WS_POPUP | WS_VISIBLE, 500, 50, 256, 192);
    const HWND parent = parent_window.get();
    ASSERT_TRUE(parent);
    const long parent_value = static_cast<long>(reinterpret_cast<LONG_PTR>(parent));
    ASSERT_TRUE(create(L"child preview", WS_CHILD | WS_VISIBLE, 8, 9, 120, 90, parent_value, 77));
    // FindWindowW searches top-level windows alone, so a child has to be looked up under its
    // parent.
    const HWND child = FindWindowExW(parent, nullptr, nullptr, L"child preview");
    ASSERT_TRUE(child);
    EXPECT_EQ(GetDlgCtrlID(child), 77);
    // The camera already has a window here. The bad parent has to be noticed before that window is
    // touched, which the check on child below confirms.
    EXPECT_FALSE(create(L"orphan", WS_CHILD, 0, 0, 10, 10, kNotAWindow, 1));
    EXPECT_EQ(last_error(), kInvalidArgument);
    EXPECT_TRUE(IsWindow(child)) << "a refused request leaves the window";
    EXPECT_TRUE(ok([&](VARIANT_BOOL* r) { return object_->DestroyDisplayWindow(camera_, r); }));
    EXPECT_FALSE(IsWindow(child));
}

TEST_F(ServerDisplay, StreamingIntoAClientsWindowPaintsThere) {
    const test::TestWindow client_window(WS_POPUP | WS_VISIBLE, 500, 50, 256, 192);
    const HWND client = client_window.get();
    ASSERT_TRUE(client);
    ASSERT_TRUE(stream(START_STREAMING, client));
    // A window's messages are handled by the thread that made it, so each try pumps this thread's
    // queue while frames are awaited.
    EXPECT_TRUE(test::eventually([&] {
        test::pump_messages();
        return display_rate() > 1;
    }));
    expect_colour_bars(test::capture_client(client));
    EXPECT_TRUE(stream(STOP_STREAMING));
}

TEST_F(ServerDisplay, ClosingTheWindowByHandStopsTheDisplayNotTheProcess) {
    ASSERT_TRUE(stream(START_DISPLAY));  // opens a preview window of its own
    // The test gave no title, so it finds the server's own window by the one the server chose,
    // which ends in the camera number.
    const std::wstring title = L"Tolvex camera 0";
    HWND window = nullptr;
    ASSERT_TRUE(test::eventually([&] { return (window = FindWindowW(nullptr, title.c_str())) != nullptr; }));
    ASSERT_TRUE(test::eventually([&] { return display_rate() > 1; }));

    // WM_CLOSE is what the close button leads to. It is posted, so the test does not wait inside
    // the window's own handling and polls for the result instead.
    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(test::eventually([&] { return !IsWindow(window); }));
    EXPECT_TRUE(test::eventually([&] { return display_rate() == 0; }));
    // The camera goes on streaming and answering.
    EXPECT_GT(property(exposure), 0);
    // Both calls are still accepted, so closing the window did not end the stream.
    EXPECT_TRUE(stream(PAUSE_STREAMING));
    EXPECT_TRUE(stream(STOP_STREAMING));
}

TEST_F(ServerDisplay, DialogsCloseByThemselvesConfirmedOrCancelled) {
    // Read before any dialog opens, to compare with the state after all of them.
    const float exposure_before = property(exposure), gamma_before = property(GAMMA);
    const TOLVEX_FRAME_FORMAT_COM format_before = format();
    {
        // The dialogs are modal and these calls return when they close. With nobody to answer, the
        // setting confirms each after 50 ms; it holds to the end of this block, and the next block
        // sets its own.
        test::AutoCloseSetting setting("ok:50");
        EXPECT_TRUE(ok([&](VARIANT_BOOL* r) { return object_->DisplayPropertyPage(camera_, 0, r); }));
        EXPECT_TRUE(ok([&](VARIANT_BOOL* r) { return object_->DisplayVideoFormatPage(camera_, 0, r); }));
    }
    {
        test::AutoCloseSetting setting("cancel:50");
        // A cancelled dialog answers false with its own code, so a client can tell it from a
        // failure.
        EXPECT_FALSE(ok([&](VARIANT_BOOL* r) { return object_->DisplayPropertyPage(camera_, 0, r); }));
        EXPECT_EQ(last_error(), kCancelled);
        EXPECT_FALSE(ok([&](VARIANT_BOOL* r) { return object_->DisplayVideoFormatPage(camera_, 0, r); }));
        EXPECT_EQ(last_error(), kCancelled);
    }
    // Neither setting is in force here: the owner must be refused before a dialog opens, or this
    // call would wait for a user.
    EXPECT_FALSE(ok([&](VARIANT_BOOL* r) { return object_->DisplayPropertyPage(camera_, kNotAWindow, r); }));
    EXPECT_EQ(last_error(), kInvalidArgument);
    // Confirmed as shown, or cancelled: the camera is as it was.
    EXPECT_EQ(property(exposure), exposure_before);
    EXPECT_EQ(property(GAMMA), gamma_before);
    const TOLVEX_FRAME_FORMAT_COM format_after = format();
    // Compares the whole record, so a changed offset or flag shows as well as a changed size.
    EXPECT_EQ(std::memcmp(&format_after, &format_before, sizeof format_before), 0);
}

TEST_F(ServerDisplay, DialogsApplyWhatIsEnteredOnlyWhenConfirmed) {
    test::AutoCloseSetting safety("cancel:20000");  // never waits long, whatever happens
    const float exposure_before = property(exposure);
    struct Case {
        int button;
        bool confirmed;
    } cases[] = {{IDCANCEL, false}, {IDOK, true}};
    // The cancelled case comes first because it expects the values from the start of the test; the
    // confirmed one changes the camera for good.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.confirmed ? "confirmed" : "cancelled");
        // A user on another thread: the first box of the property dialog is
        // the exposure; the third and fourth of the format dialog the size.
        const auto user = [&](const wchar_t* title, std::function<void(HWND)> enter) {
            // enter is copied because the thread outlives this call's parameters. c may be a
            // reference, as both threads are joined before the loop moves on.
            return test::dialog_user(title, [enter, &c](HWND dialog) {
                enter(dialog);
                PostMessageW(dialog, WM_COMMAND, c.button, 0);
            });
        };
        // Has to start before the dialog, since the next call holds this thread until the dialog
        // closes.
        std::thread properties_user = user(L"Camera properties", [](HWND d) { SetDlgItemTextW(d, 1000, L"12.5"); });
        const bool properties_result = ok([&](VARIANT_BOOL* r) { return object_->DisplayPropertyPage(camera_, 0, r); });
        // Joined before the next user starts, so that the two never act at the same time.
        properties_user.join();
        std::thread format_user = user(L"Video format", [](HWND d) {
            SetDlgItemTextW(d, 1002, L"256");
            SetDlgItemTextW(d, 1003, L"192");
        });
        const bool format_result = ok([&](VARIANT_BOOL* r) { return object_->DisplayVideoFormatPage(camera_, 0, r); });
        format_user.join();

        EXPECT_EQ(properties_result, c.confirmed);
        EXPECT_EQ(format_result, c.confirmed);
        // 12.5 is exact in a float, so the typed text can be compared without a tolerance.
        EXPECT_EQ(property(exposure), c.confirmed ? 12.5f : exposure_before);
        const TOLVEX_FRAME_FORMAT_COM f = format();
        EXPECT_EQ(f.width, c.confirmed ? 256 : 512);
        EXPECT_EQ(f.height, c.confirmed ? 192 : 384);
        EXPECT_EQ(f.subSample_binning_X, 4) << "what was not changed stays";
    }
}

TEST_F(ServerDisplay, ClosingTheCameraWhileItDisplaysClosesItsWindow) {
    ASSERT_TRUE(create(L"Closed with its camera", WS_POPUP | WS_VISIBLE, 0, 0, 256, 192));
    const HWND window = FindWindowW(nullptr, L"Closed with its camera");
    ASSERT_TRUE(window);
    ASSERT_TRUE(stream(START_DISPLAY));
    ASSERT_TRUE(test::eventually([&] { return display_rate() > 1; }));
    EXPECT_TRUE(ok([&](VARIANT_BOOL* r) { return object_->CameraClose(camera_, r); }));
    // Already closed by the test; 0 keeps TearDown from closing the camera a second time.
    camera_ = 0;
    // Checked without waiting: the window must be gone by the time CameraClose returns.
    EXPECT_FALSE(IsWindow(window));
}
