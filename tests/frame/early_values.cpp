// Prints every [out] value that the read-back scripts read late-bound, read
// here early-bound through the virtual table, one line a call in the same
// form: "Method camera [argument]: value value ..." or ": failed".
//   early_values.exe VIDEO.avi
#include <windows.h>

#include <cstdarg>
#include <cstdio>

#include "idl/tolvexAPICOM_idl.h"

namespace {

// Set once by wmain before the helpers run, and released there; they use it without a reference of
// their own.
ItolvexCOM* api = nullptr;

// A negative camera or argument is left out of the line. `format` starts each value with a space,
// so property 5 of camera 0 with value 1.5 and flags 2 prints "GetProperty 0 5: 1.5 2". A failed
// call prints none of its values.
void line(const char* method, long camera, long argument, bool ok, const char* format, ...) {
    std::printf("%s", method);
    if (camera >= 0) std::printf(" %ld", camera);
    if (argument >= 0) std::printf(" %ld", argument);
    if (!ok) {
        std::printf(": failed\n");
        return;
    }
    std::printf(":");
    va_list values;
    va_start(values, format);
    // Variadic floats arrive as doubles, and %.7g rounds away the digits this exposes: 0.1f prints
    // as 0.1. The other arguments must match their conversions exactly, hence the casts of enums
    // to int by the callers.
    std::vprintf(format, values);
    va_end(values);
    std::printf("\n");
}

// Lines carry the camera's number, not the handle `h`, which is an opaque value of this session.
void camera_values(long number) {
    long h = 0;
    VARIANT_BOOL ok = 0;
    api->CameraOpen(number, &h);
    // Tries each number from 0 to 120, whether or not the camera has such a property; those it
    // refuses print as failed.
    for (long p = 0; p <= 120; ++p) {
        // Declared inside the loop so that each property starts from zeros and shows nothing of
        // the one before.
        float value = 0, low = 0, high = 0, fallback = 0;
        long flags = 0, range_flags = 0;
        api->GetProperty(h, static_cast<TOLVEX_PROPERTY>(p), &value, &flags, &ok);
        line("GetProperty", number, p, ok, " %.7g %ld", value, flags);
        api->PropertyRange(h, static_cast<TOLVEX_PROPERTY>(p), &low, &high, &fallback, &range_flags, &ok);
        line("PropertyRange", number, p, ok, " %.7g %.7g %.7g %ld", low, high, fallback, range_flags);
    }
    TOLVEX_FRAME_FORMAT_COM f{};
    float rate = 0;
    api->GetFormat(h, &f, &rate, &ok);
    line("GetFormat", number, -1, ok, " %ld %ld %ld %ld %d %d %d %d %d %.7g", f.xOffset, f.yOffset, f.width,
         f.height, static_cast<int>(f.pixelFormat), f.subSample_binning_X, f.flagsX, f.subSample_binning_Y,
         f.flagsY, rate);
    TOLVEX_VERSION_COM v{};
    api->QueryVersion(h, &v, &ok);
    line("QueryVersion", number, -1, ok, " %ld %ld %ld %ld %ld %ld %ld", v.firmware, v.fpga, v.api, v.driver,
         v.serialnumber, v.reserved, v.COM);
    // Shared by the calls below; each value is printed before the next call overwrites it.
    long a = 0, b = 0, c = 0, d = 0;
    api->GetCameraId(h, &a, &ok);
    line("GetCameraId", number, -1, ok, " %ld", a);
    api->GetTruePixelDepth(h, &a, &ok);
    line("GetTruePixelDepth", number, -1, ok, " %ld", a);
    api->QueryExternInterface(h, &a, &ok);
    line("QueryExternInterface", number, -1, ok, " %ld", a);
    api->GetResolutionSize(h, &a, &b, &ok);
    line("GetResolutionSize", number, -1, ok, " %ld %ld", a, b);
    api->AutoRoiGet(h, &a, &b, &c, &d, &ok);
    line("AutoRoiGet", number, -1, ok, " %ld %ld %ld %ld", a, b, c, d);
    TOLVEX_IMAGE_FORMAT_COM image{};
    image.Size = sizeof image;
    api->GetStillImageFormat(h, &image, &ok);
    line("GetStillImageFormat", number, -1, ok, " %ld %ld %ld %d %ld", image.Size, image.width, image.height,
         static_cast<int>(image.pixelFormat), image.ImageSize);
    // Clears the still format's answer so that none of it can show up as the video format's. This
    // also zeroes Size, which has to be set again.
    image = {};
    image.Size = sizeof image;
    api->GetVideoImageFormat(h, &image, &ok);
    line("GetVideoImageFormat", number, -1, ok, " %ld %ld %ld %d %ld", image.Size, image.width, image.height,
         static_cast<int>(image.pixelFormat), image.ImageSize);
    TOLVEX_COLOR_FORMAT colour{};
    // Passed by address but not printed, as it is not one of the values being compared.
    long in_flags = 0;
    api->GetColorFormat(h, &colour, &in_flags, &ok);
    line("GetColorFormat", number, -1, ok, " %d", static_cast<int>(colour));
    TOLVEX_FLIPPING flipping{};
    api->GetFlipping(h, &flipping, &in_flags, &ok);
    line("GetFlipping", number, -1, ok, " %d", static_cast<int>(flipping));
    TOLVEX_PIXEL_FORMAT preview{};
    api->QueryRgbPreviewPixelFormat(h, &preview, &ok);
    line("QueryRgbPreviewPixelFormat", number, -1, ok, " %d", static_cast<int>(preview));
    unsigned char gpo = 0, gpi = 0;
    // The two unsigned chars are promoted to int when passed on to line(), which is why %d fits
    // them.
    api->GpioRead(h, &gpo, &gpi, &ok);
    line("GpioRead", number, -1, ok, " %d %d", gpo, gpi);
    float progress = 0;
    api->AutoFocusQueryProgress(h, &progress, &ok);
    line("AutoFocusQueryProgress", number, -1, ok, " %.7g", progress);
    api->QueryDisplayFrameRate(h, &progress, &ok);
    line("QueryDisplayFrameRate", number, -1, ok, " %.7g", progress);
    api->CameraClose(h, &ok);
}

void video_values(const wchar_t* path) {
    // The caller owns a BSTR passed in, so it is freed here once the file has been opened.
    BSTR name = SysAllocString(path);
    long avi = 0;
    api->PreviewAVIOpen(name, &avi);
    SysFreeString(name);
    VARIANT_BOOL ok = 0;
    long w = 0, h = 0, kind = 0, bits = 0;
    api->PreviewAVIGetFormat(avi, &w, &h, &kind, &bits, &ok);
    line("PreviewAVIGetFormat", -1, -1, ok, " %ld %ld %ld %ld", w, h, kind, bits);
    // These values are 64-bit, unlike the longs above, and need %lld. n[0] is reused by each call
    // after its line is printed.
    __int64 n[4] = {};
    api->PreviewAVIGetFrameCount(avi, &n[0], &ok);
    line("PreviewAVIGetFrameCount", -1, -1, ok, " %lld", n[0]);
    float rate = 0;
    api->PreviewAVIGetFrameRate(avi, &rate, &ok);
    line("PreviewAVIGetFrameRate", -1, -1, ok, " %.7g", rate);
    api->PreviewAVIGetDuration(avi, &n[0], &n[1], &n[2], &n[3], &ok);
    line("PreviewAVIGetDuration", -1, -1, ok, " %lld %lld %lld %lld", n[0], n[1], n[2], n[3]);
    // Nothing seeks before the two position reads, so they show where the file stands after
    // opening.
    api->PreviewAVIGetPositionFrame(avi, &n[0], &ok);
    line("PreviewAVIGetPositionFrame", -1, -1, ok, " %lld", n[0]);
    api->PreviewAVIGetPositionTime(avi, &n[0], &n[1], &n[2], &n[3], &ok);
    line("PreviewAVIGetPositionTime", -1, -1, ok, " %lld %lld %lld %lld", n[0], n[1], n[2], n[3]);
    api->PreviewAVIClose(avi, &ok);
}

}  // namespace

// Exits with 2 for wrong usage and 3 when the server cannot be created. Calls that fail later
// appear in the output as failed lines and leave the exit code at 0.
int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return std::fprintf(stderr, "usage: early_values VIDEO.avi\n"), 2;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(L"TolvexAPICOM.tolvexCOM", &clsid)) ||
        FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ItolvexCOM, reinterpret_cast<void**>(&api))))
        return std::fprintf(stderr, "the server cannot be created\n"), 3;
    long cameras = 0;
    api->NumCameras(&cameras);
    for (long number = 0; number < cameras; ++number) camera_values(number);
    video_values(argv[1]);
    // Released before CoUninitialize, which may unload the module that holds the object's code.
    api->Release();
    CoUninitialize();
    return 0;
}
