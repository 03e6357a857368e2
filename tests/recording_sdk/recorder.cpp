// The recording SDK's log, the test's settings and the control API.
#include "recorder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "recording_sdk_control.h"

namespace recording {
namespace {

// Array lengths the argument types do not say.
struct CountRule {
    // Compared with the name that __func__ gives in functions.cpp, so the spelling must match
    // exactly.
    std::string_view function;
    size_t arg;
    // FromArg reads another argument of the same call, Fixed uses value itself, and GroupSize
    // ignores value and uses the size stored for the group handle.
    enum { FromArg, Fixed, GroupSize } source;
    int32_t value;  // the counting argument, or the fixed count
};

// Positions are zero-based and count the camera handle. Each pair of function and argument appears
// once. count_of does not stop at a match, so with a duplicate the later row would win.
constexpr CountRule kCountRules[] = {
    {"TolvexEnumCameras", 0, CountRule::FromArg, 1},
    {"TolvexEnumAvailableFrameRates", 2, CountRule::FromArg, 1},
    {"TolvexEnableSynchronousSnapshots", 1, CountRule::FromArg, 0},
    {"TolvexEnableSynchronousSnapshots", 2, CountRule::FromArg, 0},
    {"TolvexTakeSynchronousSnapshots", 1, CountRule::GroupSize, 0},
    {"TolvexSetup8bitsLUT", 1, CountRule::FromArg, 2},
    {"TolvexSetup8bitsColorLUT", 1, CountRule::FromArg, 2},
    {"TolvexSetupCustomMatrix", 1, CountRule::Fixed, 9},
    {"TolvexGetCurrentMatrix", 1, CountRule::Fixed, 9},
    {"TolvexReadRegister", 3, CountRule::FromArg, 2},
    {"TolvexWriteRegister", 3, CountRule::FromArg, 2},
};

// More elements than any test passes; keeps a wild count from allocating.
constexpr size_t kMaxElements = 1 << 16;

// Pairs the function that creates a registration with the one that ends it, so both sides agree on
// the kind.
struct CallbackFunctions {
    std::string_view add;
    std::string_view remove;
    int32_t kind;
};

constexpr CallbackFunctions kCallbackFunctions[] = {
    {"TolvexAddRgbPreviewCallback", "TolvexRemoveRgbPreviewCallback", REC_RGB_PREVIEW},
    {"TolvexAddSnapshotCallback", "TolvexRemoveSnapshotCallback", REC_SNAPSHOT},
    {"TolvexAddStreamingCallback", "TolvexRemoveStreamingCallback", REC_STREAMING},
};

struct State {
    // Guards the rest of this structure. It is not recursive, so code that holds it must not call
    // a control function.
    std::mutex mutex;
    std::deque<CallLog> log;  // a deque: entries stay put while calls are appended
    std::map<std::string, FunctionSettings, std::less<>> settings;
    // Keyed by the handle that TolvexEnableSynchronousSnapshots returned.
    std::map<uint64_t, int32_t> group_sizes;
    // Removed entries stay and are only marked, so an index handed to a test keeps its meaning
    // until rec_reset.
    std::vector<rec_registration_info> registrations;
    int32_t next_callback_id = 1;
};

// Built on first use, so it is ready even for the initialiser below that runs while the DLL loads.
State& state() {
    static State s;
    return s;
}

using Lock = std::lock_guard<std::mutex>;

// GetCurrentActCtx adds a reference to the context, which the ReleaseActCtx at the end gives back.
// Any new return after that first check must release it too.
void capture_activation_context(CallLog& call) {
    HANDLE context = nullptr;
    if (!GetCurrentActCtx(&context) || !context) return;
    call.actctx = reinterpret_cast<uintptr_t>(context);
    SIZE_T size = 0;
    // This first query passes no buffer and serves only to learn the size. Its return value is
    // ignored because it is expected to fail.
    QueryActCtxW(0, context, nullptr, ActivationContextDetailedInformation, nullptr, 0, &size);
    if (size >= sizeof(ACTIVATION_CONTEXT_DETAILED_INFORMATION)) {
        std::vector<unsigned char> buffer(size);
        if (QueryActCtxW(0, context, nullptr, ActivationContextDetailedInformation, buffer.data(), buffer.size(),
                         &size)) {
            const auto* info = reinterpret_cast<const ACTIVATION_CONTEXT_DETAILED_INFORMATION*>(buffer.data());
            // The path points into the local buffer and has to be copied. If it is null,
            // manifest_known is left alone, so a missing path can be told from an empty one.
            if (info->lpRootManifestPath) {
                call.manifest_known = true;
                call.manifest = info->lpRootManifestPath;
            }
        }
    }
    ReleaseActCtx(context);
}

// ---- Environment: for clients in another process (scripts), which cannot
// reach the control API. Documented in recording_sdk_control.h.

constexpr wchar_t kLogVariable[] = L"TOLVEX_RECORDING_LOG";
// Narrow, unlike the log variable, because the value is split into function names and numbers and
// never used as a path.
constexpr char kResultsVariable[] = "TOLVEX_RECORDING_RESULTS";

// Returns an empty string if the variable is not set.
std::wstring environment(const wchar_t* name) {
    std::wstring value(256, L'\0');
    for (;;) {
        const DWORD n = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        // When the value fits, n is its length without the terminator; when it does not, n is the
        // size needed with it. A value of 300 characters first gives 301, the buffer grows to
        // that, and the second pass returns 300. It loops because the value may change between
        // passes.
        if (n < value.size()) {
            value.resize(n);
            return value;
        }
        value.resize(n);
    }
}

// Appends one line to the file TOLVEX_RECORDING_LOG names, if it names one.
// Opened for each line so that several processes can share one file.
void append_to_log(const std::string& line) {
    const std::wstring path = environment(kLogVariable);
    if (path.empty()) return;
    // Append access without general write access makes each write land at the current end of the
    // file, and the share flags let other processes keep it open at the same time.
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    // The newline goes into the same write as the line, so that lines from several processes do
    // not get mixed.
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

// The width is in bytes: the value 1 with width 4 becomes 0x00000001. The longest text, for 8
// bytes, needs 19 characters with its terminator.
std::string hex(uint64_t bits, size_t width) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llX", static_cast<int>(2 * width), static_cast<unsigned long long>(bits));
    return text;
}

// "TolvexCameraClose(0xFFFFFFFF80000000) -> 0x00000001"
std::string log_line(const CallLog& call, size_t result_size) {
    std::string line = call.name + "(";
    for (size_t i = 0; i < call.args.size(); ++i) {
        if (i) line += ", ";
        line += hex(call.args[i].bits, call.args[i].width);
    }
    return line + ") -> " + hex(call.result, result_size);
}

// Complaints about the environment go to the log, where the test compares
// lines, and to stderr.
void complain(const std::string& what) {
    // The leading mark sets complaints apart from call lines, which start with a function name.
    // This runs with the state lock held, so it must not take it.
    const std::string line = "! " + what;
    append_to_log(line);
    DWORD written = 0;
    const std::string text = line + "\n";
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// Only the low 32 bits count, read as signed: 0xFFFFFFFF is -1 and becomes 0.
int32_t clamp_count(uint64_t bits) { return std::max(static_cast<int32_t>(bits), 0); }

// Used only when the test has set no result. Taking a callback id changes the state, so the caller
// must hold the lock.
uint64_t default_result(State& s, std::string_view name, const std::vector<uint64_t>& raw, bool boolean) {
    if (name == "TolvexCameraOpen") return 0x12340000u + (raw[0] & 0xFFFF);
    if (name == "TolvexPreviewAVIOpen") return 0x12350000u;
    if (name == "TolvexEnableSynchronousSnapshots") return 0x12360000u;
    for (const auto& f : kCallbackFunctions)
        if (name == f.add) return static_cast<uint32_t>(s.next_callback_id++);
    return boolean ? 1 : 0;
}

// Groups and registrations the call creates or ends. Called under the lock.
void apply_effects(State& s, std::string_view name, const std::vector<uint64_t>& raw, uint64_t result) {
    if (name == "TolvexEnableSynchronousSnapshots") {
        // Keyed by the result the client actually receives, whether it is the default or one the
        // test set.
        s.group_sizes[result] = clamp_count(raw[0]);
        return;
    }
    for (const auto& f : kCallbackFunctions) {
        if (name == f.add) {
            rec_registration_info r{};
            r.kind = f.kind;
            // Only the preview function has a fourth argument; reading raw[3] for the others would
            // run past the end.
            r.pixel_format = f.kind == REC_RGB_PREVIEW ? static_cast<int32_t>(raw[3]) : 0;
            r.id = static_cast<int32_t>(result);
            r.camera = raw[0];
            r.function = raw[1];
            r.context = raw[2];
            s.registrations.push_back(r);
        } else if (name == f.remove) {
            // The kind is compared as well because a test can set results that give callbacks of
            // different kinds the same id.
            for (auto& r : s.registrations)
                if (r.kind == f.kind && r.camera == raw[0] && r.id == static_cast<int32_t>(raw[1])) r.removed = 1;
        }
    }
}

// "TolvexCameraOpen=0xFFFFFFFF80001234;TolvexNumCameras=3" from the environment
// into the settings. Called under the lock.
void apply_environment_results(State& s) {
    char buffer[4096];
    const DWORD n = GetEnvironmentVariableA(kResultsVariable, buffer, sizeof buffer);
    if (n == 0) return;
    // On success n excludes the terminator, so a value of 4095 characters still fits. A longer one
    // is rejected whole rather than applied in part.
    if (n >= sizeof buffer) {
        complain(std::string(kResultsVariable) + " is too long");
        return;
    }
    std::string_view rest(buffer, n);
    while (!rest.empty()) {
        // The last item has no semicolon; find then returns npos and the minimum turns that into
        // the rest of the text.
        const size_t end = std::min(rest.find(';'), rest.size());
        const std::string item(rest.substr(0, end));
        // Skips the semicolon too, but never more than is left, which remove_prefix requires.
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (item.empty()) continue;
        const size_t equals = item.find('=');
        const std::string name = item.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : item.substr(equals + 1);
        char* parsed_end = nullptr;
        // strtoull reports overflow only through errno, so it must be cleared first. Base 0
        // accepts 0x for hexadecimal and reads a leading 0 as octal, so 010 means 8.
        errno = 0;
        const uint64_t result = std::strtoull(value.c_str(), &parsed_end, 0);
        // Rejects a missing value, trailing characters as in 3x, overflow and unknown functions.
        // One bad item does not stop the ones after it.
        if (value.empty() || *parsed_end || errno || !is_sdk_function(name.c_str())) {
            complain(std::string(kResultsVariable) + ": cannot apply '" + item + "'");
            continue;
        }
        s.settings[name].result = result;
    }
}

// At load, before any client call.
[[maybe_unused]] const bool g_environment_applied = [] {
    State& s = state();
    Lock lock(s.mutex);
    apply_environment_results(s);
    return true;
}();

}  // namespace

bool is_sdk_function(const char* name) {
    // The export table is the list: everything from tolvexapi.def, and the
    // control API, whose names do not start with the SDK's prefix.
    static const char anchor = 0;
    // The address of a static inside this DLL identifies the DLL itself, whatever its file name.
    // The reference count is left unchanged, so there is nothing to free.
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&anchor), &self);
    return std::strncmp(name, "Tolvex", 6) == 0 && GetProcAddress(self, name) != nullptr;
}

bool accessible(const void* p, size_t size, bool write) {
    if (!p) return false;
    uintptr_t at = reinterpret_cast<uintptr_t>(p);
    const uintptr_t end = at + size;
    // The sum wrapped round the address space, so the range cannot be real.
    if (end < at) return false;
    const DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                           PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    // Copy-on-write pages count as writable, since a write to them succeeds on a private copy.
    const DWORD writable = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    while (at < end) {
        MEMORY_BASIC_INFORMATION info;
        if (!VirtualQuery(reinterpret_cast<void*>(at), &info, sizeof info)) return false;
        // Guard pages are refused because merely touching one raises an exception and clears the
        // guard.
        if (info.State != MEM_COMMIT || (info.Protect & (PAGE_GUARD | PAGE_NOACCESS))) return false;
        if (!(info.Protect & (write ? writable : readable))) return false;
        // Moves on to the next region, since a buffer may span several with different protection.
        at = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
    }
    return true;
}

// Runs on the client's thread, so the thread id and activation context are the caller's. The
// settings are copied, so a change made by the test during the call affects only later calls.
Recorder::Recorder(const char* name, const uint64_t* raw, size_t argc) : raw_(raw, raw + argc) {
    call_.name = name;
    call_.thread_id = GetCurrentThreadId();
    call_.args.resize(argc);
    capture_activation_context(call_);
    State& s = state();
    Lock lock(s.mutex);
    if (auto it = s.settings.find(call_.name); it != s.settings.end()) settings_ = it->second;
    if (argc > 0)
        if (auto it = s.group_sizes.find(raw_[0]); it != s.group_sizes.end()) group_size_ = it->second;
}

// A count set by the test wins over kCountRules, and without either the pointer is taken as one
// element.
size_t Recorder::count_of(size_t i) const {
    int32_t count = 1;
    if (auto it = settings_.counts.find(static_cast<int32_t>(i)); it != settings_.counts.end()) {
        count = it->second;
    } else {
        for (const auto& rule : kCountRules) {
            if (rule.function != call_.name || rule.arg != i) continue;
            switch (rule.source) {
                case CountRule::FromArg:
                    count = static_cast<int32_t>(raw_[rule.value]);
                    break;
                case CountRule::Fixed:
                    count = rule.value;
                    break;
                case CountRule::GroupSize:
                    count = group_size_;
                    break;
            }
        }
    }
    // Negative counts are raised to 0 before the cast, which would otherwise make them huge: -5
    // gives 0 and 70000 gives 65536.
    return std::min(static_cast<size_t>(std::max(count, 0)), kMaxElements);
}

// All or nothing: if part of the range cannot be read, bytes stays empty.
void Recorder::capture_memory(size_t i, const void* p, size_t size) {
    if (size && accessible(p, size, false)) {
        const auto* b = static_cast<const uint8_t*>(p);
        call_.args[i].bytes.assign(b, b + size);
    }
}

void Recorder::capture_pointers(size_t i, const void* const* items) {
    const size_t count = count_of(i);
    if (!count || !accessible(items, count * sizeof(void*), false)) return;
    for (size_t k = 0; k < count; ++k) call_.args[i].items.push_back(reinterpret_cast<uintptr_t>(items[k]));
}

void Recorder::capture_record_pointers(size_t i, const void* const* items, size_t record_size) {
    capture_pointers(i, items);
    ArgLog& a = call_.args[i];
    // Records are laid end to end, with record k at k * record_size. One that cannot be read stays
    // as zeros, so those after it keep their place.
    a.bytes.assign(a.items.size() * record_size, 0);
    for (size_t k = 0; k < a.items.size(); ++k) {
        const void* record = reinterpret_cast<const void*>(a.items[k]);
        if (accessible(record, record_size, false)) std::memcpy(a.bytes.data() + k * record_size, record, record_size);
    }
}

// The caller's bytes are the default content and the test's output overlays their start: 4 set
// bytes over a 12-byte result leave the last 8 as they were. Extra set bytes are dropped.
void Recorder::write_bytes(size_t i, void* p, std::vector<uint8_t> bytes) {
    if (auto it = settings_.outputs.find(static_cast<int32_t>(i)); it != settings_.outputs.end())
        std::memcpy(bytes.data(), it->second.data(), std::min(bytes.size(), it->second.size()));
    if (bytes.empty() || !accessible(p, bytes.size(), true)) return;
    std::memcpy(p, bytes.data(), bytes.size());
    call_.args[i].out = std::move(bytes);
}

// Ends the call and moves call_ into the log, so it may run only once per Recorder. Entries
// therefore appear in the order in which calls finish.
uint64_t Recorder::finish(size_t result_size, bool boolean) {
    State& s = state();
    Lock lock(s.mutex);
    uint64_t result = settings_.result ? *settings_.result : default_result(s, call_.name, raw_, boolean);
    // Cuts the result to the return type, so 0xFFFFFFFF80001234 becomes 0x80001234 for 4 bytes.
    // The test on the size also avoids a shift by 64, which is undefined.
    if (result_size < sizeof result) result &= (uint64_t{1} << (8 * result_size)) - 1;
    call_.result = result;
    apply_effects(s, call_.name, raw_, result);
    // Must come before the move below, which empties call_.
    append_to_log(log_line(call_, result_size));
    s.log.push_back(std::move(call_));
    return result;
}

}  // namespace recording

// ---- Control API ----------------------------------------------------------

using recording::Lock;
using recording::state;

namespace {

// Runs `change` on the settings of `function` under the lock, if it is one.
template <class Change>
int32_t change_settings(const char* function, Change change) {
    // Returns 0 for a null or unknown name, so a misspelt function in a test shows up at once.
    if (!function || !recording::is_sdk_function(function)) return 0;
    auto& s = state();
    Lock lock(s.mutex);
    change(s.settings[function]);
    return 1;
}

}  // namespace

extern "C" {

// Frees the log entries, so pointers obtained from rec_get_call and rec_get_arg are no longer
// valid afterwards.
REC_API void rec_reset(void) {
    auto& s = state();
    Lock lock(s.mutex);
    s.log.clear();
    s.settings.clear();
    s.group_sizes.clear();
    s.registrations.clear();
    s.next_callback_id = 1;
    // Comes after the settings are cleared, so results from the environment survive a reset while
    // those set by the test do not.
    recording::apply_environment_results(s);
}

REC_API int32_t rec_set_result(const char* function, uint64_t value) {
    return change_settings(function, [&](auto& f) { f.result = value; });
}

REC_API int32_t rec_set_fill_limit(const char* function, int32_t limit) {
    return change_settings(function, [&](auto& f) { f.fill_limit = limit; });
}

REC_API int32_t rec_set_count(const char* function, int32_t arg, int32_t count) {
    return change_settings(function, [&](auto& f) { f.counts[arg] = count; });
}

REC_API int32_t rec_set_output(const char* function, int32_t arg, const void* bytes, size_t size) {
    const auto* b = static_cast<const uint8_t*>(bytes);
    // The bytes are copied, so the test may reuse its buffer. A second call for the same argument
    // replaces the first.
    return change_settings(function, [&](auto& f) { f.outputs[arg].assign(b, b + size); });
}

REC_API int32_t rec_call_count(void) {
    auto& s = state();
    Lock lock(s.mutex);
    return static_cast<int32_t>(s.log.size());
}

// The strings in info belong to the log and stay valid until rec_reset. An index out of range or a
// null info gives 0.
REC_API int32_t rec_get_call(int32_t index, rec_call_info* info) {
    auto& s = state();
    Lock lock(s.mutex);
    if (index < 0 || static_cast<size_t>(index) >= s.log.size() || !info) return 0;
    const auto& c = s.log[index];
    info->name = c.name.c_str();
    info->thread_id = c.thread_id;
    info->arg_count = static_cast<int32_t>(c.args.size());
    info->result = c.result;
    info->actctx = c.actctx;
    info->actctx_manifest = c.manifest_known ? c.manifest.c_str() : nullptr;
    return 1;
}

REC_API int32_t rec_get_arg(int32_t index, int32_t arg, rec_arg_info* info) {
    auto& s = state();
    Lock lock(s.mutex);
    if (index < 0 || static_cast<size_t>(index) >= s.log.size() || !info) return 0;
    const auto& c = s.log[index];
    if (arg < 0 || static_cast<size_t>(arg) >= c.args.size()) return 0;
    const auto& a = c.args[arg];
    info->bits = a.bits;
    info->width = a.width;
    info->is_null = a.is_null;
    // The data pointers may be null when nothing was captured, so go by the sizes.
    info->bytes = a.bytes.data();
    info->bytes_size = a.bytes.size();
    info->text = a.text.c_str();
    info->text_size = a.text.size();
    info->wtext = a.wtext.c_str();
    info->wtext_size = a.wtext.size();
    info->out = a.out.data();
    info->out_size = a.out.size();
    info->items = a.items.data();
    info->item_count = a.items.size();
    return 1;
}

REC_API int32_t rec_registration_count(void) {
    auto& s = state();
    Lock lock(s.mutex);
    return static_cast<int32_t>(s.registrations.size());
}

// Hands out a copy, so a later removal shows only when the registration is fetched again.
REC_API int32_t rec_get_registration(int32_t index, rec_registration_info* info) {
    auto& s = state();
    Lock lock(s.mutex);
    if (index < 0 || static_cast<size_t>(index) >= s.registrations.size() || !info) return 0;
    *info = s.registrations[index];
    return 1;
}

// The removed mark is not consulted, so a test can also fire a callback after the client has
// removed it.
REC_API int32_t rec_invoke_callback(int32_t index, uint64_t frame, uint32_t length, uint32_t extra, int32_t* result) {
    rec_registration_info r;
    if (!rec_get_registration(index, &r)) return 0;
    // Called without the lock: the callback may well call the SDK.
    void* context = reinterpret_cast<void*>(static_cast<uintptr_t>(r.context));
    void* data = reinterpret_cast<void*>(static_cast<uintptr_t>(frame));
    LONG value;
    // The kind decides the signature to call through: only the preview callback takes extra, which
    // is ignored for the other two.
    if (r.kind == REC_RGB_PREVIEW)
        value = reinterpret_cast<TOLVEX_RGB_PREVIEW_CALLBACK>(r.function)(context, data, length, extra);
    else
        value = reinterpret_cast<TOLVEX_FRAME_CALLBACK>(r.function)(context, data, length);
    if (result) *result = value;
    return 1;
}

}  // extern "C"
