// The stress program: several threads at once create and release objects,
// call methods, add, replace and remove all three kinds of frame callback
// and release objects that still hold registrations, while both cameras
// deliver frames as fast as they can, with snapshots and property changes in
// between. It stops by itself after a time and a count, and reports what it
// did and what went wrong:
//
//   stress [--seconds S] [--threads N] [--objects N]
//
// run in a folder where the server sits beside a camera SDK: the recording
// SDK (build/tests/bin), whose registrations the program itself drives from
// two delivering threads, as a streaming SDK would; or the simulated SDK
// (build/tests/sim), whose two cameras stream on their own threads. The exit
// status is 0 only when no delivery came late (after the Remove that ended
// its registration, or the last release of its object, had returned), no
// delivery carried a context that no registration had, nothing crashed, every
// callback object's reference count is back where it started, the handle
// count and the private bytes did not grow from the first round to the last
// (past a small tolerance), and DllCanUnloadNow answers S_OK at the end.

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "idl/tolvexAPICOM_idl.h"
#include "simulator/model/low_memory.h"
#include "tests/recording_sdk/recording_sdk_control.h"

namespace {

struct Options {
    double seconds = 30;
    int threads = 4;  // client threads
    int objects = 4;  // private objects per client thread at most
    double round_seconds = 2.5;
    long steps_per_round = 10000;  // per client thread
    // The count bound: registrations at most, about twice what the time allows.
    uint32_t max_registrations() const {
        return static_cast<uint32_t>(std::clamp(seconds * 50000.0, 1.0 * (1 << 20), 1.0 * (1 << 28)));
    }
};

// ---- Where the run is ----------------------------------------------------------

// Each phase of the run goes to stderr with the seconds since the start, so
// that a run that stops making progress shows where it stands.
const std::chrono::steady_clock::time_point g_started = std::chrono::steady_clock::now();

void phase(const char* format, ...) {
    const double at = std::chrono::duration<double>(std::chrono::steady_clock::now() - g_started).count();
    char line[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    std::fprintf(stderr, "[stress %8.3f s] %s\n", at, line);
    std::fflush(stderr);
}

// ---- What the run counts ------------------------------------------------------

struct Counters {
    std::atomic<long long> calls{0};
    std::atomic<long long> objects{0};
    std::atomic<long long> registrations{0};
    std::atomic<long long> removals{0};
    std::atomic<long long> released_with_registrations{0};
    std::atomic<long long> frames{0};
    std::atomic<long long> late{0};
    std::atomic<long long> strangers{0};    // contexts that no registration had
    std::atomic<long long> failures{0};     // HRESULTs that should not have come
    std::atomic<long long> left_in_sdk{0};  // registrations never removed
};
Counters g_counts;

// The life of each registration, by its number (the client context that the
// program passes, as a number the server never reads through).
enum Phase : uint8_t { kUnused, kAdded, kEnded };
std::unique_ptr<std::atomic<uint8_t>[]> g_phases;
std::atomic<uint32_t> g_next_number{1};
uint32_t g_max_registrations = 0;

// ---- Callback objects of the client ----------------------------------------------

// Counts its references; lives for the whole run, so that at the end its
// count must be back at 0.
template <class Interface>
class Client : public Interface {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!IsEqualIID(riid, IID_IUnknown)) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = this;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }
    STDMETHODIMP_(ULONG) Release() override { return references_.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    long references() const { return references_.load(); }

protected:
    HRESULT received(long context) {
        const uint32_t number = static_cast<uint32_t>(context);
        g_counts.frames.fetch_add(1, std::memory_order_relaxed);
        if (number == 0 || number >= g_max_registrations) {
            g_counts.strangers.fetch_add(1);
        } else {
            const uint8_t phase = g_phases[number].load(std::memory_order_acquire);
            if (phase == kEnded) g_counts.late.fetch_add(1);
            if (phase == kUnused) g_counts.strangers.fetch_add(1);
        }
        return S_OK;
    }

private:
    std::atomic<long> references_{0};
};

struct RgbClient final : Client<ItolvexCOMRGBPreviewCallback> {
    STDMETHODIMP RGBPreviewCallback(long context, long, unsigned long, unsigned long) override {
        return received(context);
    }
};
struct SnapshotClient final : Client<ItolvexCOMSnapshotCallback> {
    STDMETHODIMP SnapshotCallback(long context, long, unsigned long) override { return received(context); }
};
struct StreamingClient final : Client<ItolvexCOMStreamingCallback> {
    STDMETHODIMP StreamingCallback(long context, long, unsigned long) override { return received(context); }
};

constexpr int kClientsPerKind = 6;
RgbClient g_rgb_clients[kClientsPerKind];
SnapshotClient g_snapshot_clients[kClientsPerKind];
StreamingClient g_streaming_clients[kClientsPerKind];

// ---- The camera SDK beside the server ----------------------------------------------

enum Kind { kRgb, kSnapshot, kStreaming };

// An export of a loaded module, as the function type it has.
template <class Function>
Function export_of(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// The recording SDK keeps each registration's function and context; the
// program delivers through them as a streaming SDK would, from threads of
// its own, and, as an SDK whose removal waits for the deliveries in progress,
// lets each registration's deliveries drain before it is removed.
struct RecordingSdk {
    using Info = rec_registration_info;
    decltype(&rec_reset) reset = nullptr;
    decltype(&rec_get_registration) registration = nullptr;
    decltype(&rec_registration_count) count = nullptr;

    // Looked up rather than imported: beside the simulated SDK there are none.
    bool load(HMODULE sdk) {
        reset = export_of<decltype(reset)>(sdk, "rec_reset");
        registration = export_of<decltype(registration)>(sdk, "rec_get_registration");
        count = export_of<decltype(count)>(sdk, "rec_registration_count");
        return reset && registration && count;
    }
    // The function and context that the Add which returned `id` gave the SDK.
    bool find(long id, Info& info) const {
        for (int32_t i = count() - 1; i >= 0; --i)
            if (registration(i, &info) && info.id == id) return true;
        return false;
    }
};

// Registrations that the delivering threads may use. A word per entry: the
// registration's number (low 32 bits), deliveries in progress (bits 32-62)
// and a closing flag (bit 63).
class LiveTable {
public:
    static constexpr int kEntries = 1024;
    static constexpr uint64_t kOne = uint64_t{1} << 32;
    static constexpr uint64_t kClosing = uint64_t{1} << 63;

    // The entry is claimed (as closing, which deliveries skip) before its
    // fields are written: two threads may reach one free entry at once, when
    // the index wraps while one of them waits to run, and only the one that
    // claimed it may write them.
    int open(uint32_t number, Kind kind, void* function, void* context) {
        for (int tries = 0; tries < kEntries; ++tries) {
            const int i = static_cast<int>(next_.fetch_add(1) % kEntries);
            Entry& e = entries_[i];
            uint64_t expected = 0;
            if (!e.word.compare_exchange_strong(expected, kClosing, std::memory_order_acquire)) continue;
            e.kind = kind;
            e.function = function;
            e.context = context;
            e.word.store(number, std::memory_order_release);
            return i;
        }
        return -1;
    }
    // Waits for the deliveries in progress, then frees the entry.
    void close(int i) {
        if (i < 0) return;
        Entry& e = entries_[i];
        e.word.fetch_or(kClosing);
        while ((e.word.load(std::memory_order_acquire) & ~kClosing) >> 32) SwitchToThread();
        e.word.store(0, std::memory_order_release);
    }
    // One frame through entry i, if it is open.
    bool deliver(int i, void* frame, ULONG length) {
        Entry& e = entries_[i];
        uint64_t word = e.word.load(std::memory_order_acquire);
        do {
            if (static_cast<uint32_t>(word) == 0 || (word & kClosing)) return false;
        } while (!e.word.compare_exchange_weak(word, word + kOne, std::memory_order_acquire));
        if (e.kind == kRgb)
            reinterpret_cast<LONG (*)(void*, void*, ULONG, ULONG)>(e.function)(e.context, frame, length, 0);
        else
            reinterpret_cast<LONG (*)(void*, void*, ULONG)>(e.function)(e.context, frame, length);
        e.word.fetch_sub(kOne, std::memory_order_release);
        return true;
    }

private:
    struct alignas(64) Entry {
        std::atomic<uint64_t> word{0};
        Kind kind = kRgb;
        void* function = nullptr;
        void* context = nullptr;
    };
    Entry entries_[kEntries];
    std::atomic<uint32_t> next_{0};
};

struct Sdk {
    bool recording = false;
    RecordingSdk rec;
    LiveTable live;
    long cameras[2] = {};
    TOLVEX_FRAME_FORMAT_COM frame_format{};  // of the simulated cameras' stream
    // Registrations one client thread keeps at once: the simulated SDK takes
    // a few dozen per camera and kind.
    size_t registrations_per_thread() const { return recording ? 48 : 8; }
};
Sdk g_sdk;

// ---- The server --------------------------------------------------------------------

struct Server {
    HMODULE module = nullptr;
    decltype(&DllGetClassObject) get_class_object = nullptr;
    decltype(&DllCanUnloadNow) can_unload_now = nullptr;
    IClassFactory* factory = nullptr;

    ItolvexCOM* create() {
        ItolvexCOM* object = nullptr;
        if (FAILED(factory->CreateInstance(nullptr, IID_ItolvexCOM, reinterpret_cast<void**>(&object)))) {
            g_counts.failures.fetch_add(1);
            return nullptr;
        }
        g_counts.objects.fetch_add(1);
        return object;
    }
};
Server g_server;

// One registration that a client thread made and has not yet ended.
struct Registration {
    ItolvexCOM* object;
    Kind kind;
    long camera;
    long id;
    uint32_t number;
    int live;  // entry in the live table, recording SDK only
};

// Ends registrations whose removal or object release has returned.
void mark_ended(const Registration& r) { g_phases[r.number].store(kEnded, std::memory_order_release); }

HRESULT remove(ItolvexCOM* object, Kind kind, long camera, long id, VARIANT_BOOL* result) {
    switch (kind) {
        case kRgb:
            return object->RemoveRgbPreviewCallback(camera, id, result);
        case kSnapshot:
            return object->RemoveSnapshotCallback(camera, id, result);
        default:
            return object->RemoveStreamingCallback(camera, id, result);
    }
}

// What one client thread does, all on its own registrations, on objects of
// its own and on the round's shared object.
class Worker {
public:
    Worker(int index, ItolvexCOM* shared, const Options& options)
        : random_(0x5EED + index * 7919 + GetTickCount()), shared_(shared), options_(options) {}

    void run(std::chrono::steady_clock::time_point until) {
        // Bounded in count as well as in time, so that every round leaves the
        // recording SDK's log about as large as the first one did.
        for (long steps = 0; steps < options_.steps_per_round; ++steps) {
            if ((steps & 15) == 0 && std::chrono::steady_clock::now() >= until) break;
            if (g_next_number.load() + 64 >= g_max_registrations) break;  // the count bound
            step();
        }
        for (ItolvexCOM* object : objects_) release(object);
        objects_.clear();
    }

    // What is left on the shared object, for the round's end.
    std::vector<Registration> leftovers() { return std::move(registrations_); }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    ItolvexCOM* any_object() {
        const int n = static_cast<int>(objects_.size());
        const int i = pick(n + 1);
        return i == n ? shared_ : objects_[i];
    }

    void step() {
        const int action = pick(100);
        if (action < 6) {
            if (static_cast<int>(objects_.size()) < options_.objects)
                if (ItolvexCOM* object = g_server.create()) objects_.push_back(object);
        } else if (action < 10) {
            if (!objects_.empty()) {
                const int i = pick(static_cast<int>(objects_.size()));
                ItolvexCOM* object = objects_[i];
                objects_.erase(objects_.begin() + i);
                release(object);
            }
        } else if (action < 40) {
            if (registrations_.size() < g_sdk.registrations_per_thread())
                add(any_object(), static_cast<Kind>(pick(3)), g_sdk.cameras[pick(2)]);
        } else if (action < 62) {
            if (!registrations_.empty()) remove_one(pick(static_cast<int>(registrations_.size())));
        } else if (action < 65) {
            // A Remove naming no registration: clears the camera, frees nothing.
            VARIANT_BOOL result = 0;
            remove(any_object(), static_cast<Kind>(pick(3)), g_sdk.cameras[pick(2)], 0x7FFF0000 + pick(1000), &result);
            g_counts.calls.fetch_add(1);
        } else {
            call_methods(any_object(), g_sdk.cameras[pick(2)]);
        }
    }

    void add(ItolvexCOM* object, Kind kind, long camera) {
        const uint32_t number = g_next_number.fetch_add(1);
        g_phases[number].store(kAdded, std::memory_order_release);
        long* context = reinterpret_cast<long*>(static_cast<uintptr_t>(number));
        const bool null_client = pick(20) == 0;
        const int c = pick(kClientsPerKind);
        long id = 0;
        HRESULT hr;
        switch (kind) {
            case kRgb:
                hr = object->AddRgbPreviewCallback(camera, null_client ? nullptr : &g_rgb_clients[c], context, 0, &id);
                break;
            case kSnapshot:
                hr = object->AddSnapshotCallback(camera, null_client ? nullptr : &g_snapshot_clients[c], context, &id);
                break;
            default:
                hr =
                    object->AddStreamingCallback(camera, null_client ? nullptr : &g_streaming_clients[c], context, &id);
        }
        g_counts.calls.fetch_add(1);
        if (FAILED(hr)) {
            g_counts.failures.fetch_add(1);
            return;
        }
        g_counts.registrations.fetch_add(1);
        Registration r{object, kind, camera, id, number, -1};
        if (g_sdk.recording) {
            RecordingSdk::Info info;
            if (g_sdk.rec.find(id, info))
                r.live = g_sdk.live.open(number, kind, reinterpret_cast<void*>(info.function),
                                         reinterpret_cast<void*>(info.context));
        }
        registrations_.push_back(r);
    }

    void remove_one(int i) {
        const Registration r = registrations_[i];
        registrations_.erase(registrations_.begin() + i);
        g_sdk.live.close(r.live);
        VARIANT_BOOL result = 0;
        const HRESULT hr = remove(r.object, r.kind, r.camera, r.id, &result);
        g_counts.calls.fetch_add(1);
        g_counts.removals.fetch_add(1);
        // E_FAIL: another thread's Remove (or a null-client Add) left the
        // camera empty; the SDK registration then ends with its object.
        if (hr == S_OK && result) {
            mark_ended(r);
        } else {
            if (hr != S_OK && hr != E_FAIL) g_counts.failures.fetch_add(1);
            ended_with_object_.push_back(r);
        }
    }

    // The object's last release ends every registration still on it.
    void release(ItolvexCOM* object) {
        std::vector<Registration> ending;
        auto take = [&](std::vector<Registration>& from) {
            for (auto it = from.begin(); it != from.end();) {
                if (it->object == object) {
                    ending.push_back(*it);
                    it = from.erase(it);
                } else {
                    ++it;
                }
            }
        };
        take(registrations_);
        take(ended_with_object_);
        if (!ending.empty()) g_counts.released_with_registrations.fetch_add(1);
        for (const Registration& r : ending) g_sdk.live.close(r.live);
        object->Release();
        for (const Registration& r : ending) mark_ended(r);
    }

    void call_methods(ItolvexCOM* object, long camera) {
        long number = 0;
        float value = 0;
        VARIANT_BOOL ok = 0;
        switch (pick(6)) {
            case 0:
                object->NumCameras(&number);
                object->GetLastError(&number);
                break;
            case 1:
                object->GetProperty(camera, static_cast<TOLVEX_PROPERTY>(pick(8)), &value, &number, &ok);
                break;
            case 2:
                object->SetProperty(camera, static_cast<TOLVEX_PROPERTY>(pick(8)), 1.0f + pick(10),
                                    static_cast<TOLVEX_PROP_FLAG>(0), &ok);
                break;
            case 3: {
                TOLVEX_SNAPSHOT_COM settings{};
                settings.exposure = 1;
                settings.globalGain = 1;
                settings.timeout = 100;
                settings.format = g_sdk.frame_format;
                object->TakeSnapshot(camera, &settings, snapshot_buffer(), &ok);
                break;
            }
            case 4:
                object->GetLastErrorForCamera(camera, &number);
                break;
            default: {
                ItolvexCOM* again = nullptr;
                if (SUCCEEDED(object->QueryInterface(IID_ItolvexCOM, reinterpret_cast<void**>(&again))))
                    again->Release();
            }
        }
        g_counts.calls.fetch_add(2);
    }

    static long snapshot_buffer();

    std::mt19937 random_;
    ItolvexCOM* shared_;
    const Options& options_;
    std::vector<ItolvexCOM*> objects_;
    std::vector<Registration> registrations_;
    std::vector<Registration> ended_with_object_;  // removed from the registry, still held by the SDK
};

// One frame-sized buffer below 2 GiB for all snapshots; what they write
// there is never read.
tolvexsim::LowBlock g_snapshot_buffer;
constexpr size_t kSnapshotBytes = 16 << 20;
// The frame that the program's own deliveries hand over: below 2 GiB, as an
// SDK must deliver it, since the server refuses a frame above.
tolvexsim::LowBlock g_delivered_frame;
constexpr ULONG kDeliveredBytes = 256;
long Worker::snapshot_buffer() { return static_cast<long>(reinterpret_cast<uintptr_t>(g_snapshot_buffer.get())); }

// ---- The process -------------------------------------------------------------------

struct Usage {
    DWORD handles = 0;
    SIZE_T private_bytes = 0;
};

// Where the process's handle count is not kept (Wine answers 0), the handles
// are counted one by one: a handle value is a multiple of 4, and a long run
// of values that name nothing ends the table.
DWORD handle_count() {
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count) return count;
    for (ULONG_PTR value = 4, misses = 0; misses < 4096; value += 4) {
        DWORD flags;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            ++count;
            misses = 0;
        } else {
            ++misses;
        }
    }
    return count;
}

// Private bytes; where they are not kept (Wine answers 0), the commit charge,
// which is the same thing for a process.
Usage usage() {
    Usage u;
    u.handles = handle_count();
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                             sizeof counters))
        u.private_bytes = counters.PrivateUsage ? counters.PrivateUsage : counters.PagefileUsage;
    return u;
}

LONG WINAPI report_crash(EXCEPTION_POINTERS* exception) {
    std::printf("crashes                1 (exception 0x%08lX at %p)\nresult                 FAILED\n",
                exception->ExceptionRecord->ExceptionCode, exception->ExceptionRecord->ExceptionAddress);
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

// One round: a shared object, the client threads, the delivering threads,
// then everything released.
void round(int number, const Options& options, std::chrono::steady_clock::time_point until) {
    phase("round %d: starting", number);
    ItolvexCOM* shared = g_server.create();
    if (!shared) return;
    std::atomic<bool> stop_delivering{false};
    std::vector<std::thread> deliverers;
    if (g_sdk.recording) {
        for (int d = 0; d < 2; ++d) {
            deliverers.emplace_back([&stop_delivering, d] {
                for (int i = d; !stop_delivering.load(std::memory_order_relaxed); i = (i + 1) % LiveTable::kEntries)
                    g_sdk.live.deliver(i, g_delivered_frame.get(), kDeliveredBytes);
            });
        }
    }
    std::vector<std::unique_ptr<Worker>> workers;
    std::vector<std::thread> threads;
    for (int t = 0; t < options.threads; ++t) workers.push_back(std::make_unique<Worker>(t, shared, options));
    for (int t = 0; t < options.threads; ++t)
        threads.emplace_back([&, t] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            workers[t]->run(until);
            CoUninitialize();
        });
    phase("round %d: joining the client threads", number);
    for (std::thread& t : threads) t.join();

    // The shared object goes with whatever the threads left on it.
    std::vector<Registration> leftovers;
    for (auto& w : workers) {
        std::vector<Registration> left = w->leftovers();
        leftovers.insert(leftovers.end(), left.begin(), left.end());
    }
    phase("round %d: releasing the shared object, %zu registrations on it", number, leftovers.size());
    for (const Registration& r : leftovers) g_sdk.live.close(r.live);
    if (!leftovers.empty()) g_counts.released_with_registrations.fetch_add(1);
    shared->Release();
    for (const Registration& r : leftovers) mark_ended(r);

    stop_delivering = true;
    if (!deliverers.empty()) phase("round %d: joining the delivering threads", number);
    for (std::thread& d : deliverers) d.join();
    if (g_sdk.recording) {
        // Every registration the server made has been removed again, by the
        // client's Remove or by the object's last release.
        RecordingSdk::Info info;
        for (int32_t i = 0, n = g_sdk.rec.count(); i < n; ++i)
            if (g_sdk.rec.registration(i, &info) && !info.removed) g_counts.left_in_sdk.fetch_add(1);
        g_sdk.rec.reset();  // its log would grow without end
    }
    phase("round %d: done, %lld frames so far", number, g_counts.frames.load());
}

// The simulated cameras stream small frames at their fastest rate.
bool start_streaming(ItolvexCOM* opener) {
    for (long camera : g_sdk.cameras) {
        TOLVEX_FRAME_FORMAT_COM format{};
        float rate = 0, rates[16] = {};
        VARIANT_BOOL ok = 0;
        long count = 0;
        opener->GetFormat(camera, &format, &rate, &ok);
        opener->EnumAvailableFrameRates(camera, 16, rates, &count);
        if (!ok || count <= 0) {
            std::printf("cannot read camera %ld's format and frame rates\n", camera);
            return false;
        }
        format.xOffset = format.yOffset = 0;
        format.width = format.height = 128;
        g_sdk.frame_format = format;
        opener->SetFormat(camera, &format, *std::max_element(rates, rates + std::min(count, 16L)), &ok);
        if (ok) opener->StreamVideoControl(camera, START_STREAMING, 0, &ok);
        if (!ok) {
            std::printf("cannot start camera %ld streaming\n", camera);
            return false;
        }
    }
    return true;
}

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seconds"))
            options.seconds = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--threads"))
            options.threads = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--objects"))
            options.objects = std::atoi(argv[i + 1]);
        else
            return false;
    }
    if (argc % 2 == 0) return false;
    return options.seconds > 0 && options.threads > 0 && options.objects >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::printf("usage: stress [--seconds S] [--threads N] [--objects N]\n");
        return 2;
    }
    SetUnhandledExceptionFilter(report_crash);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);

    g_max_registrations = options.max_registrations();
    g_phases.reset(new std::atomic<uint8_t>[g_max_registrations]());
    g_snapshot_buffer.reset(tolvexsim::allocate_low(kSnapshotBytes));
    g_delivered_frame.reset(tolvexsim::allocate_low(kDeliveredBytes));

    // The server of the current folder, with the camera SDK beside it.
    wchar_t path[MAX_PATH];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH - 20, path);
    if (length == 0 || length >= MAX_PATH - 20) return 2;
    std::wcscat(path, L"\\tolvexAPICOM.dll");
    g_server.module = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    HMODULE sdk = GetModuleHandleW(L"tolvexapi.dll");
    if (!g_server.module || !sdk || !g_snapshot_buffer || !g_delivered_frame) {
        std::printf("cannot load tolvexAPICOM.dll beside a tolvexapi.dll\n");
        return 2;
    }
    g_server.get_class_object = export_of<decltype(&DllGetClassObject)>(g_server.module, "DllGetClassObject");
    g_server.can_unload_now = export_of<decltype(&DllCanUnloadNow)>(g_server.module, "DllCanUnloadNow");
    if (FAILED(g_server.get_class_object(CLSID_tolvexCOM, IID_IClassFactory,
                                         reinterpret_cast<void**>(&g_server.factory)))) {
        std::printf("cannot get the class object\n");
        return 2;
    }
    g_sdk.recording = g_sdk.rec.load(sdk);

    // The cameras: the recording SDK answers any handle; the simulated SDK's
    // two cameras are opened and stream for the whole run.
    phase("opening the cameras, %s SDK", g_sdk.recording ? "recording" : "simulated");
    ItolvexCOM* opener = g_server.create();
    for (long c = 0; c < 2; ++c) opener->CameraOpen(c, &g_sdk.cameras[c]);
    if (g_sdk.recording)
        g_sdk.rec.reset();
    else if (!start_streaming(opener))
        return 2;

    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    const auto end = start + std::chrono::milliseconds(static_cast<long long>(options.seconds * 1000));
    Usage warm{}, last{};
    int rounds = 0;
    while (clock::now() < end && g_next_number.load() + 64 < g_max_registrations) {
        const auto round_end = std::min(
            end, clock::now() + std::chrono::milliseconds(static_cast<long long>(options.round_seconds * 1000)));
        ++rounds;
        round(rounds, options, round_end);
        (rounds == 1 ? warm : last) = usage();
    }
    if (rounds == 1) last = warm;
    phase("closing the cameras and the server");

    for (long c = 0; c < 2; ++c) {
        VARIANT_BOOL ok = 0;
        if (!g_sdk.recording) opener->StreamVideoControl(g_sdk.cameras[c], STOP_STREAMING, 0, &ok);
        opener->CameraClose(g_sdk.cameras[c], &ok);
    }
    opener->Release();
    g_server.factory->Release();
    g_server.factory = nullptr;
    const HRESULT unload = g_server.can_unload_now();
    phase("final checks");

    long leftover_references = 0;
    for (int c = 0; c < kClientsPerKind; ++c)
        leftover_references += std::labs(g_rgb_clients[c].references()) +
                               std::labs(g_snapshot_clients[c].references()) +
                               std::labs(g_streaming_clients[c].references());

    // Tolerances: a few handles the platform keeps for threads it has seen,
    // and heap that settles after the first round.
    const long handle_growth = static_cast<long>(last.handles) - static_cast<long>(warm.handles);
    const long long byte_growth =
        static_cast<long long>(last.private_bytes) - static_cast<long long>(warm.private_bytes);
    const long long byte_tolerance = std::max<long long>(8ll << 20, warm.private_bytes / 10);
    const bool handles_ok = handle_growth <= 16;
    const bool memory_ok = byte_growth <= byte_tolerance;

    const double elapsed = std::chrono::duration<double>(clock::now() - start).count();
    std::printf("stress                 %s SDK, %.1f s, %d rounds, %d client threads, %d objects each\n",
                g_sdk.recording ? "recording" : "simulated", elapsed, rounds, options.threads, options.objects);
    std::printf("calls made             %lld\n", g_counts.calls.load());
    std::printf("objects created        %lld, %lld released with registrations in force\n", g_counts.objects.load(),
                g_counts.released_with_registrations.load());
    std::printf("registrations          %lld added, %lld removals\n", g_counts.registrations.load(),
                g_counts.removals.load());
    std::printf("frames delivered       %lld\n", g_counts.frames.load());
    std::printf("late deliveries        %lld\n", g_counts.late.load());
    std::printf("unknown contexts       %lld\n", g_counts.strangers.load());
    std::printf("failed calls           %lld\n", g_counts.failures.load());
    if (g_sdk.recording)
        std::printf("left in the SDK        %lld registrations never removed\n", g_counts.left_in_sdk.load());
    std::printf("crashes                0\n");
    std::printf("callback references    %ld left over\n", leftover_references);
    std::printf("handles                %lu after the first round, %lu after the last (%+ld, at most +16)\n",
                warm.handles, last.handles, handle_growth);
    std::printf(
        "private bytes          %.1f MiB after the first round, %.1f MiB after the last (%+.1f MiB, at most "
        "+%.1f)\n",
        warm.private_bytes / 1048576.0, last.private_bytes / 1048576.0, byte_growth / 1048576.0,
        byte_tolerance / 1048576.0);
    std::printf("DllCanUnloadNow        %s\n", unload == S_OK ? "S_OK" : "S_FALSE");
    const bool passed = g_counts.late == 0 && g_counts.strangers == 0 && g_counts.failures == 0 &&
                        g_counts.left_in_sdk == 0 && leftover_references == 0 && handles_ok && memory_ok &&
                        unload == S_OK && g_counts.frames > 0;
    std::printf("result                 %s\n", passed ? "passed" : "FAILED");
    std::fflush(stdout);
    phase("exiting");
    CoUninitialize();
    return passed ? 0 : 1;
}
