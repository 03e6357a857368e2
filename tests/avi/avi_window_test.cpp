// A file played into a client's window through the server, under a virtual
// X display: what the window shows is the file's picture, scaled to fit.
#include <windows.h>

#include <gtest/gtest.h>

#include "tests/display/display_support.h"
#include "tests/support/method_test.h"

namespace {

TEST(AviWindow, PlaybackPaintsTheFileIntoTheWindow) {
    test::ComApartment apartment;
    test::ComPtr<ItolvexCOM> com = test::ServerModule::get().create();
    const test::TestWindow client(WS_POPUP | WS_VISIBLE, 40, 40, 96, 64);
    const HWND window = client.get();
    ASSERT_TRUE(window);

    test::Bstr file(L"avi_files\\blue.avi");  // 16 x 16, one colour, 10 frames a second
    long avi = 0;
    ASSERT_EQ(com->PreviewAVIOpen(file.get(), &avi), S_OK);
    ASSERT_NE(avi, 0);
    VARIANT_BOOL r = 0;
    ASSERT_EQ(com->PreviewAVIControl(avi, START_AVI, static_cast<long>(reinterpret_cast<LONG_PTR>(window)), &r), S_OK);
    ASSERT_EQ(r, 1);
    __int64 frame = 0;
    EXPECT_TRUE(test::eventually([&] {
        test::pump_messages();
        return com->PreviewAVIGetPositionFrame(avi, &frame, &r) == S_OK && frame >= 3;
    }));
    const test::Capture shot = test::capture_client(window);
    ASSERT_EQ(shot.width, 96);
    // A square picture in a wider window: the picture in the middle, black bands beside it.
    EXPECT_NEAR(shot.share_of(0x2040C0), 64.0 * 64 / (96 * 64), 0.05);
    EXPECT_NEAR(shot.share_of(0x000000, 8), 32.0 * 64 / (96 * 64), 0.05);
    EXPECT_EQ(shot.at(4, 32), 0u);  // a band
    EXPECT_EQ(com->PreviewAVIClose(avi, &r), S_OK);
    EXPECT_EQ(r, 1);
}

}  // namespace
