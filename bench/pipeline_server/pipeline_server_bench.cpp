// The conversion as a Windows client gets it: ConvertFrameToRgb24 of the
// server over the simulated SDK, with the SDK's default threads, bilinear
// and edge-aware, on the 8-bit RGGB frame that the native benchmark gives
// OpenCV. Prints one line a case, the best of the runs:
//
//   ours 2048x1536 bilinear 1.234
//
//   pipeline_server_bench [--repeats N] [--size WxH]...   (default 2048x1536 and 4000x3000)
//
// compare.sh runs it in turns with the native benchmark's peer and prints
// the ratios.

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/pipeline_native/bayer_scene.h"
#include "bench/server/server_object.h"
#include "simulator/model/low_memory.h"

namespace {

struct Size {
    int width, height;
};

long address_of(const void* block) { return static_cast<long>(reinterpret_cast<intptr_t>(block)); }

}  // namespace

int main(int argc, char** argv) {
    int repeats = 20;
    std::vector<Size> sizes;
    for (int i = 1; i < argc; ++i) {
        Size s{};
        if (!std::strcmp(argv[i], "--repeats") && i + 1 < argc) repeats = std::max(1, std::atoi(argv[++i]));
        if (!std::strcmp(argv[i], "--size") && i + 1 < argc && std::sscanf(argv[++i], "%dx%d", &s.width, &s.height) == 2)
            sizes.push_back(s);
    }
    if (sizes.empty()) sizes = {{2048, 1536}, {4000, 3000}};
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    int status = 0;
    {
        platform::ComPtr<ItolvexCOM> object = bench::load_server_object();
        long camera = 0;
        if (!object || FAILED(object->CameraOpen(0, &camera)) || !camera) {
            std::printf("cannot open the simulated colour camera through the server\n");
            return 1;
        }
        for (const Size& size : sizes) {
            const size_t pixels = static_cast<size_t>(size.width) * size.height;
            tolvexsim::LowBlock raw(tolvexsim::allocate_low(pixels)), bgr(tolvexsim::allocate_low(pixels * 3));
            if (!raw || !bgr) {
                std::printf("cannot allocate the frames below 2 GiB\n");
                status = 1;
                break;
            }
            bench::fill_bayer_scene(static_cast<unsigned char*>(raw.get()), size.width, size.height, 255);
            for (auto [method, name] : {std::pair{HIGH_QUALITY, "bilinear"}, std::pair{HIGHER_QUALITY, "edge-aware"}}) {
                TOLVEX_CONVERSION_COM params{method, NO_MATRIX};
                VARIANT_BOOL ok = VARIANT_FALSE;
                auto convert = [&] {
                    return object->ConvertFrameToRgb24(camera, address_of(bgr.get()), address_of(raw.get()),
                                                       size.width, size.height, PF_8, &params, &ok);
                };
                if (FAILED(convert()) || !ok) {
                    std::printf("failed: ConvertFrameToRgb24 %dx%d %s\n", size.width, size.height, name);
                    status = 1;
                    continue;
                }
                double best = 1e300;
                for (int i = 0; i < repeats; ++i) {
                    const auto start = std::chrono::steady_clock::now();
                    convert();
                    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
                }
                std::printf("ours %dx%d %s %.3f\n", size.width, size.height, name, best);
            }
        }
        VARIANT_BOOL ok = VARIANT_FALSE;
        object->CameraClose(camera, &ok);
    }
    CoUninitialize();
    return status;
}
