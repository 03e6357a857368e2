// How fast and how soon the simulated cameras stream, each at its full size
// and highest listed frame rate: the two default cameras, and a third that
// replays a raw recording of the colour camera (written here, removed at
// the end) through a configuration of the three. Three tables:
//
//   each camera alone     its streaming callback
//   all cameras at once   their streaming callbacks
//   all, with previews    their RGB preview callbacks (24-bit), so that
//                         the SDK converts every frame before the call
//
// with, per camera:
//
//   render fps     (alone) frames a second that the sensor renderer alone
//                  reaches (the same code the stream runs, in this process),
//                  or for the replayed camera the readout of its samples
//   delivered fps  frames a second that reach the client's callback through
//                  the full path: the camera's stream threads, the server's
//                  trampoline, the client's interface
//   dropped        frames the camera dropped meanwhile (its counter)
//   latency        from the end of a frame's exposure (the simulator's
//                  clock) to the client's callback, as the callback's first
//                  call (the simulator's SIM_FRAME_AGE) reads it: median,
//                  99th percentile and maximum in microseconds, and the
//                  99th percentile as a share of the frame period
//   CPU/frame      the process's CPU time per delivered frame (all cameras
//                  of the table together), in milliseconds
//   allocs/frame   heap allocations the SDK and the server made per frame
//
//   streaming_bench [--seconds N] [--config FILE]   (default 10 s a table)
//   streaming_bench --brief                         (1 second, for CTest)
//
// --config names a simulator configuration instead (four_cameras.ini here:
// four colour cameras at 60 frames a second). It runs in the folder where the
// server sits beside the simulated SDK; `taskset -c 0-1` limits it to cores.

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/server/import_counter.h"
#include "bench/server/server_object.h"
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

constexpr auto kFrameAge = static_cast<TOLVEX_PROPERTY>(4102);
constexpr auto kFramesDropped = static_cast<TOLVEX_PROPERTY>(4097);

// What a camera's callbacks saw: frames, and each measured frame's latency.
// Written on the camera's delivery thread only; read once its stream stopped.
class Arrivals {
public:
    Arrivals(ItolvexCOM& object, long camera) : object_(object), camera_(camera) { latency_us_.reserve(1 << 16); }

    void arrived(const unsigned char* frame, unsigned long length) {
        float age = 0;
        long flags = 0;
        VARIANT_BOOL ok = 0;
        object_.GetProperty(camera_, kFrameAge, &age, &flags, &ok);
        // A client that looks at its frame: the first and the last byte.
        checksum_ += frame[0] + frame[length - 1];
        if (measuring.load(std::memory_order_acquire) && latency_us_.size() < latency_us_.capacity())
            latency_us_.push_back(age);
        frames.fetch_add(1, std::memory_order_relaxed);
    }

    std::vector<float>& latencies() { return latency_us_; }
    std::atomic<long> frames{0};
    std::atomic<bool> measuring{false};

private:
    ItolvexCOM& object_;
    const long camera_;
    std::vector<float> latency_us_;
    unsigned checksum_ = 0;
};

class StreamClient final : public CallbackClient<ItolvexCOMStreamingCallback> {
public:
    explicit StreamClient(Arrivals& arrivals) : arrivals_(arrivals) {}
    STDMETHODIMP StreamingCallback(long, long data, unsigned long length) override {
        arrivals_.arrived(reinterpret_cast<const unsigned char*>(static_cast<intptr_t>(data)), length);
        return S_OK;
    }

private:
    Arrivals& arrivals_;
};

class PreviewClient final : public CallbackClient<ItolvexCOMRGBPreviewCallback> {
public:
    explicit PreviewClient(Arrivals& arrivals) : arrivals_(arrivals) {}
    STDMETHODIMP RGBPreviewCallback(long, long data, unsigned long length, unsigned long) override {
        arrivals_.arrived(reinterpret_cast<const unsigned char*>(static_cast<intptr_t>(data)), length);
        return S_OK;
    }

private:
    Arrivals& arrivals_;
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

struct CameraInfo {
    long number, width, height, bits;
    long filter;
    float rate;
    bool replayed;
};

// The sensor renderer alone, on the camera's own sensor and settings: the
// scene, or (replayed) the readout of a source's samples.
double render_fps(const CameraInfo& c, double seconds) {
    using namespace tolvexsim::pixels;
    const SensorInfo sensor{c.width, c.height, static_cast<ColourFilter>(c.filter), c.bits, 1};
    SensorRenderer renderer(sensor);
    Readout readout;
    readout.width = c.width, readout.height = c.height, readout.pixel_format = tolvexsim::pixels::PF_8;
    ExposureSettings exposure;
    exposure.exposure_ms = 1;
    std::vector<unsigned char> frame(static_cast<size_t>(c.width) * c.height);
    std::vector<uint16_t> samples(frame.size(), 1000);
    exposure.noise = !c.replayed;
    auto render = [&](long n) {
        if (c.replayed)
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
    object.GetProperty(camera, kFramesDropped, &value, &flags, &ok);
    return value;
}

double process_cpu_ms() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto ms = [](FILETIME t) { return ((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e4; };
    return ms(kernel) + ms(user);
}

// One open camera, streaming at its full size and top rate to one client.
struct Session {
    ItolvexCOM& object;
    CameraInfo c{};
    long handle = 0, callback = 0;
    bool preview = false;
    std::unique_ptr<Arrivals> arrivals;
    std::unique_ptr<StreamClient> stream_client;
    std::unique_ptr<PreviewClient> preview_client;
    long frames0 = 0;
    float dropped0 = 0;

    Session(ItolvexCOM& o, long number, bool replayed) : object(o) {
        long flags = 0;
        VARIANT_BOOL ok = 0;
        object.CameraOpen(number, &handle);
        c.number = number;
        c.replayed = replayed;
        float value = 0, rates[16] = {};
        long listed = 0;
        object.GetProperty(handle, MAX_WIDTH, &value, &flags, &ok), c.width = static_cast<long>(value);
        object.GetProperty(handle, MAX_HEIGHT, &value, &flags, &ok), c.height = static_cast<long>(value);
        object.GetProperty(handle, COLOR_FORMAT, &value, &flags, &ok), c.filter = static_cast<long>(value);
        object.GetTruePixelDepth(handle, &c.bits, &ok);
        object.EnumAvailableFrameRates(handle, 16, rates, &listed);
        c.rate = rates[0];
        TOLVEX_FRAME_FORMAT_COM format{0, 0, c.width, c.height, PF_8, 1, 0, 1, 0};
        object.SetFormat(handle, &format, c.rate, &ok);
        // A short exposure: the frame period is the rate's.
        object.SetProperty(handle, exposure, 1, static_cast<TOLVEX_PROP_FLAG>(0), &ok);
    }
    ~Session() {
        VARIANT_BOOL ok = 0;
        object.CameraClose(handle, &ok);
    }

    void start(bool with_preview) {
        preview = with_preview;
        arrivals = std::make_unique<Arrivals>(object, handle);
        long context = 0;
        VARIANT_BOOL ok = 0;
        if (preview) {
            preview_client = std::make_unique<PreviewClient>(*arrivals);
            object.AddRgbPreviewCallback(handle, preview_client.get(), &context, PF_24, &callback);
        } else {
            stream_client = std::make_unique<StreamClient>(*arrivals);
            object.AddStreamingCallback(handle, stream_client.get(), &context, &callback);
        }
        object.StreamVideoControl(handle, START_STREAMING, 0, &ok);
    }
    void begin_measuring() {
        frames0 = arrivals->frames;
        dropped0 = dropped(object, handle);
        arrivals->measuring = true;
    }
    // Frames and drops since begin_measuring().
    std::pair<long, float> end_measuring() {
        arrivals->measuring = false;
        return {arrivals->frames - frames0, dropped(object, handle) - dropped0};
    }
    void stop() {
        VARIANT_BOOL ok = 0;
        object.StreamVideoControl(handle, STOP_STREAMING, 0, &ok);
        if (preview)
            object.RemoveRgbPreviewCallback(handle, callback, &ok);
        else
            object.RemoveStreamingCallback(handle, callback, &ok);
    }
};

float percentile(std::vector<float>& sorted, double p) {
    if (sorted.empty()) return 0;
    return sorted[std::min(sorted.size() - 1, static_cast<size_t>(p * (sorted.size() - 1) + 0.5))];
}

// Streams the sessions at once for `seconds` (from each one's first frame
// on) and prints a row for each; false when one delivered no frame.
bool measure(std::vector<Session*> sessions, bool preview, double seconds, bool with_render_fps) {
    for (Session* s : sessions) s->start(preview);
    const auto give_up = Clock::now() + std::chrono::seconds(10);
    for (Session* s : sessions)
        while (s->arrivals->frames == 0 && Clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (Session* s : sessions) s->begin_measuring();
    const long long allocations0 = bench::allocations();
    const double cpu0 = process_cpu_ms();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    std::vector<std::pair<long, float>> counts;
    for (Session* s : sessions) counts.push_back(s->end_measuring());
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = process_cpu_ms() - cpu0;
    const long long allocations = bench::allocations() - allocations0;
    for (Session* s : sessions) s->stop();
    long total = 0;
    for (auto [frames, lost] : counts) total += frames;
    bool ok = true;
    for (size_t i = 0; i < sessions.size(); ++i) {
        Session& s = *sessions[i];
        const auto [frames, lost] = counts[i];
        std::vector<float>& latency = s.arrivals->latencies();
        std::sort(latency.begin(), latency.end());
        const float p99 = percentile(latency, 0.99);
        const double period_us = 1e6 / s.c.rate;
        char size[32], render[16] = "-";
        std::snprintf(size, sizeof size, "%ldx%ld", s.c.width, s.c.height);
        if (with_render_fps) std::snprintf(render, sizeof render, "%.1f", render_fps(s.c, seconds < 2 ? 0.5 : 2));
        std::printf("%-8s %-10s %7.1f %8s %10.1f %7.0f %8.0f %8.0f %8.0f %7.1f%% %9.2f %12.2f\n",
                    (std::to_string(s.c.number) + (s.c.replayed ? " replay" : s.c.filter ? " col" : " mono")).c_str(), size, s.c.rate, render,
                    frames / elapsed, lost, percentile(latency, 0.5), p99, latency.empty() ? 0.f : latency.back(),
                    100 * p99 / period_us, total ? cpu / total : 0.0, total ? double(allocations) / total : 0.0);
        if (frames == 0) ok = false;
    }
    return ok;
}

void print_header(const char* title) {
    std::printf("\n%s\n%-8s %-10s %7s %8s %10s %7s %8s %8s %8s %8s %9s %12s\n", title, "camera", "size", "listed",
                "render", "delivered", "dropped", "median", "p99", "max", "p99", "CPU ms", "allocs/frame");
    std::printf("%-8s %-10s %7s %8s %10s %7s %8s %8s %8s %8s %9s\n", "", "", "fps", "fps", "fps", "", "us", "us",
                "us", "/period", "/frame");
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 10;
    bool configured = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--brief"))
            seconds = 1;
        else if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--config") && i + 1 < argc)
            configured = SetEnvironmentVariableA("TOLVEX_SIM_CONFIG", argv[++i]);
    }
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    std::optional<ReplaySetup> replay;
    if (!configured) {
        replay.emplace();
        if (!replay->ready()) std::printf("cannot write the replayed camera's source: the default cameras only\n");
    }
    ComPtr<ItolvexCOM> object = create_server_object();
    if (!object) {
        std::printf("cannot create the server's object beside the simulated SDK\n");
        return 1;
    }
    long count = 0;
    object->NumCameras(&count);
    DWORD_PTR process_cores = 0, system_cores = 0;
    GetProcessAffinityMask(GetCurrentProcess(), &process_cores, &system_cores);
    std::printf("streaming benchmark: %ld cameras, %.1f s a table, %d of %d cores\n", count, seconds,
                std::popcount(static_cast<unsigned long long>(process_cores)),
                std::popcount(static_cast<unsigned long long>(system_cores)));
    bool ok = true;
    {
        std::vector<std::unique_ptr<Session>> sessions;
        std::vector<Session*> all;
        for (long number = 0; number < count; ++number) {
            sessions.push_back(std::make_unique<Session>(*object.get(), number, replay && replay->ready() && number == 2));
            all.push_back(sessions.back().get());
        }
        print_header("each camera alone, streaming callback");
        for (Session* s : all) ok = measure({s}, false, seconds, true) && ok;
        if (count > 1) {
            print_header("all cameras at once, streaming callbacks");
            ok = measure(all, false, seconds, false) && ok;
        }
        print_header("all cameras at once, RGB preview callbacks (24-bit, converted by the SDK)");
        ok = measure(all, true, seconds, false) && ok;
    }
    if (!ok) std::printf("failed: a camera delivered no frame\n");
    object.reset();
    CoUninitialize();
    return ok ? 0 : 1;
}
