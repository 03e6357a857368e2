// How fast the simulated cameras stream, for each camera at its full size
// and highest listed frame rate:
//
//   render fps     frames a second that the sensor renderer alone reaches
//                  (the same code the stream runs, in this process)
//   delivered fps  frames a second that reach a client's streaming callback
//                  through the full path: the camera's stream thread, the
//                  server's trampoline, the client's interface
//   dropped        frames the camera dropped meanwhile (its counter)
//   allocs/frame   heap allocations the SDK and the server made per frame
//
//   streaming_bench [--seconds N]   (default 10)
//   streaming_bench --brief         (1 second a camera, for CTest)
//
// It runs in the folder where the server sits beside the simulated SDK.

#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/server/import_counter.h"
#include "bench/server/server_object.h"
#include "idl/tolvexAPICOM_idl.h"
#include "platform/com_ptr.h"
#include "simulator/pixels/mosaic.h"
#include "simulator/pixels/raw_frame.h"
#include "tests/simulator/callback_client.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::ComPtr;

class Client final : public CallbackClient<ItolvexCOMStreamingCallback> {
public:
    STDMETHODIMP StreamingCallback(long, long data, unsigned long length) override {
        // A client that looks at its frame: the first and the last byte.
        const auto* frame = reinterpret_cast<const volatile unsigned char*>(static_cast<intptr_t>(data));
        checksum_ += frame[0] + frame[length - 1];
        frames.fetch_add(1, std::memory_order_relaxed);
        return S_OK;
    }
    std::atomic<long> frames{0};

private:
    unsigned checksum_ = 0;
};

ComPtr<ItolvexCOM> create_server_object() {
    ComPtr<ItolvexCOM> object = bench::load_server_object();
    if (!object) return object;
    HMODULE server = GetModuleHandleW(L"tolvexAPICOM.dll");
    HMODULE sdk = GetModuleHandleW(L"tolvexapi.dll");
    if (!bench::count_allocations_of(server) || !sdk || !bench::count_allocations_of(sdk))
        std::printf("cannot count the allocations of the server and the SDK\n");
    return object;
}

struct Camera {
    long number, width, height, bits;
    long filter;
    float rate;
};

// The sensor renderer alone, on the camera's own sensor and settings.
double render_fps(const Camera& c, double seconds) {
    using namespace tolvexsim::pixels;
    SensorRenderer renderer({c.width, c.height, static_cast<ColourFilter>(c.filter), c.bits, 1});
    Readout readout;
    readout.width = c.width, readout.height = c.height, readout.pixel_format = tolvexsim::pixels::PF_8;
    ExposureSettings exposure;
    exposure.exposure_ms = 1;
    std::vector<unsigned char> frame(static_cast<size_t>(c.width) * c.height);
    renderer.render(readout, exposure, {}, 0, frame.data());  // the scene's tables
    const auto start = Clock::now();
    long n = 0;
    while (Clock::now() - start < std::chrono::duration<double>(seconds))
        renderer.render(readout, exposure, {}, ++n, frame.data());
    return n / std::chrono::duration<double>(Clock::now() - start).count();
}

float dropped(ItolvexCOM& object, long camera) {
    float value = 0;
    long flags = 0;
    VARIANT_BOOL ok = 0;
    object.GetProperty(camera, static_cast<TOLVEX_PROPERTY>(4097), &value, &flags, &ok);
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 10;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--brief"))
            seconds = 1;
        else if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::atof(argv[++i]);
    }
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ComPtr<ItolvexCOM> object = create_server_object();
    if (!object) {
        std::printf("cannot create the server's object beside the simulated SDK\n");
        return 1;
    }
    long count = 0;
    object->NumCameras(&count);
    std::printf("%-7s %-10s %9s %10s %8s %13s %8s %8s %12s\n", "camera", "size", "listed", "render fps", "x listed",
                "delivered fps", "dropped", "seconds", "allocs/frame");
    int status = 0;
    for (long number = 0; number < count; ++number) {
        long handle = 0, flags = 0;
        VARIANT_BOOL ok = 0;
        object->CameraOpen(number, &handle);
        Camera c{number, 0, 0, 0, 0, 0};
        float value = 0, rates[16] = {};
        long listed = 0;
        object->GetProperty(handle, MAX_WIDTH, &value, &flags, &ok), c.width = static_cast<long>(value);
        object->GetProperty(handle, MAX_HEIGHT, &value, &flags, &ok), c.height = static_cast<long>(value);
        object->GetProperty(handle, COLOR_FORMAT, &value, &flags, &ok), c.filter = static_cast<long>(value);
        object->GetTruePixelDepth(handle, &c.bits, &ok);
        object->EnumAvailableFrameRates(handle, 16, rates, &listed);
        c.rate = rates[0];
        const double rendered = render_fps(c, seconds < 2 ? 0.5 : 2);

        TOLVEX_FRAME_FORMAT_COM format{0, 0, c.width, c.height, PF_8, 1, 0, 1, 0};
        object->SetFormat(handle, &format, c.rate, &ok);
        object->SetProperty(handle, exposure, 1, static_cast<TOLVEX_PROP_FLAG>(0),
                            &ok);  // the frame period is the rate's
        Client client;
        long id = 0, context = 0;
        object->AddStreamingCallback(handle, &client, &context, &id);
        object->StreamVideoControl(handle, START_STREAMING, 0, &ok);
        // Measured from the first frame on.
        const auto wait_until = Clock::now() + std::chrono::seconds(10);
        while (client.frames == 0 && Clock::now() < wait_until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const long frames0 = client.frames;
        const float dropped0 = dropped(*object.get(), handle);
        const long long allocations0 = bench::allocations();
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const long frames = client.frames - frames0;
        const long long allocations = bench::allocations() - allocations0;
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        const float lost = dropped(*object.get(), handle) - dropped0;
        object->StreamVideoControl(handle, STOP_STREAMING, 0, &ok);
        object->RemoveStreamingCallback(handle, id, &ok);
        object->CameraClose(handle, &ok);
        if (frames == 0) status = 1;
        char size[32];
        std::snprintf(size, sizeof size, "%ldx%ld", c.width, c.height);
        std::printf("%-7s %-10s %9.1f %10.1f %8.2f %13.1f %8.0f %8.1f %12.2f\n",
                    (std::to_string(number) + (c.filter ? " col" : " mono")).c_str(), size, c.rate, rendered,
                    rendered / c.rate, frames / elapsed, lost, elapsed, frames ? double(allocations) / frames : 0.0);
    }
    if (status) std::printf("failed: a camera delivered no frame\n");
    object.reset();
    CoUninitialize();
    return status;
}
