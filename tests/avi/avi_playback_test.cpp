// AVI files that ffmpeg wrote, opened and played through the server beside
// the simulated SDK: their count, rate, duration and format, positions as
// frames and as times in four parts, playback at the file's rate, handles,
// and files that are missing, truncated or random.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "simulator/tolvexsim_errors.h"
#include "tests/support/method_test.h"

namespace {

using test::Bstr;
using namespace std::chrono_literals;

// Drives the server's AVI preview calls through COM and compares the answers with files whose
// properties are known. An open gives a handle, which the other calls take until it is closed. A
// refused call is still expected to return S_OK: the refusal shows in the boolean result or a zero
// handle, and the reason comes from GetLastError, which the tests ask for before making another
// call. Paths are relative, so the working directory must be the one that holds avi_files.
const std::wstring kFiles = L"avi_files\\";

class AviPlayback : public ::testing::Test {
protected:
    // Must stay declared before com_: members are built in order and destroyed in reverse, so the
    // apartment outlives the pointer to the object.
    test::ComApartment apartment_;
    test::ComPtr<ItolvexCOM> com_ = test::ServerModule::get().create();

    // Expects S_OK even for a file that cannot be opened. Failure is a zero handle, which the
    // caller has to test.
    long open(const std::wstring& name) {
        Bstr file(name);
        long handle = 0;
        EXPECT_EQ(com_->PreviewAVIOpen(file.get(), &handle), S_OK);
        return handle;
    }
    long last_error() {
        long code = -1;
        EXPECT_EQ(com_->GetLastError(&code), S_OK);
        return code;
    }
    // The server stores the SDK's boolean as 1 or 0; read after the call.
    bool ok(HRESULT hr, const VARIANT_BOOL& result) { return hr == S_OK && result == 1; }
    std::array<__int64, 4> position_time(long avi) {
        // Starts at values no test expects, so a call that reports success without writing its
        // outputs still fails the comparison.
        std::array<__int64, 4> t{-1, -1, -1, -1};
        VARIANT_BOOL r = 0;
        EXPECT_TRUE(ok(com_->PreviewAVIGetPositionTime(avi, &t[0], &t[1], &t[2], &t[3], &r), r));
        return t;
    }
    __int64 position_frame(long avi) {
        __int64 frame = -1;
        VARIANT_BOOL r = 0;
        EXPECT_TRUE(ok(com_->PreviewAVIGetPositionFrame(avi, &frame, &r), r));
        return frame;
    }
    bool set_time(long avi, __int64 m, __int64 s, __int64 ms, __int64 us) {
        VARIANT_BOOL r = 0;
        return ok(com_->PreviewAVISetPositionTime(avi, m, s, ms, us, &r), r);
    }
    bool control(long avi, TOLVEX_STREAMINGAVI_MODE mode, long window = 0) {
        VARIANT_BOOL r = 0;
        return ok(com_->PreviewAVIControl(avi, mode, window, &r), r);
    }
    bool close(long avi) {
        VARIANT_BOOL r = 0;
        return ok(com_->PreviewAVIClose(avi, &r), r);
    }
};

TEST_F(AviPlayback, FilesOfOtherToolsReportTheirCountRateDurationAndFormat) {
    const struct {
        const wchar_t* name;
        long width, height, type, depth;
        __int64 frames;
        float rate;
        // Follows from frames / rate: 10 at 12.5 are 800 ms, 7 at 5 are 1400 ms and so one second
        // and 400 ms, 9 at 30 are 300 ms.
        std::array<__int64, 4> duration;
    } cases[] = {
        {L"bgr24.avi", 32, 24, 1, 24, 10, 12.5f, {0, 0, 800, 0}},
        {L"grey8.avi", 16, 8, 4, 8, 7, 5.0f, {0, 1, 400, 0}},
        {L"bgra32.avi", 8, 8, 2, 32, 9, 30.0f, {0, 0, 300, 0}},
    };
    for (const auto& c : cases) {
        // The names are plain ASCII, so copying each wide character into a char loses nothing.
        SCOPED_TRACE(testing::Message() << std::string(c.name, c.name + wcslen(c.name)));
        const long avi = open(kFiles + c.name);
        ASSERT_NE(avi, 0) << "error " << last_error();
        VARIANT_BOOL r = 0;
        long width = 0, height = 0, type = -1, depth = 0;
        EXPECT_TRUE(ok(com_->PreviewAVIGetFormat(avi, &width, &height, &type, &depth, &r), r));
        EXPECT_EQ((std::array{width, height, type, depth}), (std::array{c.width, c.height, c.type, c.depth}));
        __int64 frames = 0;
        EXPECT_TRUE(ok(com_->PreviewAVIGetFrameCount(avi, &frames, &r), r));
        EXPECT_EQ(frames, c.frames);
        float rate = 0;
        EXPECT_TRUE(ok(com_->PreviewAVIGetFrameRate(avi, &rate, &r), r));
        EXPECT_FLOAT_EQ(rate, c.rate);
        std::array<__int64, 4> d{};
        EXPECT_TRUE(ok(com_->PreviewAVIGetDuration(avi, &d[0], &d[1], &d[2], &d[3], &r), r));
        EXPECT_EQ(d, c.duration);
        EXPECT_TRUE(close(avi));
    }
}

TEST_F(AviPlayback, PositionsAreFramesAndTimesInFourParts) {
    const long avi = open(kFiles + L"bgr24.avi");  // 10 frames, 80 ms each
    ASSERT_NE(avi, 0);
    EXPECT_EQ(position_frame(avi), 0);
    // Any split of 400 ms is frame 5; the position reads back normalised.
    const std::array<__int64, 4> splits[] = {{0, 0, 400, 0}, {0, 0, 0, 400000}, {0, 1, -600, 0}, {0, 0, 399, 1000}};
    for (const auto& t : splits) {
        // Back to the start first, so that a split without effect shows frame 0 and not the frame
        // 5 left by the split before it.
        ASSERT_TRUE(set_time(avi, 0, 0, 0, 0));
        // Parts may be negative as long as the sum lies inside the file: one second less 600 ms is
        // 400 ms, and 400 / 80 is frame 5.
        EXPECT_TRUE(set_time(avi, t[0], t[1], t[2], t[3]));
        EXPECT_EQ(position_frame(avi), 5);
        EXPECT_EQ(position_time(avi), (std::array<__int64, 4>{0, 0, 400, 0}));
    }
    EXPECT_TRUE(set_time(avi, 0, 0, 799, 999));  // inside the last frame
    // 799.999 / 80 is just under 10 and is rounded down, to the last frame.
    EXPECT_EQ(position_frame(avi), 9);
    VARIANT_BOOL r = 0;
    EXPECT_TRUE(ok(com_->PreviewAVISetPositionFrame(avi, 3, &r), r));
    EXPECT_EQ(position_time(avi), (std::array<__int64, 4>{0, 0, 240, 0}));

    // Outside the file: refused, the position kept.
    EXPECT_FALSE(set_time(avi, 0, 0, 800, 0));
    EXPECT_EQ(last_error(), tolvexsim::ERR_OUT_OF_RANGE);
    EXPECT_FALSE(set_time(avi, 0, -1, 0, 0));
    // Too large to be scaled to microseconds in 64 bits. The refusal shows that it did not wrap
    // round to a position inside the file.
    EXPECT_FALSE(set_time(avi, INT64_MAX, 0, 0, 0));
    EXPECT_FALSE(ok(com_->PreviewAVISetPositionFrame(avi, 10, &r), r));
    // Cut to 32 bits this would be frame 0, which exists, so a narrowed index would be accepted
    // here.
    EXPECT_FALSE(ok(com_->PreviewAVISetPositionFrame(avi, static_cast<__int64>(1) << 32, &r), r));
    EXPECT_EQ(last_error(), tolvexsim::ERR_OUT_OF_RANGE);
    EXPECT_EQ(position_frame(avi), 3);
    EXPECT_TRUE(close(avi));
}

TEST_F(AviPlayback, PlaysAtTheFilesRateIntoAWindowPausesAndStops) {
    const long avi = open(kFiles + L"grey8.avi");  // 7 frames, 200 ms each
    ASSERT_NE(avi, 0);
    HWND window =
        CreateWindowExW(0, L"STATIC", L"playback", WS_POPUP, 0, 0, 64, 32, nullptr, nullptr, nullptr, nullptr);
    const auto start = std::chrono::steady_clock::now();
    // The interface takes the window as a long. Window handles have 32 significant bits even on
    // 64-bit Windows, so the cast keeps the handle whole.
    ASSERT_TRUE(control(avi, START_AVI, static_cast<long>(reinterpret_cast<intptr_t>(window))));
    while (position_frame(avi) < 6 && std::chrono::steady_clock::now() - start < 20s) std::this_thread::sleep_for(5ms);
    // The wait above gives up after 20 seconds, so a stalled playback fails here and does not hang
    // the run.
    EXPECT_EQ(position_frame(avi), 6);
    // start was read before the call, so the time measured cannot be too short: frame 6 is due 6 x
    // 200 = 1200 ms after frame 0. There is no upper bound, since a busy machine may be late.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1200ms);  // six frames' time at least
    std::this_thread::sleep_for(300ms);                           // past the end: stopped on the last frame
    EXPECT_EQ(position_frame(avi), 6);

    // start is not read again, so this wait shares the 20 seconds with the first one.
    ASSERT_TRUE(control(avi, START_AVI));  // again from the start, with no window
    while (position_frame(avi) < 1 && std::chrono::steady_clock::now() - start < 20s) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(control(avi, PAUSE_AVI));
    const __int64 paused = position_frame(avi);
    // More than two frame times, so a playback that ran on would have moved.
    std::this_thread::sleep_for(450ms);
    EXPECT_EQ(position_frame(avi), paused);
    ASSERT_TRUE(control(avi, STOP_AVI));
    EXPECT_EQ(position_frame(avi), 0);
    EXPECT_FALSE(control(avi, static_cast<TOLVEX_STREAMINGAVI_MODE>(7)));
    EXPECT_EQ(last_error(), tolvexsim::ERR_INVALID_ARGUMENT);
    ASSERT_TRUE(control(avi, START_AVI));
    EXPECT_TRUE(close(avi));  // closing a playing file ends its playback
    if (window) DestroyWindow(window);
}

TEST_F(AviPlayback, HandlesAreNeverReusedAndStaleOnesNameNothing) {
    const long first = open(kFiles + L"bgra32.avi");
    ASSERT_NE(first, 0);
    EXPECT_GT(first, 0);  // its sign extension is itself
    EXPECT_TRUE(close(first));
    EXPECT_FALSE(close(first));
    EXPECT_EQ(last_error(), tolvexsim::ERR_BAD_HANDLE);
    __int64 frames = 0;
    VARIANT_BOOL r = 0;
    EXPECT_FALSE(ok(com_->PreviewAVIGetFrameCount(first, &frames, &r), r));
    EXPECT_EQ(last_error(), tolvexsim::ERR_BAD_HANDLE);
    // Zero is what a failed open gives, so it must not name a file.
    EXPECT_FALSE(ok(com_->PreviewAVIGetFrameCount(0, &frames, &r), r));
    // Opened after the first was closed, when a table that recycles its entries would hand out the
    // old number again.
    const long second = open(kFiles + L"bgra32.avi");
    EXPECT_NE(second, first);
    EXPECT_TRUE(close(second));
}

TEST_F(AviPlayback, TruncatedFilesOpenWithTheirWholeFramesOthersAreRefused) {
    std::ifstream in("avi_files\\bgr24.avi", std::ios::binary);
    const std::string whole{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GT(whole.size(), 1000u);
    std::mt19937 random(11);
    std::string noise(4096, '\0');
    for (char& c : noise) c = char(random());
    std::string riff_noise = "RIFF\xF0\x0F\0\0AVI " + noise;
    riff_noise.resize(0x0FF8);
    // Cut short: the whole frames before the cut (its index gone with it).
    const long full = open(kFiles + L"bgr24.avi");
    __int64 all = 0;
    VARIANT_BOOL r = 0;
    EXPECT_TRUE(ok(com_->PreviewAVIGetFrameCount(full, &all, &r), r));
    EXPECT_TRUE(close(full));
    const struct {
        const char* name;
        std::string bytes;
        __int64 fewest, most;
    } cut[] = {{"truncated.avi", whole.substr(0, whole.size() / 2), 1, all - 1},
               {"one_short.avi", whole.substr(0, whole.size() - 1), all, all}};
    for (const auto& c : cut) {
        std::ofstream(std::string("avi_files\\") + c.name, std::ios::binary) << c.bytes;
        const long avi = open(kFiles + std::wstring(c.name, c.name + strlen(c.name)));
        ASSERT_NE(avi, 0) << c.name << ": error " << last_error();
        __int64 frames = 0;
        EXPECT_TRUE(ok(com_->PreviewAVIGetFrameCount(avi, &frames, &r), r));
        EXPECT_GE(frames, c.fewest) << c.name;
        EXPECT_LE(frames, c.most) << c.name;
        EXPECT_TRUE(close(avi));
    }
    const std::pair<const char*, std::string> damaged[] = {
        {"headers_only.avi", whole.substr(0, 1024)},
        {"random.avi", noise},
        {"riff_random.avi", riff_noise},
        {"empty.avi", ""},
    };
    for (const auto& [name, bytes] : damaged) {
        std::ofstream(std::string("avi_files\\") + name, std::ios::binary) << bytes;
        const long avi = open(kFiles + std::wstring(name, name + strlen(name)));
        EXPECT_EQ(avi, 0) << name;
        EXPECT_EQ(last_error(), tolvexsim::ERR_FILE_FORMAT) << name;
    }
    EXPECT_EQ(open(kFiles + L"no_such_file.avi"), 0);
    EXPECT_EQ(last_error(), tolvexsim::ERR_FILE_NOT_FOUND);
    long handle = -1;
    EXPECT_EQ(com_->PreviewAVIOpen(nullptr, &handle), S_OK);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(last_error(), tolvexsim::ERR_NULL_POINTER);
}

}  // namespace
