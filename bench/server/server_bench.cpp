// What each path of the server costs, as ratios against its floor measured
// in the same run, beside a camera SDK that does nothing:
//
//   early-bound method     against the direct call of the same SDK function,
//                          and against that call inside the activation-context
//                          pair that every method makes
//   late-bound Invoke      against a bare ITypeInfo::Invoke on the same
//                          interface and type information
//   converted references   a script's call with its variables as references
//                          to VARIANTs, against the bare ITypeInfo::Invoke
//                          with typed references (what VBA passes)
//   frame delivery         against a direct call of the client's method with
//                          one lock and one reference taken and dropped
//   deliveries on 1, 2, 4  threads, one camera each, on one object, against
//                          the same threads making the floor's plain calls
//   allocations per call   that the server's own code makes on each path
//
//   server_bench [--brief]
//
// Each timing is the best of several rounds, taken in turns with its floor.

#include <windows.h>
#include <oleauto.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/server/import_counter.h"
#include "idl/resource.h"
#include "idl/tolvexAPICOM_idl.h"
#include "platform/com_ptr.h"
#include "samples/cpp/low_buffer.h"
#include "sdk/tolvexapi.h"

namespace {

using platform::ComPtr;

struct Settings {
    int rounds;
    long calls;             // per round, for the cheap paths
    long late_bound_calls;  // per round, for Invoke
    DWORD thread_millis;    // per thread count and round
};
constexpr Settings kFull{7, 2000000, 200000, 400};
constexpr Settings kBrief{3, 100000, 10000, 60};

// Keeps the compiler from seeing through a pointer (and so from calling a
// client's method without its virtual table).
template <class T>
T* opaque(T* pointer) {
    asm volatile("" : "+r"(pointer));
    return pointer;
}

double now_ns() {
    static const double ns_per_tick = [] {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        return 1e9 / static_cast<double>(frequency.QuadPart);
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) * ns_per_tick;
}

// ns per call of `subject` and of `floor`, each the best of the rounds, taken
// in turns so that both see the same machine.
struct Pair {
    double subject;
    double floor;
};
template <class Subject, class Floor>
Pair time_pair(int rounds, long calls, Subject subject, Floor floor) {
    Pair best{1e300, 1e300};
    for (int round = 0; round < rounds; ++round) {
        double start = now_ns();
        for (long i = 0; i < calls; ++i) subject();
        best.subject = std::min(best.subject, (now_ns() - start) / calls);
        start = now_ns();
        for (long i = 0; i < calls; ++i) floor();
        best.floor = std::min(best.floor, (now_ns() - start) / calls);
    }
    return best;
}

// A client's streaming callback object: counts its frames; one per camera,
// each on a cache line of its own.
class alignas(64) Client final : public ItolvexCOMStreamingCallback {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_ItolvexCOMStreamingCallback)) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = this;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }
    STDMETHODIMP_(ULONG) Release() override { return references_.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    STDMETHODIMP StreamingCallback(long, long, unsigned long) override {
        frames_ = frames_ + 1;
        return S_OK;
    }

private:
    std::atomic<long> references_{0};
    volatile long frames_ = 0;
};

// One camera's registration as the SDK holds it.
struct Delivery {
    TOLVEX_FRAME_CALLBACK trampoline = nullptr;
    void* context = nullptr;
};

using Registration = BOOL (*)(LONG, void**, void**);

// What a floor delivery does: one lock (the cheapest kind, taken shared), a
// reference, the client's method.
struct alignas(64) FloorPath {
    SRWLOCK lock = SRWLOCK_INIT;
    ItolvexCOMStreamingCallback* client = nullptr;

    long deliver(long context, long data, unsigned long length) {
        AcquireSRWLockShared(&lock);
        ItolvexCOMStreamingCallback* counted = opaque(client);
        counted->AddRef();
        ReleaseSRWLockShared(&lock);
        const long result = counted->StreamingCallback(context, data, length);
        counted->Release();
        return result;
    }
};

// HKEY_CLASSES_ROOT of this process pointed at a scratch key for the type
// library's registration, which late binding needs.
class ScratchClasses {
public:
    ScratchClasses() {
        name_ = L"Software\\TolvexBench\\Classes" + std::to_wstring(GetCurrentProcessId());
        RegCreateKeyExW(HKEY_CURRENT_USER, name_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root_, nullptr);
        RegOverridePredefKey(HKEY_CLASSES_ROOT, root_);
    }
    ~ScratchClasses() {
        RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
        RegCloseKey(root_);
        RegDeleteTreeW(HKEY_CURRENT_USER, name_.c_str());
    }

private:
    std::wstring name_;
    HKEY root_ = nullptr;
};

struct Row {
    std::string path;
    double server;
    double floor;
    double ratio;
    std::string goal;
    bool met;
    const char* unit;
};

std::vector<Row> g_rows;

void add_ratio_row(const std::string& path, Pair pair, double goal) {
    const double ratio = pair.subject / pair.floor;
    char text[32];
    std::snprintf(text, sizeof text, "<= %.2f", goal);
    g_rows.push_back({path, pair.subject, pair.floor, ratio, text, ratio <= goal, "ns"});
}

// Frames per microsecond of `threads` threads together, each running `work`
// with its own index for the given time; the best of the rounds.
double rate(int rounds, DWORD millis, int threads,
            const std::function<void(int, const std::atomic<bool>&, long&)>& work) {
    double best = 0;
    for (int round = 0; round < rounds; ++round) {
        std::atomic<bool> stop{false};
        std::atomic<int> ready{0};
        std::vector<long> counts(threads * 16, 0);  // one cache line apart
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] {
                ready.fetch_add(1);
                while (ready.load() < threads + 1) {
                }
                work(t, stop, counts[t * 16]);
            });
        }
        while (ready.load() < threads) SwitchToThread();
        const double start = now_ns();
        ready.fetch_add(1);
        Sleep(millis);
        stop.store(true);
        for (std::thread& worker : workers) worker.join();
        const double elapsed_us = (now_ns() - start) / 1000.0;
        long total = 0;
        for (int t = 0; t < threads; ++t) total += counts[t * 16];
        best = std::max(best, total / elapsed_us);
    }
    return best;
}

int run(const Settings& s) {
    HMODULE server = LoadLibraryW(L"tolvexAPICOM.dll");
    HMODULE sdk = GetModuleHandleW(L"tolvexapi.dll");
    if (!server || !sdk) {
        std::printf("cannot load tolvexAPICOM.dll beside the benchmark's tolvexapi.dll\n");
        return 1;
    }
    const auto registration =
        reinterpret_cast<Registration>(reinterpret_cast<void (*)()>(GetProcAddress(sdk, "null_sdk_registration")));
    const auto get_class_object = reinterpret_cast<decltype(&DllGetClassObject)>(
        reinterpret_cast<void (*)()>(GetProcAddress(server, "DllGetClassObject")));
    if (!registration || !get_class_object) {
        std::printf("cannot find the benchmark SDK's or the server's exports\n");
        return 1;
    }
    wchar_t server_path[MAX_PATH];
    GetModuleFileNameW(server, server_path, MAX_PATH);

    ScratchClasses classes;
    {
        ComPtr<ITypeLib> library;
        if (FAILED(LoadTypeLibEx(server_path, REGKIND_NONE, library.put())) ||
            FAILED(RegisterTypeLib(library.get(), server_path, nullptr))) {
            std::printf("cannot register the type library\n");
            return 1;
        }
    }
    ComPtr<IClassFactory> factory;
    ComPtr<ItolvexCOM> object;
    if (FAILED(get_class_object(CLSID_tolvexCOM, IID_IClassFactory, reinterpret_cast<void**>(factory.put()))) ||
        FAILED(factory->CreateInstance(nullptr, IID_ItolvexCOM, reinterpret_cast<void**>(object.put())))) {
        std::printf("cannot create the object\n");
        return 1;
    }
    ItolvexCOM* const com = opaque(object.get());

    // The same activation context as the module's, from its manifest.
    ACTCTXW context{};
    context.cbSize = sizeof context;
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID | ACTCTX_FLAG_HMODULE_VALID;
    context.lpSource = server_path;
    context.lpResourceName = MAKEINTRESOURCEW(IDR_MANIFEST);
    context.hModule = server;
    const HANDLE actctx = CreateActCtxW(&context);
    if (actctx == INVALID_HANDLE_VALUE) {
        std::printf("cannot create the module's activation context\n");
        return 1;
    }

    constexpr long kCamera = 0x10;
    const TOLVEX_PROPERTY property = static_cast<TOLVEX_PROPERTY>(1);
    const TOLVEX_PROP_FLAG flags = static_cast<TOLVEX_PROP_FLAG>(0);
    VARIANT_BOOL result = 0;
    auto early_bound = [&] { com->SetProperty(kCamera, property, 0.5f, flags, &result); };
    auto direct = [&] { TolvexSetProperty(reinterpret_cast<TOLVEX_HANDLE>(kCamera), 1, 0.5f, 0); };
    auto direct_in_context = [&] {
        ULONG_PTR cookie = 0;
        const BOOL activated = ActivateActCtx(actctx, &cookie);
        TolvexSetProperty(reinterpret_cast<TOLVEX_HANDLE>(kCamera), 1, 0.5f, 0);
        if (activated) DeactivateActCtx(0, cookie);
    };
    add_ratio_row("early-bound SetProperty / direct SDK call", time_pair(s.rounds, s.calls, early_bound, direct),
                  1e300);
    g_rows.back().goal = "-";
    g_rows.back().met = true;
    add_ratio_row("early-bound SetProperty / direct call in activation pair",
                  time_pair(s.rounds, s.calls, early_bound, direct_in_context), 1.1);

    // Late binding: the server's Invoke against the type information's own.
    ComPtr<ITypeInfo> type_info;
    DISPID dispid = DISPID_UNKNOWN;
    LPOLESTR name = const_cast<LPOLESTR>(L"SetProperty");
    if (FAILED(com->GetTypeInfo(0, LOCALE_USER_DEFAULT, type_info.put())) ||
        FAILED(com->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &dispid))) {
        std::printf("cannot reach the type information\n");
        return 1;
    }
    VARIANT args[4];  // right to left: flags, value, property, camera
    for (VARIANT& arg : args) VariantInit(&arg);
    V_VT(&args[0]) = VT_I4, V_I4(&args[0]) = 0;
    V_VT(&args[1]) = VT_R4, V_R4(&args[1]) = 0.5f;
    V_VT(&args[2]) = VT_I4, V_I4(&args[2]) = 1;
    V_VT(&args[3]) = VT_I4, V_I4(&args[3]) = kCamera;
    DISPPARAMS params{args, nullptr, 4, 0};
    VARIANT answer;
    VariantInit(&answer);
    ITypeInfo* const bare = opaque(type_info.get());
    auto late_bound = [&] {
        com->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &answer, nullptr, nullptr);
    };
    auto bare_invoke = [&] {
        bare->Invoke(static_cast<ItolvexCOM*>(com), dispid, DISPATCH_METHOD, &params, &answer, nullptr, nullptr);
    };
    add_ratio_row("late-bound Invoke / bare ITypeInfo::Invoke",
                  time_pair(s.rounds, s.late_bound_calls, late_bound, bare_invoke), 1.05);

    // GetProperty with its two [out] values: by VARIANT references, which the
    // server converts, and by typed references, which the type information
    // passes on as they are.
    DISPID get_property = DISPID_UNKNOWN;
    name = const_cast<LPOLESTR>(L"GetProperty");
    com->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &get_property);
    VARIANT value_variable, flags_variable;
    VariantInit(&value_variable);
    VariantInit(&flags_variable);
    float value = 0;
    long flag_word = 0;
    VARIANT script_args[4], typed_args[4];  // right to left: flags, value, property, camera
    for (VARIANT* set : {script_args, typed_args}) {
        for (int i = 0; i < 4; ++i) VariantInit(&set[i]);
        V_VT(&set[2]) = VT_I4, V_I4(&set[2]) = 20;
        V_VT(&set[3]) = VT_I4, V_I4(&set[3]) = kCamera;
    }
    V_VT(&script_args[0]) = VT_BYREF | VT_VARIANT, V_VARIANTREF(&script_args[0]) = &flags_variable;
    V_VT(&script_args[1]) = VT_BYREF | VT_VARIANT, V_VARIANTREF(&script_args[1]) = &value_variable;
    V_VT(&typed_args[0]) = VT_BYREF | VT_I4, V_I4REF(&typed_args[0]) = &flag_word;
    V_VT(&typed_args[1]) = VT_BYREF | VT_R4, V_R4REF(&typed_args[1]) = &value;
    DISPPARAMS script_params{script_args, nullptr, 4, 0}, typed_params{typed_args, nullptr, 4, 0};
    auto converted = [&] {
        com->Invoke(get_property, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &script_params, &answer, nullptr,
                    nullptr);
    };
    auto typed = [&] {
        bare->Invoke(static_cast<ItolvexCOM*>(com), get_property, DISPATCH_METHOD, &typed_params, &answer, nullptr,
                     nullptr);
    };
    // A refused call would time only the refusal.
    converted();
    if (V_VT(&value_variable) != VT_R4 || V_VT(&flags_variable) != VT_I4) {
        std::printf("GetProperty gave no converted values back\n");
        return 1;
    }
    add_ratio_row("late-bound GetProperty, VARIANT refs / typed refs",
                  time_pair(s.rounds, s.late_bound_calls, converted, typed), 1.3);

    // Deliveries: one client and one registration per camera.
    constexpr int kMaxThreads = 4;
    Client clients[kMaxThreads];
    Delivery deliveries[kMaxThreads];
    long client_context = 0;
    for (int c = 0; c < kMaxThreads; ++c) {
        long id = -1;
        com->AddStreamingCallback(kCamera + c, &clients[c], &client_context, &id);
        void* trampoline = nullptr;
        if (!registration(id, &trampoline, &deliveries[c].context)) {
            std::printf("cannot find the registration of camera %ld\n", kCamera + c);
            return 1;
        }
        deliveries[c].trampoline = reinterpret_cast<TOLVEX_FRAME_CALLBACK>(trampoline);
    }
    // Below 2 GiB, as the SDK must deliver it: a frame above is refused.
    const LowBuffer frame_buffer(64);
    if (!frame_buffer) {
        std::printf("no memory below 2 GiB for the frame\n");
        return 1;
    }
    void* const frame = frame_buffer.data();
    constexpr ULONG kFrameBytes = 64;
    FloorPath floors[kMaxThreads];
    for (int c = 0; c < kMaxThreads; ++c) floors[c].client = &clients[c];
    const long frame_bits = static_cast<long>(reinterpret_cast<INT_PTR>(frame));
    auto deliver = [&](int c) { deliveries[c].trampoline(deliveries[c].context, frame, kFrameBytes); };
    auto floor_deliver = [&](int c) {
        floors[c].deliver(static_cast<long>(reinterpret_cast<INT_PTR>(&client_context)), frame_bits, kFrameBytes);
    };
    add_ratio_row("frame delivery / client call + lock + reference",
                  time_pair(
                      s.rounds, s.calls, [&] { deliver(0); }, [&] { floor_deliver(0); }),
                  1.2);

    auto rate_of = [&](auto one_call, int threads) {
        return rate(s.rounds, s.thread_millis, threads, [&](int t, const std::atomic<bool>& stop, long& count) {
            long done = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                for (int i = 0; i < 256; ++i) one_call(t);
                done += 256;
            }
            count = done;
        });
    };
    double delivery_rates[3], plain_rates[3];
    const int thread_counts[3] = {1, 2, 4};
    for (int i = 0; i < 3; ++i) {
        delivery_rates[i] = rate_of(deliver, thread_counts[i]);
        plain_rates[i] = rate_of(floor_deliver, thread_counts[i]);
    }
    for (int i = 0; i < 3; ++i) {
        const double scaling = delivery_rates[i] / delivery_rates[0];
        const double plain_scaling = plain_rates[i] / plain_rates[0];
        char path[96], goal[48];
        std::snprintf(path, sizeof path, "deliveries on %d thread%s, one camera each (per us)", thread_counts[i],
                      thread_counts[i] == 1 ? "" : "s");
        if (thread_counts[i] == 4)
            std::snprintf(goal, sizeof goal, "x%.2f of 1 >= 2.00 (plain x%.2f)", scaling, plain_scaling);
        else
            std::snprintf(goal, sizeof goal, "x%.2f of 1 (plain x%.2f)", scaling, plain_scaling);
        g_rows.push_back({path, delivery_rates[i], plain_rates[i], delivery_rates[i] / plain_rates[i], goal,
                          thread_counts[i] != 4 || scaling >= 2.0, "/us"});
    }

    // Allocations of the server's own code, per call of each path.
    if (!bench::count_allocations_of(server)) {
        std::printf("cannot count the server's allocations\n");
        return 1;
    }
    auto per_call = [](long calls, auto path) {
        const long long before = bench::allocations();
        for (long i = 0; i < calls; ++i) path();
        return static_cast<double>(bench::allocations() - before) / calls;
    };
    auto add_allocation_row = [&](const std::string& path, double count, bool may_allocate) {
        g_rows.push_back({"allocations per call, " + path, count, 0, 0, may_allocate ? "may allocate" : "0",
                          may_allocate || count == 0, ""});
    };
    constexpr long kCounted = 1000;
    add_allocation_row("early-bound SetProperty", per_call(kCounted, early_bound), false);
    add_allocation_row("late-bound Invoke", per_call(kCounted, late_bound), false);
    add_allocation_row("late-bound GetProperty, VARIANT refs", per_call(kCounted, converted), false);
    add_allocation_row("frame delivery", per_call(kCounted, [&] { deliver(0); }), false);
    add_allocation_row("AddStreamingCallback + Remove",
                       per_call(kCounted,
                                [&] {
                                    long id = 0;
                                    VARIANT_BOOL removed = 0;
                                    com->AddStreamingCallback(kCamera + 8, &clients[0], &client_context, &id);
                                    com->RemoveStreamingCallback(kCamera + 8, id, &removed);
                                }),
                       true);
    const BSTR title = SysAllocString(L"Camera 1");
    add_allocation_row(
        "CreateDisplayWindow",
        per_call(kCounted, [&] { com->CreateDisplayWindow(kCamera, title, 0, 0, 0, 64, 48, 0, 0, &result); }), true);
    SysFreeString(title);

    for (int c = 0; c < kMaxThreads; ++c) {
        VARIANT_BOOL removed = 0;
        com->RemoveStreamingCallback(kCamera + c, 0, &removed);
    }
    object.reset();
    factory.reset();
    ReleaseActCtx(actctx);

    std::printf("%-58s %10s %10s %7s  %s\n", "path", "server", "floor", "ratio", "goal");
    bool all_met = true;
    for (const Row& row : g_rows) {
        if (row.unit[0])
            std::printf("%-58s %8.2f%-2s %8.2f%-2s %7.3f  %s%s\n", row.path.c_str(), row.server, row.unit, row.floor,
                        row.unit, row.ratio, row.goal.c_str(), row.met ? "" : "  (missed)");
        else
            std::printf("%-58s %10.2f %10s %7s  %s%s\n", row.path.c_str(), row.server, "", "", row.goal.c_str(),
                        row.met ? "" : "  (missed)");
        all_met = all_met && row.met;
    }
    std::printf("%s\n", all_met ? "every goal met" : "some goals missed");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool brief = argc > 1 && std::strcmp(argv[1], "--brief") == 0;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const int status = run(brief ? kBrief : kFull);
    CoUninitialize();
    return status;
}
