// A client that lets go of the SDK while a camera still streams: the library
// stays loaded (its stream thread runs on in mapped code), and the camera
// can still be closed through it afterwards.

#include <windows.h>

#include <gtest/gtest.h>

#include "sdk/tolvexapi.h"

namespace {

template <class F>
F lookup(HMODULE sdk, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(sdk, name)));
}

TEST(SimulatedSdkModule, StaysLoadedWhileItsThreadsMayRun) {
    HMODULE sdk = LoadLibraryW(L"tolvexapi.dll");
    ASSERT_NE(sdk, nullptr);
    auto open = lookup<decltype(&TolvexCameraOpen)>(sdk, "TolvexCameraOpen");
    auto stream = lookup<decltype(&TolvexStreamVideoControl)>(sdk, "TolvexStreamVideoControl");
    ASSERT_TRUE(open && stream);
    TOLVEX_HANDLE camera = open(1);
    ASSERT_NE(camera, nullptr);
    ASSERT_TRUE(stream(camera, 1 /* START_STREAMING */, nullptr));

    EXPECT_TRUE(FreeLibrary(sdk));
    Sleep(200);  // the stream goes on producing frames
    HMODULE again = GetModuleHandleW(L"tolvexapi.dll");
    ASSERT_EQ(again, sdk);
    auto close = lookup<decltype(&TolvexCameraClose)>(again, "TolvexCameraClose");
    EXPECT_TRUE(close(camera));
}

}  // namespace
