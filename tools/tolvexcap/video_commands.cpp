// stream, record, convert and repair: frames counted through the streaming
// callback, a recording to an AVI file (watched through the simulator's
// recording properties), a recording converted, and a damaged one copied
// whole.

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "tools/tolvexcap/commands.h"
#include "tools/tolvexcap/console_break.h"

namespace tolvexcap {

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The tool's streaming callback: counts the frames that the server delivers
// on the SDK's thread, up to a limit (0: none), and when the first and the
// latest counted one came. It lives on the command's stack and outlives its
// registration, so its count of references only answers COM.
class FrameCounter final : public ItolvexCOMStreamingCallback {
public:
    explicit FrameCounter(long limit) : limit_(limit) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_ItolvexCOMStreamingCallback) {
            *object = static_cast<ItolvexCOMStreamingCallback*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG STDMETHODCALLTYPE Release() override { return references_.fetch_sub(1, std::memory_order_relaxed) - 1; }

    // One delivery thread a camera: only it writes, so load and store suffice.
    HRESULT STDMETHODCALLTYPE StreamingCallback(LONG, LONG, ULONG length) override {
        const long counted = frames_.load(std::memory_order_relaxed);
        if (limit_ && counted >= limit_) return S_OK;
        const int64_t now = Clock::now().time_since_epoch().count();
        if (counted == 0) first_.store(now, std::memory_order_relaxed);
        last_.store(now, std::memory_order_relaxed);
        bytes_.store(length, std::memory_order_relaxed);
        // Released last, so that a reader that sees the count sees the times.
        frames_.store(counted + 1, std::memory_order_release);
        return S_OK;
    }

    long frames() const { return frames_.load(std::memory_order_acquire); }
    unsigned long frame_bytes() const { return bytes_.load(std::memory_order_relaxed); }
    // Seconds from the first frame to the latest.
    double span() const {
        return std::chrono::duration<double>(
                   Clock::duration(last_.load(std::memory_order_relaxed) - first_.load(std::memory_order_relaxed)))
            .count();
    }

private:
    const long limit_;
    std::atomic<ULONG> references_{1};
    std::atomic<long> frames_{0};
    std::atomic<int64_t> first_{0}, last_{0};
    std::atomic<unsigned long> bytes_{0};
};

// A progress line: rewritten in place on a terminal, a plain line a second
// when the output goes to a file or a pipe.
class Progress {
public:
    Progress() : terminal_(GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_CHAR) {}

    void show(const std::string& line) {
        const auto now = Clock::now();
        if (terminal_) {
            std::printf("\r%s%*s", line.c_str(), static_cast<int>(shown_ > line.size() ? shown_ - line.size() : 0), "");
            shown_ = line.size();
        } else if (now - last_ >= std::chrono::seconds(1)) {
            std::printf("%s\n", line.c_str());
            last_ = now;
        }
        std::fflush(stdout);
    }
    // Leaves the last line standing before the summary.
    void end() {
        if (terminal_ && shown_) std::printf("\n");
    }

private:
    bool terminal_;
    size_t shown_ = 0;
    Clock::time_point last_ = Clock::now();
};

struct Limit {
    long frames = 0;     // 0: none
    double seconds = 0;  // 0: none
};

Limit stream_limit(const Arguments& args) {
    Limit limit;
    if (args.has("frames")) limit.frames = parse_integer(args.value("frames"), "--frames", 1, 10000000);
    if (args.has("seconds")) limit.seconds = parse_number(args.value("seconds"), "--seconds", 0.001, 86400);
    if ((limit.frames > 0) == (limit.seconds > 0)) usage_error("give either --frames N or --seconds S");
    return limit;
}

// The registration of the counter for one camera, removed when it goes.
class StreamingRegistration {
public:
    StreamingRegistration(const Server& server, const Camera& camera, FrameCounter& counter)
        : server_(server), camera_(camera) {
        // A proxy refuses a null pointer for the context; its value is unused.
        server->AddStreamingCallback(camera.handle(), &counter, &context_, &id_);
        if (server.last_error(camera.handle()) && id_ <= 0) camera.check(0, "AddStreamingCallback");
    }
    ~StreamingRegistration() {
        VARIANT_BOOL removed = 0;
        server_->RemoveStreamingCallback(camera_.handle(), id_, &removed);
    }

private:
    const Server& server_;
    const Camera& camera_;
    long context_ = 0;
    long id_ = 0;
};

// The camera's stream (or recording, with a file), stopped on every way out
// of a command.
class StreamRunning {
public:
    StreamRunning(const Server& server, const Camera& camera, const Bstr* file)
        : server_(server), camera_(camera), file_(file) {
        camera.check(control(START_STREAMING), file ? "StreamVideoControlAVI (start)" : "StreamVideoControl (start)");
    }
    // Stopped by the caller itself.
    void stopped() { running_ = false; }
    // Stops it now, reporting a failure; the destructor then has nothing left to do.
    void stop() {
        running_ = false;
        camera_.check(control(STOP_STREAMING), file_ ? "StreamVideoControlAVI (stop)" : "StreamVideoControl (stop)");
    }
    ~StreamRunning() {
        if (running_) control(STOP_STREAMING);
    }

private:
    VARIANT_BOOL control(TOLVEX_STREAMING_MODE mode) const {
        VARIANT_BOOL ok = 0;
        if (file_)
            server_->StreamVideoControlAVI(camera_.handle(), mode, file_->get(), 0, &ok);
        else
            server_->StreamVideoControl(camera_.handle(), mode, 0, &ok);
        return ok;
    }

    const Server& server_;
    const Camera& camera_;
    const Bstr* file_;
    bool running_ = true;
};

// What the SDK reports about an AVI file, printed as one line.
void describe_avi(const Server& server, const std::wstring& file) {
    const Bstr name(file);
    long avi = 0;
    server->PreviewAVIOpen(name.get(), &avi);
    if (!avi) server.fail("PreviewAVIOpen " + utf8(file), 0);
    VARIANT_BOOL ok = 0, all = 1;
    LONGLONG frames = 0, minutes = 0, seconds = 0, milliseconds = 0, microseconds = 0;
    float rate = 0;
    long width = 0, height = 0, type = 0, depth = 0;
    server->PreviewAVIGetFrameCount(avi, &frames, &ok);
    all &= ok;
    server->PreviewAVIGetFrameRate(avi, &rate, &ok);
    all &= ok;
    server->PreviewAVIGetDuration(avi, &minutes, &seconds, &milliseconds, &microseconds, &ok);
    all &= ok;
    server->PreviewAVIGetFormat(avi, &width, &height, &type, &depth, &ok);
    all &= ok;
    const long error = all ? 0 : server.last_error(0);
    server->PreviewAVIClose(avi, &ok);
    if (error) throw ToolError{kExitSdkFailure, "reading " + utf8(file) + " failed: " + describe_sdk_error(error)};
    const double duration = minutes * 60.0 + seconds + milliseconds / 1e3 + microseconds / 1e6;
    std::printf("%s: %lld frames of %ld x %ld, %ld bits, %g frames per second, duration %.3f s\n", utf8(file).c_str(),
                static_cast<long long>(frames), width, height, depth, rate, duration);
}

// While a long conversion runs: the output's share of the bytes it will
// hold (its frames' bytes, from the input's count and size), once a second.
class ConversionProgress {
public:
    ConversionProgress(const std::wstring& output, double expected_bytes)
        : watcher_([this, output, expected_bytes] {
              Progress progress;
              while (!done_.load(std::memory_order_acquire)) {
                  WIN32_FILE_ATTRIBUTE_DATA data{};
                  if (GetFileAttributesExW(output.c_str(), GetFileExInfoStandard, &data) && expected_bytes > 0) {
                      const double bytes = static_cast<double>(data.nFileSizeHigh) * 4294967296.0 + data.nFileSizeLow;
                      char line[96];
                      std::snprintf(line, sizeof line, "converting: %.0f%% of %.0f MB", std::fmin(100, 100 * bytes / expected_bytes),
                                    expected_bytes / 1048576);
                      progress.show(line);
                      shown_ = true;
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(250));
              }
              if (shown_) progress.end();
          }) {}
    ~ConversionProgress() {
        done_.store(true, std::memory_order_release);
        watcher_.join();
    }
    ConversionProgress(const ConversionProgress&) = delete;
    ConversionProgress& operator=(const ConversionProgress&) = delete;

private:
    std::atomic<bool> done_{false};
    bool shown_ = false;  // the watcher's own
    std::thread watcher_;
};

// The bytes of the converted frames: the input's frame count and size, at
// the output kind's bytes a pixel (0 when the input cannot be read).
double converted_bytes(const Server& server, const std::wstring& input, long kind) {
    const Bstr name(input);
    long avi = 0, width = 0, height = 0, type = 0, depth = 0;
    server->PreviewAVIOpen(name.get(), &avi);
    if (!avi) return 0;
    VARIANT_BOOL ok = 0, counted = 0, closed = 0;
    LONGLONG frames = 0;
    server->PreviewAVIGetFormat(avi, &width, &height, &type, &depth, &ok);
    server->PreviewAVIGetFrameCount(avi, &frames, &counted);
    server->PreviewAVIClose(avi, &closed);
    const double pixel_bytes = kind == AVI_STANDARD_32 ? 4 : kind == AVI_STANDARD_8 ? 1 : 3;
    return ok && counted ? static_cast<double>(frames) * width * height * pixel_bytes : 0;
}

}  // namespace

int stream_frames(const Server& server, const Arguments& args) {
    const Limit limit = stream_limit(args);
    const FormatRequest request(args);
    const Camera camera(server, args[0]);
    float rate = 0;
    request.apply(server, camera, &rate);
    FrameCounter counter(limit.frames);
    const StreamingRegistration registration(server, camera, counter);
    Progress progress;
    const auto start = Clock::now();
    StreamRunning stream(server, camera, nullptr);
    // A stream that delivers nothing for this long has stalled.
    const double stall = 10 + (rate > 0 ? 3 / rate : 0);
    const BreakHandler break_handler;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const long frames = counter.frames();
        const double elapsed = seconds_since(start);
        if (limit.frames ? frames >= limit.frames : elapsed >= limit.seconds) break;
        if (break_requested()) break;
        if (frames == 0 && elapsed > stall)
            throw ToolError{kExitSdkFailure, text("camera %ld delivered no frame in %.0f s", camera.number(), elapsed)};
        progress.show(text("%ld frames, %.1f s, %.2f frames per second", frames, elapsed,
                           frames > 1 ? (frames - 1) / counter.span() : 0.0));
    }
    stream.stop();
    progress.end();
    const long frames = counter.frames();
    const double span = counter.span();
    const double measured = frames > 1 && span > 0 ? (frames - 1) / span : 0;
    // Frame times without a delivery between the first frame and the last,
    // at the camera's rate.
    const long expected = rate > 0 ? std::lround(span * rate) + 1 : frames;
    const long dropped = expected > frames ? expected - frames : 0;
    std::printf(
        "camera %ld: %ld frames of %lu bytes in %.3f s, %.2f frames per second (camera rate %g), %ld dropped%s\n",
        camera.number(), frames, counter.frame_bytes(), seconds_since(start), measured, rate, dropped,
        break_requested() ? " (interrupted)" : "");
    return kExitOk;
}

namespace {

// The simulator's report of a camera's recording (properties 4098 to 4100).
struct RecordingReport {
    enum State : long { kNone = 0, kRecording = 1, kPaused = 2, kDiskFull = 3, kWriteFailed = 4 };
    long state = kNone;
    long written = 0, dropped = 0;

    static RecordingReport of(const Server& server, const Camera& camera) {
        RecordingReport r;
        r.state = std::lround(property_value(server, camera, TOLVEX_PROPERTY(4098), "reading the recording's state"));
        r.written = std::lround(property_value(server, camera, TOLVEX_PROPERTY(4099), "reading the frames written"));
        r.dropped = std::lround(property_value(server, camera, TOLVEX_PROPERTY(4100), "reading the frames dropped"));
        return r;
    }
    bool failed() const { return state == kDiskFull || state == kWriteFailed; }
};

}  // namespace

int record_video(const Server& server, const Arguments& args) {
    const std::wstring file = args[1];
    if (extension_of(file) != L".avi") usage_error("the recording is an .avi file");
    const double seconds = parse_number(args.value("seconds", L"5"), "--seconds", 0.001, 86400);
    const std::wstring kind = args.has("raw") ? L"raw" : args.value("kind", L"24");
    if (args.has("raw") && args.has("kind")) usage_error("give either --raw or --kind");
    if (kind != L"raw" && kind != L"8" && kind != L"24" && kind != L"32") usage_error("--kind is 8, 24 or 32");
    const FormatRequest request(args);
    const WhiteBalanceRequest white_balance(args);
    check_writable(file);
    const Camera camera(server, args[0]);
    float rate = 0;
    request.apply(server, camera, &rate);
    white_balance.apply(server, camera);
    // The simulated SDK records the kind that this variable of the process
    // names when a recording starts: raw sensor frames unless it says 8, 24 or 32.
    SetEnvironmentVariableW(L"TOLVEX_SIM_AVI_KIND", kind.c_str());
    const Bstr name(file);
    const std::string repair_hint = "tolvexcap repair " + utf8(file) + " COPY.avi";
    // Said first: a process that is killed says nothing after.
    std::printf("recording to %s (should this be cut off, %s recovers every frame saved)\n", utf8(file).c_str(),
                repair_hint.c_str());
    Progress progress;
    const auto start = Clock::now();
    RecordingReport report;
    {
        StreamRunning recording(server, camera, &name);
        const BreakHandler break_handler;
        while (seconds_since(start) < seconds && !break_requested()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            report = RecordingReport::of(server, camera);
            if (report.failed()) break;
            progress.show(text("recording, %.1f s, %ld frames written, %ld dropped", seconds_since(start),
                               report.written, report.dropped));
        }
        if (report.failed()) {
            // The stop tells the failure (its code) and completes the file as far as it goes.
            progress.end();
            VARIANT_BOOL ok = 0;
            server->StreamVideoControlAVI(camera.handle(), STOP_STREAMING, name.get(), 0, &ok);
            recording.stopped();
            const long code = ok ? 0 : server.last_error(camera.handle());
            describe_avi(server, file);
            throw ToolError{
                kExitSdkFailure,
                text("the recording stopped after %.1f s: %s; %s keeps the %ld frames written", seconds_since(start),
                     describe_sdk_error(code).c_str(), utf8(file).c_str(), report.written)};
        }
        recording.stop();
    }
    report = RecordingReport::of(server, camera);
    progress.end();
    std::printf("camera %ld: recorded %.3f s%s\n", camera.number(), seconds_since(start),
                break_requested() ? " (interrupted)" : "");
    describe_avi(server, file);
    std::printf("%ld frames written, %ld dropped%s\n", report.written, report.dropped,
                report.dropped ? " (the disk did not keep up: each is an empty frame in the file)" : "");
    return report.dropped && !args.has("allow-drops") ? kExitFramesDropped : kExitOk;
}

int convert_video(const Server& server, const Arguments& args) {
    const std::wstring input = args[0], output = args[1];
    const Enumeration kinds = server.enumeration(L"TOLVEX_AVITYPE");
    long kind = 0;
    const std::string kind_name = utf8(args.value("kind", L"AVI_STANDARD_24"));
    if (!kinds.find(kind_name, &kind) && !kinds.find("AVI_STANDARD_" + kind_name, &kind))
        usage_error("--kind is one of " + kinds.listing() + " (or 8, 24, 32), not '" + kind_name + "'");
    check_readable(input);
    if (same_file(input, output)) usage_error("the output would overwrite the input: give another name for OUT.avi");
    check_writable(output);
    const Camera camera(server, args.value("camera", L"0"));
    const Bstr out(output), in(input);
    VARIANT_BOOL ok = 0;
    {
        const ConversionProgress progress(output, converted_bytes(server, input, kind));
        server->ConvertRawAVIToStdVideo(camera.handle(), out.get(), in.get(), static_cast<TOLVEX_AVITYPE>(kind), &ok);
    }
    camera.check(ok, "ConvertRawAVIToStdVideo");
    std::printf("converted %s to %s (%s)\n", utf8(input).c_str(), utf8(output).c_str(), kinds.name_of(kind).c_str());
    describe_avi(server, output);
    return kExitOk;
}

int repair_video(const Server& server, const Arguments& args) {
    const std::wstring input = args[0], output = args[1];
    check_readable(input);
    // The damaged recording is what the user wants to rescue: never written over.
    if (same_file(input, output)) usage_error("the output would overwrite the input: give another name for OUT.avi");
    check_writable(output);
    const Bstr in(input), out(output);
    // Into its own kind: the file's type as the SDK reads it.
    long avi = 0;
    server->PreviewAVIOpen(in.get(), &avi);
    if (!avi) server.fail("PreviewAVIOpen " + utf8(input), 0);
    long width = 0, height = 0, type = 0, depth = 0;
    VARIANT_BOOL ok = 0, closed = 0;
    server->PreviewAVIGetFormat(avi, &width, &height, &type, &depth, &ok);
    server->PreviewAVIClose(avi, &closed);
    if (!ok) server.fail("PreviewAVIGetFormat " + utf8(input), 0);
    const Camera camera(server, L"0");
    server->ConvertRawAVIToStdVideo(camera.handle(), out.get(), in.get(), static_cast<TOLVEX_AVITYPE>(type), &ok);
    camera.check(ok, "ConvertRawAVIToStdVideo");
    std::printf("repaired %s into %s: every whole frame recovered\n", utf8(input).c_str(), utf8(output).c_str());
    describe_avi(server, output);
    return kExitOk;
}

}  // namespace tolvexcap
