// A small camera job in C++, early-bound through the virtual table of
// ItolvexCOM as declared in tolvexAPICOM.h (the header that widl generates
// from the type library's IDL; the install folder has it in include/):
//   camera_job.exe [FILE.png]
// creates the object by its ProgID, opens camera 0, reads its exposure and
// the exposure's range, sets a new exposure, takes one snapshot into a buffer
// below 2 GiB, converts it to 24-bit colour (or 8-bit grey for a mono camera),
// measures its intensity and saves it as FILE (default camera_job.png in
// %TEMP%\tolvex-samples, made when missing).
//
// Every failure prints the SDK's last error code with its name and meaning
// (the SDK's table, tolvexsim_error_table.inc beside this file); the exit code is 0 on
// success, 1 when the SDK refused a call, 3 when the server cannot be created.

#include <windows.h>

#include <cstdio>

#include "low_buffer.h"
#include "tolvexAPICOM_idl.h"

namespace {

// A COM reference, released when it goes.
template <class Interface>
struct Reference {
    Interface* pointer = nullptr;
    ~Reference() {
        if (pointer) pointer->Release();
    }
    Interface* operator->() const { return pointer; }
};

struct ComScope {
    ComScope() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    ~ComScope() { CoUninitialize(); }
};

struct ErrorName {
    long code;
    const char* text;
};
constexpr ErrorName kErrors[] = {
#define TOLVEXSIM_ERROR(name, code, meaning) {code, #name ": " meaning},
#include "tolvexsim_error_table.inc"
#undef TOLVEXSIM_ERROR
};

const char* error_text(long code) {
    for (const ErrorName& e : kErrors)
        if (e.code == code) return e.text;
    return "not in the SDK's table";
}

// The server's booleans are 1 for success (not VARIANT_TRUE); test for zero.
bool failed(ItolvexCOM* camera_api, long camera, VARIANT_BOOL ok, const char* what) {
    if (ok) return false;
    // Without a camera (its opening failed) only the SDK's own last error tells.
    long code = 0;
    if (camera) camera_api->GetLastErrorForCamera(camera, &code);
    if (!code) camera_api->GetLastError(&code);
    std::fprintf(stderr, "%s failed: SDK error %ld (%s)\n", what, code, error_text(code));
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    wchar_t default_file[MAX_PATH] = L"camera_job.png";
    const DWORD temp = GetTempPathW(MAX_PATH - 40, default_file);
    if (temp && temp < MAX_PATH - 40) {
        wcscat(default_file, L"tolvex-samples");
        CreateDirectoryW(default_file, nullptr);
        wcscat(default_file, L"\\camera_job.png");
    }
    const wchar_t* file = argc > 1 ? argv[1] : default_file;
    ComScope com;
    CLSID clsid;
    Reference<ItolvexCOM> api;
    if (FAILED(CLSIDFromProgID(L"TolvexAPICOM.tolvexCOM", &clsid)) ||
        FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ItolvexCOM,
                                reinterpret_cast<void**>(&api.pointer)))) {
        std::fprintf(stderr, "the server cannot be created: run regsvr32 tolvexAPICOM.dll\n");
        return 3;
    }

    long camera = 0;
    api->CameraOpen(0, &camera);
    if (!camera) return failed(api.pointer, 0, 0, "CameraOpen(0)");
    VARIANT_BOOL ok = 0;

    // The exposure (milliseconds) and its range, then a new value inside it.
    float exposure_now = 0, min = 0, max = 0, fallback = 0;
    long flags = 0;
    api->GetProperty(camera, exposure, &exposure_now, &flags, &ok);
    if (failed(api.pointer, camera, ok, "GetProperty(exposure)")) return 1;
    api->PropertyRange(camera, exposure, &min, &max, &fallback, &flags, &ok);
    if (failed(api.pointer, camera, ok, "PropertyRange(exposure)")) return 1;
    std::printf("exposure %g ms (from %g to %g, default %g)\n", exposure_now, min, max, fallback);
    const float wanted = exposure_now * 2 < max ? exposure_now * 2 : max;
    api->SetProperty(camera, exposure, wanted, static_cast<TOLVEX_PROP_FLAG>(0), &ok);
    if (failed(api.pointer, camera, ok, "SetProperty(exposure)")) return 1;
    std::printf("exposure set to %g ms\n", wanted);

    // The still frame's size, and a buffer for it where a 32-bit address reaches.
    TOLVEX_IMAGE_FORMAT_COM image{};
    api->GetStillImageFormat(camera, &image, &ok);
    if (failed(api.pointer, camera, ok, "GetStillImageFormat")) return 1;
    TOLVEX_FRAME_FORMAT_COM format{};
    float rate = 0;
    api->GetFormat(camera, &format, &rate, &ok);
    if (failed(api.pointer, camera, ok, "GetFormat")) return 1;
    LowBuffer frame(static_cast<size_t>(image.ImageSize));
    if (!frame) return std::fprintf(stderr, "no memory below 2 GiB\n"), 1;

    TOLVEX_SNAPSHOT_COM settings{};
    settings.exposure = wanted;
    settings.globalGain = settings.gainRed_Mag = settings.gainBlue_Cyan = 1;
    settings.gainGrn1_Yel1 = settings.gainGrn2_Yel2 = 1;
    settings.timeout = 5000;  // milliseconds
    settings.format = format;
    api->TakeSnapshot(camera, &settings, frame.address(), &ok);
    if (failed(api.pointer, camera, ok, "TakeSnapshot")) return 1;
    std::printf("snapshot of %ld x %ld\n", image.width, image.height);

    TOLVEX_COLOR_FORMAT filter = CF_MONO;
    api->GetColorFormat(camera, &filter, &flags, &ok);
    if (failed(api.pointer, camera, ok, "GetColorFormat")) return 1;
    const bool colour = filter != CF_MONO;
    LowBuffer picture(static_cast<size_t>(image.width) * image.height * (colour ? 3 : 1));
    if (!picture) return std::fprintf(stderr, "no memory below 2 GiB\n"), 1;
    TOLVEX_CONVERSION_COM conversion{HIGH_QUALITY, NO_MATRIX};
    if (colour)
        api->ConvertFrameToRgb24(camera, picture.address(), frame.address(), image.width, image.height,
                                 image.pixelFormat, &conversion, &ok);
    else
        api->ConvertFrameToGreyscale8(camera, picture.address(), frame.address(), image.width, image.height,
                                      image.pixelFormat, &conversion, &ok);
    if (failed(api.pointer, camera, ok, "converting the snapshot")) return 1;

    float mean = 0, red = 0, green1 = 0, green2 = 0, blue = 0;
    api->GetImageIntensity(camera, frame.address(), &image, 0, 0, image.width, image.height, &mean, &red, &green1,
                           &green2, &blue, &ok);
    if (failed(api.pointer, camera, ok, "GetImageIntensity")) return 1;
    std::printf("intensity %.1f (red %.1f, green %.1f and %.1f, blue %.1f)\n", mean, red, green1, green2, blue);

    BSTR name = SysAllocString(file);
    api->SaveImageEx(camera, image.width, image.height, colour ? PF_24 : PF_8, picture.address(), name, &ok);
    SysFreeString(name);
    if (failed(api.pointer, camera, ok, "SaveImageEx")) return 1;
    std::printf("saved %ls\n", file);

    api->CameraClose(camera, &ok);
    return failed(api.pointer, camera, ok, "CameraClose") ? 1 : 0;
}
