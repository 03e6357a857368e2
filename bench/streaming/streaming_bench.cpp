// How fast the simulated cameras stream, for each camera at its full size
// and highest listed frame rate: the two default cameras, and a third that
// replays a raw recording of the colour camera (written here, removed at
// the end) through a configuration of the three:
//
//   render fps     frames a second that the sensor renderer alone reaches
//                  (the same code the stream runs, in this process), or for
//                  the replayed camera the readout of the source's samples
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
#include "idl/tolvexAPICOM_idl.h"
#include "platform/com_ptr.h"
#include "simulator/avi/avi_writer.h"
#include "simulator/pixels/mosaic.h"
#include "simulator/pixels/raw_frame.h"
#include "simulator/pixels/replay.h"
#include "simulator/win/avi_files.h"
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
    HMODULE server = LoadLibraryW(L"tolvexAPICOM.dll");
    if (!server) return {};
    HMODULE sdk = GetModuleHandleW(L"tolvexapi.dll");
    if (!bench::count_allocations_of(server) || !sdk || !bench::count_allocations_of(sdk))
        std::printf("cannot count the allocations of the server and the SDK\n");
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    auto get =
        reinterpret_cast<GetClassObject>(reinterpret_cast<void (*)()>(GetProcAddress(server, "DllGetClassObject")));
    ComPtr<IClassFactory> factory;
    ComPtr<ItolvexCOM> object;
    if (!get || FAILED(get(CLSID_tolvexCOM, IID_IClassFactory, reinterpret_cast<void**>(factory.put())))) return {};
    factory->CreateInstance(nullptr, IID_ItolvexCOM, reinterpret_cast<void**>(object.put()));
    return object;
}

struct Camera {
    long number, width, height, bits;
    long filter;
    float rate;
};

// The sensor renderer alone, on the camera's own sensor and settings: the
// scene, or (replayed) the readout of a source's samples.
double render_fps(const Camera& c, double seconds, bool replayed) {
    using namespace tolvexsim::pixels;
    const SensorInfo sensor{c.width, c.height, static_cast<ColourFilter>(c.filter), c.bits, 1};
    SensorRenderer renderer(sensor);
    Readout readout;
    readout.width = c.width, readout.height = c.height, readout.pixel_format = tolvexsim::pixels::PF_8;
    ExposureSettings exposure;
    exposure.exposure_ms = 1;
    std::vector<unsigned char> frame(static_cast<size_t>(c.width) * c.height);
    std::vector<uint16_t> samples(frame.size(), 1000);
    exposure.noise = !replayed;
    auto render = [&](long n) {
        if (replayed)
            render_samples(sensor, samples.data(), readout, exposure, 1 << (c.bits - 6), n, frame.data());
        else
            renderer.render(readout, exposure, {}, n, frame.data());
    };
    render(0);  // the scene's tables
    const auto start = Clock::now();
    long n = 0;
    while (Clock::now() - start < std::chrono::duration<double>(seconds)) render(++n);
    return n / std::chrono::duration<double>(Clock::now() - start).count();
}

// The configuration of the run: the two default cameras as they are, and a
// third that replays a raw recording of the first's full size at 60 frames
// a second (frames of its scene). Both files are removed at the end.
class ReplaySetup {
public:
    static constexpr int kFrames = 12;
    ReplaySetup() {
        using namespace tolvexsim;
        avi::VideoFormat f;
        f.width = 2048, f.height = 1536, f.kind = avi::AviKind::Raw, f.filter = pixels::ColourFilter::RGGB;
        f.significant_bits = 12, f.bytes_per_sample = 2, f.rate = 60;
        std::unique_ptr<avi::ByteSink> sink;
        std::unique_ptr<avi::AviWriter> writer;
        if (create_avi_sink(kSource, sink) || avi::AviWriter::create(std::move(sink), f, writer)) return;
        pixels::SensorRenderer renderer({f.width, f.height, f.filter, f.significant_bits, 1});
        pixels::Readout readout;
        readout.width = f.width, readout.height = f.height, readout.pixel_format = pixels::PF_16;
        std::vector<uint8_t> frame(size_t(f.width) * f.height * 2);
        for (int i = 0; i < kFrames; ++i) {
            renderer.render(readout, {}, {}, i, frame.data());
            if (writer->add_frame(frame.data())) return;
        }
        if (writer->finish()) return;
        const HANDLE file = CreateFileW(kConfig, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return;
        const char text[] =
            "[Camera0]\nModel=TSC-2048C\nWidth=2048\nHeight=1536\nColourFilter=RGGB\nBits=12\nSerial=20480001\n"
            "FrameRates=60,30,15,7.5\n[Camera1]\nModel=TSM-1280M\nWidth=1280\nHeight=1024\nBits=10\n"
            "Serial=12800002\nFrameRates=100,60,30,15\n[Camera2]\nModel=Replay\nSource=streaming_bench.avi\n"
            "Serial=3\n";
        DWORD written = 0;
        ready_ = WriteFile(file, text, sizeof text - 1, &written, nullptr) && written == sizeof text - 1;
        CloseHandle(file);
        if (ready_) SetEnvironmentVariableW(L"TOLVEX_SIM_CONFIG", kConfig);
    }
    ~ReplaySetup() {
        DeleteFileW(kSource);
        DeleteFileW(kConfig);
    }
    ReplaySetup(const ReplaySetup&) = delete;
    ReplaySetup& operator=(const ReplaySetup&) = delete;
    bool ready() const { return ready_; }

private:
    static constexpr const wchar_t* kSource = L"streaming_bench.avi";
    static constexpr const wchar_t* kConfig = L"streaming_bench.ini";
    bool ready_ = false;
};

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
    const ReplaySetup replay;
    if (!replay.ready()) std::printf("cannot write the replayed camera's source: the default cameras only\n");
    ComPtr<ItolvexCOM> object = create_server_object();
    if (!object) {
        std::printf("cannot create the server's object beside the simulated SDK\n");
        return 1;
    }
    long count = 0;
    object->NumCameras(&count);
    std::printf("%-8s %-10s %9s %10s %8s %13s %8s %8s %12s\n", "camera", "size", "listed", "render fps", "x listed",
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
        const bool replayed = replay.ready() && number == 2;
        const double rendered = render_fps(c, seconds < 2 ? 0.5 : 2, replayed);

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
        std::printf("%-8s %-10s %9.1f %10.1f %8.2f %13.1f %8.0f %8.1f %12.2f\n",
                    (std::to_string(number) + (replayed ? " replay" : c.filter ? " col" : " mono")).c_str(), size, c.rate, rendered,
                    rendered / c.rate, frames / elapsed, lost, elapsed, frames ? double(allocations) / frames : 0.0);
    }
    if (status) std::printf("failed: a camera delivered no frame\n");
    object.reset();
    CoUninitialize();
    return status;
}
