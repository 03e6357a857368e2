// Streaming, callbacks, recording and the preview window.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <atomic>
#include <thread>

#include "simulator/tolvexsim_errors.h"
#include "tools/tolvexcap/check/run.h"
#include "tools/tolvexcap/check/sinks.h"

namespace tolvexcap::check {

namespace {

using Clock = std::chrono::steady_clock;

// A removal of a callback that takes longer than this fails the callbacks family.
constexpr double kRemovalBoundMs = 1000;

// Measured on the steady clock, so a change of the system time during an item cannot stretch or
// shorten a wait.
double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Goes through microseconds so that fractions of a millisecond survive: 2.5 ms sleeps for 2500
// microseconds instead of 2 ms.
void sleep_ms(double ms) { std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(ms * 1000))); }

// Waits until `sink` has counted `count` deliveries, at most `ms`.
bool wait_for(const Deliveries& sink, long count, double ms) {
    const auto start = Clock::now();
    while (sink.count() < count) {
        // The count is tested before the time, so a delivery that arrives during the last sleep
        // still counts. The wait can overrun `ms` by about one sleep.
        if (ms_since(start) > ms) return false;
        sleep_ms(5);
    }
    return true;
}

// The steps an item that streams needs: the camera, its sensor and rates
// (for the format), and `last`, a stream or a snapshot that worked.
std::vector<std::string> stream_steps(const char* last = "stream") { return {"open", "sensor", "rates", last}; }

// Chooses the pair of calls that adds and removes a callback. The two preview kinds share the same
// calls and the same sink type, and differ in the pixel format asked for.
enum class Kind { Streaming, Preview24, Preview32, Snapshot };

// One registration of a sink, removed when it goes unless removed before.
class Registration {
public:
    // `sink` has to be of the interface that belongs to `kind`: the casts below go down from
    // IUnknown unchecked, and a mismatch would call through the wrong table of methods. The sink
    // is not owned and must outlive the registration, so items declare it first.
    Registration(Run& run, Kind kind, IUnknown* sink) : run_(run), kind_(kind) {
        long* context = &context_;
        const Server& server = run.server();
        switch (kind) {
            case Kind::Streaming:
                server->AddStreamingCallback(run.handle(), static_cast<ItolvexCOMStreamingCallback*>(sink), context,
                                             &id_);
                break;
            case Kind::Preview24:
            case Kind::Preview32:
                server->AddRgbPreviewCallback(run.handle(), static_cast<ItolvexCOMRGBPreviewCallback*>(sink), context,
                                              kind == Kind::Preview24 ? PF_24 : PF_32, &id_);
                break;
            case Kind::Snapshot:
                server->AddSnapshotCallback(run.handle(), static_cast<ItolvexCOMSnapshotCallback*>(sink), context,
                                            &id_);
                break;
        }
        // The throw leaves the constructor, so the destructor does not run and no removal is tried
        // for a callback that was never added.
        if (id_ <= 0) run.sdk(0, "Add callback");
    }
    // Runs on early returns and exceptions as well. The answer is dropped, since throwing from
    // here during another exception would end the process.
    ~Registration() {
        if (id_ > 0) remove_call(id_);
    }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

    long removed_id() const { return removed_id_; }
    // Removes it: the milliseconds the removal took.
    double remove() {
        const auto start = Clock::now();
        // id_ is zeroed before the call, so the destructor does not remove a second time when
        // sdk() throws. The number stays in removed_id_, for the item that tries to remove it
        // again.
        const long id = removed_id_ = std::exchange(id_, 0);
        run_.sdk(remove_call(id), "Remove callback");
        return ms_since(start);
    }
    // Leaves id_ alone and hands back the server's answer instead of throwing, so it serves the
    // destructor and also a removal that is expected to be refused.
    VARIANT_BOOL remove_call(long id) const {
        VARIANT_BOOL ok = 0;
        const Server& server = run_.server();
        if (kind_ == Kind::Streaming)
            server->RemoveStreamingCallback(run_.handle(), id, &ok);
        else if (kind_ == Kind::Snapshot)
            server->RemoveSnapshotCallback(run_.handle(), id, &ok);
        else
            server->RemoveRgbPreviewCallback(run_.handle(), id, &ok);
        return ok;
    }

private:
    Run& run_;
    Kind kind_;
    // The server is given this member's address as the context, so a registration must stay where
    // it is; copying is deleted above.
    long context_ = 0x5EED;
    long id_ = 0, removed_id_ = 0;
};

// The camera's stream, stopped when it goes unless stopped before.
class Stream {
public:
    explicit Stream(Run& run, TOLVEX_STREAMING_MODE mode = START_STREAMING) : run_(run) {
        VARIANT_BOOL ok = 0;
        run.server()->StreamVideoControl(run.handle(), mode, 0, &ok);
        run.sdk(ok, "StreamVideoControl (start)");
        // Set after the start was accepted. A refused start throws from the constructor, and then
        // there is no destructor call to stop anything.
        running_ = true;
    }
    ~Stream() {
        VARIANT_BOOL ok = 0;
        if (running_) run_.server()->StreamVideoControl(run_.handle(), STOP_STREAMING, 0, &ok);
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    void stop() {
        // Cleared before the call, so that a refused stop, which throws below, is not tried again
        // by the destructor.
        running_ = false;
        VARIANT_BOOL ok = 0;
        run_.server()->StreamVideoControl(run_.handle(), STOP_STREAMING, 0, &ok);
        run_.sdk(ok, "StreamVideoControl (stop)");
    }

private:
    Run& run_;
    bool running_ = false;
};

// The format every stream of the check uses, at the camera's highest rate:
// the frame's bytes and period.
struct StreamFormat {
    TOLVEX_IMAGE_FORMAT_COM image{};
    float rate = 0;
    // 50 frames per second give 20 ms. Without a known rate 100 ms is assumed, so the waits built
    // on it keep a sensible length.
    double period_ms() const { return rate > 0 ? 1000 / rate : 100; }
};

// Changes the camera's format and does not put it back: callers hold a FormatKept from before the
// call. With no listed rate, 0 is passed on, and the items then leave out their comparisons of
// rates.
StreamFormat stream_format(Run& run, bool small = false) {
    StreamFormat f;
    f.rate = run.rates.empty() ? 0 : run.rates.front();
    f.image = run.set_format(small ? run.small_format(PF_8) : run.working_format(PF_8), f.rate);
    // The same limits as for a still image in Run::snapshot(). They come before any sink is told
    // what length to expect.
    if (f.image.ImageSize <= 0 || f.image.ImageSize > (256L << 20) || f.image.width <= 0 || f.image.height <= 0)
        throw ToolError{kExitSdkFailure, text("the SDK describes video frames of %ld x %ld, %ld bytes", f.image.width,
                                              f.image.height, f.image.ImageSize)};
    return f;
}

// After a removal or a stop has returned: nothing more may come. Waits a few
// frame periods to see.
std::string quiet_after(const Deliveries& sink, double period_ms) {
    // Read after the call in question has returned, so a delivery that ended inside that call is
    // not held against it. At a period of 20 ms the wait is 3 x 20 + 100 = 160 ms. An empty result
    // means that it was quiet.
    const long at_return = sink.count();
    sleep_ms(3 * period_ms + 100);
    const long later = sink.count();
    return later == at_return ? std::string() : text("%ld frame(s) after it returned", later - at_return);
}

// A dialog box that this process shows, if any.
HWND dialog_of_this_process() {
    // EnumWindows takes a plain function, so the lambda can capture nothing: the process number
    // goes in, and the window comes out, through this structure.
    struct Search {
        DWORD process;
        HWND found;
    } search{GetCurrentProcessId(), nullptr};
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto* s = reinterpret_cast<Search*>(parameter);
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            wchar_t name[16] = {};
            GetClassNameW(window, name, 16);
            // #32770 is the class that Windows gives its dialog boxes. The test for the process
            // keeps dialogs of other programs out, which would otherwise be cancelled by the
            // caller.
            if (process == s->process && IsWindowVisible(window) && wcscmp(name, L"#32770") == 0) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// What the first stream measured, for the items that judge it.
struct FirstStream {
    std::vector<FrameSample> samples;
    // Tells a stream that ran but left few or no samples from one that never got as far as being
    // measured.
    bool ran = false;
};

}  // namespace

// The first item measures the stream and leaves its samples in `first` for the second, which
// compares them without streaming again. The other three each set up a stream of their own and end
// it in a different way: by a stop, by removing the callback, and by releasing the object. Each
// then watches the sink for late frames.
void check_streaming(Run& run) {
    const Server& server = run.server();
    const double seconds = run.options().quick ? 2 : 5;
    auto first = std::make_shared<FirstStream>();
    // No provided step is named, so a low rate or a wrong length fails this item alone and the
    // later ones still run. The body itself breaks "stream" when no frame comes or when the stream
    // dies.
    run.item("streaming", "frame rate and frame sizes", {{"open", "sensor", "rates"}}, [&] {
        const FormatKept kept(run);
        const StreamFormat f = stream_format(run);
        StreamSink sink;
        // The sink is set up before it is registered: these fields are plain members that the
        // SDK's thread reads in the callback.
        sink.expect_length(static_cast<unsigned long>(f.image.ImageSize));
        sink.sample_frames(f.image.width, f.image.height);
        const Registration registration(run, Kind::Streaming, static_cast<ItolvexCOMStreamingCallback*>(&sink));
        // Guards go in reverse order: the stream stops, the callback is removed, the sink goes,
        // and then the earlier format is put back. Keep the declarations in this order, or a frame
        // could reach a sink that is gone.
        Stream stream(run);
        // The first frame is awaited before any window opens, so the time the stream takes to
        // start does not lower the measured rate.
        if (!wait_for(sink, 1, 3000 + 3 * f.period_ms())) {
            run.breaks("stream", "no frame came from the stream");
            return failed("frames from the stream", "none in 3 s");
        }
        // Up to three windows: a host busy for a moment (other programs, a
        // test run beside) loses frames in one, a camera that cannot keep
        // its rate loses them in every one.
        constexpr int kWindows = 3;
        std::string short_windows;
        double elapsed = 0, measured = 0;
        long frames = 0;
        bool stalled = false;
        for (int window = 0; window < kWindows; ++window) {
            // Each window counts from here, so frames that came before it or between windows are
            // left out.
            const long start_count = sink.count();
            const auto start = Clock::now();
            long last_count = start_count;
            auto last_change = start;
            while (ms_since(start) < seconds * 1000 && !interrupted()) {
                sleep_ms(10);
                const long now = sink.count();
                if (now != last_count) {
                    last_count = now;
                    // Restarts the stall clock. The stream counts as stalled after ten periods and
                    // 500 ms without a frame: at 50 frames per second, 10 x 20 + 500 = 700 ms.
                    last_change = Clock::now();
                } else if (ms_since(last_change) > 10 * f.period_ms() + 500) {
                    stalled = true;
                    break;
                }
            }
            if (interrupted()) return skipped("the run was interrupted (Ctrl+C) while the stream was measured");
            // Divides by the time that really passed: the loop sleeps in steps of 10 ms and runs a
            // little past the nominal length, or ends early on a stall.
            elapsed = ms_since(start) / 1000;
            frames = sink.count() - start_count;
            measured = frames / elapsed;
            // One window within 10% is enough. At a listed 30, 148 frames in 5.0 s are 29.6 and
            // end the loop; 130 frames are 26, more than 3 away, so the value is noted and another
            // window follows. Without a known rate the first window is taken.
            if (stalled || !(f.rate > 0) || std::fabs(measured - f.rate) <= 0.1 * f.rate) break;
            short_windows += text("%s%.2f", short_windows.empty() ? "" : ", ", measured);
        }
        long stop_code = 0;
        try {
            // The refusal is caught here so that the samples are still stored and the code can be
            // judged below, together with a stall.
            stream.stop();
        } catch (const Refusal& refusal) {
            stop_code = refusal.code;
        }
        // Copied after the stop, so the next item sees the frames of all windows, also when this
        // item fails below.
        first->samples = sink.samples();
        first->ran = true;
        const std::string quiet = stop_code ? "" : quiet_after(sink, f.period_ms());
        if (stop_code == tolvexsim::ERR_DEVICE_GONE || stalled) {
            // sdk() has already marked a lost connection, for which the next item opens the camera
            // again. Breaking "stream" as well keeps the later streaming items from running on it.
            run.breaks("stream", "the camera disconnected while streaming");
            return failed(
                text("frames for %.0f s at %g frames per second", seconds, f.rate),
                text("the stream stopped after %ld frame(s)%s", sink.count(),
                     stop_code ? (": the camera disconnected, " + describe_sdk_error(stop_code)).c_str() : ""));
        }
        if (stop_code) return failed("StreamVideoControl (stop) to succeed", describe_sdk_error(stop_code));
        float dropped = 0;
        long flags = 0;
        VARIANT_BOOL ok = 0;
        // The count is extra information: when the SDK refuses this property, the text stays empty
        // and the item goes on.
        server->GetProperty(run.handle(), static_cast<TOLVEX_PROPERTY>(4097), &dropped, &flags, &ok);
        const std::string dropped_text = ok ? text(", %g counted dropped by the camera", dropped) : "";
        if (sink.wrong_lengths())
            return failed(text("frames of %ld bytes", f.image.ImageSize),
                          text("%ld of %ld frames of another length (%lu bytes)", sink.wrong_lengths(), sink.count(),
                               sink.last_length()));
        // True here only if every window missed the rate, since the loop leaves at the first that
        // meets it; `measured` and `frames` are those of the last one.
        if (f.rate > 0 && std::fabs(measured - f.rate) > 0.1 * f.rate)
            return failed(
                text("%g frames per second within 10%% in one of %d windows of %.0f s", f.rate, kWindows, seconds),
                text("%s (the last %ld frames in %.2f s%s): frames are lost", short_windows.c_str(), frames, elapsed,
                     dropped_text.c_str()));
        // A pass on a later window still names the earlier ones, so a busy host shows up in the
        // report: 24.10 and then 29.90 passes, with 24.10 mentioned.
        const std::string retried =
            short_windows.empty() ? "" : "; before, windows of " + short_windows + " frames per second";
        return passed(text("%.2f frames per second (listed %g), %ld frames of %s%s%s", measured, f.rate, frames,
                           size_text(f.image.width, f.image.height).c_str(), dropped_text.c_str(), retried.c_str()));
    });
    run.item("streaming", "no damaged frame", {stream_steps()}, [&] {
        if (!first->ran) return skipped("no stream ran");
        double typical = 0;
        const auto damaged = find_damaged_frames(first->samples, &typical);
        // With fewer than three samples there is too little to compare, so the outcome is a skip
        // and not a pass.
        if (first->samples.size() < 3) return skipped(text("%zu frames: too few to compare", first->samples.size()));
        if (damaged.empty())
            return passed(text("%zu frames compared with their neighbours, typical difference %.1f levels",
                               first->samples.size(), typical));
        std::string list;
        // At most eight frames are listed, numbered from 1: with ten damaged, eight are named and
        // an ellipsis follows, while the message still gives the full number.
        for (size_t i = 0; i < damaged.size() && i < 8; ++i)
            list += (i ? ", " : "") + text("%zu (band %d of %d by %.0f levels)", damaged[i].index + 1,
                                           damaged[i].band + 1, kBands, damaged[i].distance);
        if (damaged.size() > 8) list += ", ...";
        return failed(text("frames alike at fixed settings (typical difference %.1f levels)", typical),
                      text("%zu of %zu frames far from their neighbours, damaged: frame %s", damaged.size(),
                           first->samples.size(), list.c_str()));
    });
    run.item("streaming", "no frame after the stream stops", {stream_steps()}, [&] {
        const FormatKept kept(run);
        const StreamFormat f = stream_format(run);
        StreamSink sink;
        // Stays registered past the stop, so that a late frame would still be counted. With the
        // callback removed, the item could not fail.
        const Registration registration(run, Kind::Streaming, static_cast<ItolvexCOMStreamingCallback*>(&sink));
        Stream stream(run);
        // Two deliveries show that the stream is going on, not just that a single frame came out
        // at the start.
        if (!wait_for(sink, 2, 3000 + 3 * f.period_ms())) return failed("frames from the stream", "none in 3 s");
        stream.stop();
        const std::string late = quiet_after(sink, f.period_ms());
        if (!late.empty()) return failed("no frame after StreamVideoControl (stop) returned", late);
        return passed(text("%ld frames, none after the stop", sink.count()));
    });
    run.item("streaming", "no frame after a removal returns", {stream_steps()}, [&] {
        const FormatKept kept(run);
        const StreamFormat f = stream_format(run);
        StreamSink sink;
        Registration registration(run, Kind::Streaming, static_cast<ItolvexCOMStreamingCallback*>(&sink));
        Stream stream(run);
        if (!wait_for(sink, 2, 3000 + 3 * f.period_ms())) return failed("frames from the stream", "none in 3 s");
        registration.remove();
        const std::string late = quiet_after(sink, f.period_ms());
        // Stopped only after the quiet time. The stream has to keep running while the sink is
        // watched, or silence would prove nothing about the removal.
        stream.stop();
        if (!late.empty()) return failed("no frame after RemoveStreamingCallback returned", late);
        return passed(text("%ld frames, none after the removal, while the stream went on", sink.count()));
    });
    run.item("streaming", "no frame after the object's last release", {stream_steps()}, [&] {
        // The camera opens once at a time: the second object takes it over.
        StreamSink sink;
        // Declared out here, like the sink, because both are needed after the second object has
        // gone.
        double period_ms = 100;
        run.close();
        // Declared before `close_left` and so run after it: the handle left by the second object
        // is closed first, and then the run opens the camera for the next items.
        const Undo reopen([&] { run.open(); });
        // The server leaves the camera open past the release: it is closed
        // here, through the first object, with the handle the second got.
        long handle = 0;
        // Reads `handle` when it runs, through the reference. If the second object never opened
        // the camera, it is still 0 and there is nothing to close.
        const Undo close_left([&] {
            VARIANT_BOOL closed = 0;
            if (handle) server->CameraClose(handle, &closed);
        });
        {
            const Server second;
            // From here the calls and their errors go through `second`. Run's own helpers would
            // not do: they use the first object, and its handle is 0 since the close above.
            second->CameraOpen(run.options().camera, &handle);
            if (!handle)
                return failed("the camera to open in a second object", describe_sdk_error(second.last_error(0)));
            TOLVEX_FRAME_FORMAT_COM format = run.working_format(PF_8);
            const float rate = run.rates.empty() ? 0 : run.rates.front();
            period_ms = rate > 0 ? 1000 / rate : 100;
            VARIANT_BOOL ok = 0;
            second->SetFormat(handle, &format, rate, &ok);
            long context = 0x5EED, id = 0;
            second->AddStreamingCallback(handle, &sink, &context, &id);
            if (id <= 0)
                return failed("AddStreamingCallback to succeed", describe_sdk_error(second.last_error(handle)));
            second->StreamVideoControl(handle, START_STREAMING, 0, &ok);
            if (!ok) return failed("the stream to start", describe_sdk_error(second.last_error(handle)));
            if (!wait_for(sink, 2, 3000 + 3 * period_ms)) return failed("frames from the stream", "none in 3 s");
            // Released here with the stream running and the callback registered.
        }
        // The sink is declared outside the inner scope, so a frame that still comes after the
        // release finds it alive and is counted instead of crashing the check.
        const std::string late = quiet_after(sink, period_ms);
        if (!late.empty()) return failed("no frame after the object's last Release returned", late);
        return passed(text("%ld frames, none after the release", sink.count()));
    });
}

// Runs the same steps for every kind of callback: the first sink gets a delivery, a second one
// replaces it, the second is removed, and a further removal must be refused. What differs between
// the kinds is the sink, the length to expect and how a delivery is brought about.
void check_callbacks(Run& run) {
    struct Case {
        const char* name;
        Kind kind;
    };
    static constexpr Case kCases[] = {{"streaming callbacks", Kind::Streaming},
                                      {"RGB preview callbacks, 24 bits", Kind::Preview24},
                                      {"RGB preview callbacks, 32 bits", Kind::Preview32},
                                      {"snapshot callbacks", Kind::Snapshot}};
    for (const Case& c : kCases)
        run.item("callbacks", std::string(c.name) + ": added, replaced, removed",
                 {stream_steps(c.kind == Kind::Snapshot ? "snapshot" : "stream")}, [&]() -> Outcome {
                     // Declared before `reopen`, so its destructor runs after the camera was
                     // opened afresh and sets the format on the new handle.
                     const FormatKept kept(run);
                     // The replaced registration stays with the SDK until the
                     // camera closes, delivering to whichever client comes next:
                     // the camera is opened afresh for the next item.
                     const Undo reopen([&] {
                         run.close();
                         run.open();
                     });
                     const StreamFormat f = stream_format(run);
                     StreamSink stream_a, stream_b;
                     PreviewSink preview_a, preview_b;
                     SnapshotSink snap_a, snap_b;
                     // Two views of the same pair of sinks: Deliveries for counting and IUnknown
                     // for registering. Each sink derives from both, and the casts to either give
                     // different addresses, so one cannot stand for the other.
                     Deliveries *a = nullptr, *b = nullptr;
                     IUnknown *ua = nullptr, *ub = nullptr;
                     unsigned long length = static_cast<unsigned long>(f.image.ImageSize);
                     if (c.kind == Kind::Streaming) {
                         a = &stream_a, b = &stream_b, ua = &stream_a, ub = &stream_b;
                     } else if (c.kind == Kind::Snapshot) {
                         a = &snap_a, b = &snap_b, ua = &snap_a, ub = &snap_b;
                     } else {
                         a = &preview_a, b = &preview_b, ua = &preview_a, ub = &preview_b;
                         // A preview frame is counted by its pixels and not by ImageSize: 640 x
                         // 480 gives 921600 bytes at 24 bits and 1228800 at 32.
                         length = static_cast<unsigned long>(f.image.width * f.image.height *
                                                             (c.kind == Kind::Preview24 ? 3 : 4));
                     }
                     a->expect_length(length);
                     b->expect_length(length);
                     // Declared before the registrations, so on an early return they are removed
                     // first, while the stream still runs, and the stream stops after that.
                     std::unique_ptr<Stream> stream;
                     // One delivery: a frame of the stream, or a snapshot.
                     auto deliver = [&](const Deliveries& sink, long count) {
                         if (c.kind != Kind::Snapshot) return wait_for(sink, count, 3000 + 3 * f.period_ms());
                         // One call takes one snapshot, so a snapshot item can ask for just one
                         // more delivery than the sink has. The callback may come after snapshot()
                         // has returned, hence the further wait of up to a second.
                         run.snapshot(run.working_format(PF_8), run.exposure_ms());
                         return wait_for(sink, count, 1000);
                     };
                     // The server holds one client a camera and kind: an Add
                     // replaces it, and a removal takes it out.
                     Registration registration_a(run, c.kind, ua);
                     if (c.kind != Kind::Snapshot) stream = std::make_unique<Stream>(run);
                     if (!deliver(*a, 1)) return failed("deliveries to the first callback", "none");
                     // Added while the first is still registered, since the replacement is what is
                     // being tested. registration_a keeps its own identifier and tries its removal
                     // when the scope ends.
                     Registration registration_b(run, c.kind, ub);
                     // One delivery may have been on its way to the first.
                     const long a_count = a->count() + 1;
                     if (!deliver(*b, 1)) return failed("deliveries to its replacement", "none");
                     // Gives a replaced callback that is still being served the time to show it.
                     // If its count was 7 at the replacement, 8 is accepted and 9 fails.
                     if (c.kind != Kind::Snapshot) sleep_ms(3 * f.period_ms() + 100);
                     if (a->count() > a_count)
                         return failed("no delivery to a replaced callback",
                                       text("%ld after its replacement returned", a->count() - a_count));
                     // Deliveries that began before the removal returned may end in it.
                     const double removal = registration_b.remove();
                     // Taken after the removal returned; anything above this number came too late.
                     const long b_before = b->count();
                     const std::string late = quiet_after(*b, c.kind == Kind::Snapshot ? 0 : f.period_ms());
                     if (c.kind == Kind::Snapshot) {
                         // Nothing arrives by itself without a stream, so another snapshot is
                         // taken to give the removed callback a chance to be called wrongly.
                         // Comparing with b_before below covers it, as quiet_after() has ended by
                         // then.
                         run.snapshot(run.working_format(PF_8), run.exposure_ms());
                         sleep_ms(100);
                     }
                     if (stream) stream->stop();
                     if (!late.empty() || b->count() != b_before)
                         return failed("no delivery after the removal returned", text("%ld", b->count() - b_before));
                     // Its identifier is gone with it.
                     if (registration_b.remove_call(registration_b.removed_id()))
                         return failed("a second removal of the same callback refused", "success");
                     if (removal > kRemovalBoundMs)
                         return failed(text("a removal within %.0f ms", kRemovalBoundMs),
                                       text("a removal of %.0f ms: removing a callback is slow", removal));
                     // Both sinks are judged, since a wrong length may reach either of them; the
                     // message takes its example from the first if that one saw any.
                     const long wrong = a->wrong_lengths() + b->wrong_lengths();
                     if (wrong)
                         return failed(text("deliveries of %lu bytes", length),
                                       text("%ld of another length (%lu bytes)", wrong,
                                            a->wrong_lengths() ? a->last_length() : b->last_length()));
                     return passed(text("%ld and %ld deliveries of %lu bytes; the removal took %.0f ms", a->count(),
                                        b_before, length, removal));
                 });
}

// The first item records a short stream and reads the file back; the second converts that file and
// compares the result with what the first one found. They share the files in the run's folder and
// `recorded`, and the step "recording" keeps the second from running without either.
void check_recording(Run& run) {
    const Server& server = run.server();
    // Outside the items, so this also runs while plan() counts. folder() returns the same folder
    // both times, and the paths agree.
    const std::wstring raw_file = run.folder() + L"\\check.avi", converted_file = run.folder() + L"\\check-24.avi";
    auto recorded = std::make_shared<AviFacts>();
    run.item("recording", "record a short AVI and read it back", {stream_steps(), "recording"}, [&] {
        const FormatKept kept(run);
        // The small format, whatever the options say, keeps the uncompressed file short.
        const StreamFormat f = stream_format(run, true);
        // The simulated SDK records the kind its variable names; raw frames here.
        SetEnvironmentVariableW(L"TOLVEX_SIM_AVI_KIND", L"raw");
        const Bstr name(raw_file);
        VARIANT_BOOL ok = 0;
        server->StreamVideoControlAVI(run.handle(), START_STREAMING, name.get(), 0, &ok);
        run.sdk(ok, "StreamVideoControlAVI (start)");
        sleep_ms(run.options().quick ? 1000 : 2000);
        server->StreamVideoControlAVI(run.handle(), STOP_STREAMING, name.get(), 0, &ok);
        run.sdk(ok, "StreamVideoControlAVI (stop)");
        *recorded = read_avi(run, raw_file);
        // The file is judged from the coarse to the fine: any frames, their size, then the rate
        // within 1%, which at 30 frames per second allows 0.3 either way.
        if (recorded->frames <= 0) return failed("frames in the recording", "none");
        if (recorded->width != f.image.width || recorded->height != f.image.height)
            return failed(size_text(f.image.width, f.image.height), size_text(recorded->width, recorded->height));
        if (f.rate > 0 && std::fabs(recorded->rate - f.rate) > 0.01 * f.rate)
            return failed(text("%g frames per second", f.rate), text("%g", recorded->rate));
        // An SDK that counts what its recorder wrote and dropped (dropped
        // frames stay in the file, empty) agrees with the file.
        float written = 0, dropped = 0;
        long flags = 0;
        VARIANT_BOOL counted = 0, counted_dropped = 0;
        server->GetProperty(run.handle(), static_cast<TOLVEX_PROPERTY>(4099), &written, &flags, &counted);
        server->GetProperty(run.handle(), static_cast<TOLVEX_PROPERTY>(4100), &dropped, &flags, &counted_dropped);
        std::string counts;
        // Compared only when the SDK answers both properties. 58 written and 2 dropped must match
        // 60 frames in the file; an SDK without the counters is not failed for that.
        if (counted && counted_dropped) {
            const long long said = std::llround(written) + std::llround(dropped);
            if (said != recorded->frames)
                return failed(text("%lld frames in the file, as the SDK counted (%g written, %g dropped)", said,
                                   written, dropped),
                              text("%lld", recorded->frames));
            counts = text(" (%g written, %g dropped)", written, dropped);
        }
        return passed(text("%lld frames of %s, %ld bits, %g frames per second%s", recorded->frames,
                           size_text(recorded->width, recorded->height).c_str(), recorded->depth, recorded->rate,
                           counts.c_str()));
    });
    run.item("recording", "convert it to a standard AVI", {{"open", "recording"}}, [&] {
        const Bstr out(converted_file), in(raw_file);
        VARIANT_BOOL ok = 0;
        // The output file comes first in this call and the input second.
        server->ConvertRawAVIToStdVideo(run.handle(), out.get(), in.get(), AVI_STANDARD_24, &ok);
        run.sdk(ok, "ConvertRawAVIToStdVideo");
        // Read back from the disk rather than taken on the call's word: the frames and the size
        // must equal the recording's, and the depth must be 24.
        const AviFacts converted = read_avi(run, converted_file);
        if (converted.frames != recorded->frames || converted.width != recorded->width ||
            converted.height != recorded->height || converted.depth != 24)
            return failed(text("%lld frames of %s, 24 bits", recorded->frames,
                               size_text(recorded->width, recorded->height).c_str()),
                          text("%lld frames of %s, %ld bits", converted.frames,
                               size_text(converted.width, converted.height).c_str(), converted.depth));
        return passed(
            text("%lld frames of %s, 24 bits", converted.frames, size_text(converted.width, converted.height).c_str()));
    });
}

// The items here are optional, so a refusal by the SDK is reported as refused instead of failed,
// and a missing display as skipped by item().
void check_display(Run& run) {
    const Server& server = run.server();
    run.item("display", "the preview window", {stream_steps(), "", true}, [&] {
        const FormatKept kept(run);
        const StreamFormat f = stream_format(run);
        const Bstr title(L"tolvexcap check");
        VARIANT_BOOL ok = 0;
        server->CreateDisplayWindow(run.handle(), title.get(), static_cast<long>(WS_OVERLAPPEDWINDOW | WS_VISIBLE), 0,
                                    0, f.image.width, f.image.height, 0, 0, &ok);
        run.sdk(ok, "CreateDisplayWindow");
        // Set up after the window exists and before the stream, so the stream stops first, then
        // the window goes, and the format is put back last.
        const Undo destroy([&] {
            VARIANT_BOOL done = 0;
            server->DestroyDisplayWindow(run.handle(), &done);
        });
        Stream stream(run, START_DISPLAY);
        sleep_ms(1000);
        float rate = 0;
        // Asked while the stream is still on and after a second of display, so that there is a
        // rate to report.
        server->QueryDisplayFrameRate(run.handle(), &rate, &ok);
        run.sdk(ok, "QueryDisplayFrameRate");
        stream.stop();
        // Written this way round so that a rate that is not a number fails too.
        if (!(rate > 0)) return failed("a display rate above 0", text("%g", rate));
        return passed(text("shown at %.1f frames per second", rate));
    });
    using Dialog = HRESULT (STDMETHODCALLTYPE ItolvexCOM::*)(LONG, LONG, VARIANT_BOOL*);
    // Both pages take the same arguments, so the member function is the one thing that differs and
    // the two items share a body.
    struct DialogCase {
        const char* name;
        Dialog show;
    };
    static constexpr DialogCase kDialogs[] = {{"the property page", &ItolvexCOM::DisplayPropertyPage},
                                              {"the video format page", &ItolvexCOM::DisplayVideoFormatPage}};
    for (const DialogCase& d : kDialogs)
        run.item("display", std::string(d.name) + ", shown and cancelled", {{"open"}, "", true}, [&] {
            const FormatKept kept(run);
            // Kept for the comparison at the end: a cancelled dialog must leave the settings as
            // they were.
            const float exposure_before = run.property(exposure);
            // The dialog is modal on this thread: another one cancels it as
            // a user would, once it shows.
            std::atomic<bool> done{false}, cancelled{false};
            std::thread canceller([&] {
                const auto start = Clock::now();
                // Ends when the dialog call has returned, or after 20 s without that.
                while (!done.load() && ms_since(start) < 20000) {
                    sleep_ms(100);
                    // Nothing is cancelled in the first 300 ms, which leaves the dialog time to
                    // get ready. While it still shows, the message is posted again every 100 ms,
                    // so one that was lost does no harm.
                    if (HWND dialog = dialog_of_this_process(); dialog && ms_since(start) > 300) {
                        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
                        cancelled.store(true);
                    }
                }
            });
            VARIANT_BOOL ok = 0;
            (server.operator->()->*d.show)(run.handle(), 0, &ok);
            // Read at once, before the other calls on this handle further down.
            const long code = ok ? 0 : server.last_error(run.handle());
            done.store(true);
            // Joined ahead of the returns and of the throw below: destroying a std::thread that is
            // still joinable ends the process.
            canceller.join();
            // Throws a Refusal on purpose, so that item() reports these two codes as skipped and
            // not supported; without this they would fail below for want of a dialog.
            if (code == tolvexsim::ERR_NO_DISPLAY || code == tolvexsim::ERR_NOT_SUPPORTED) run.sdk(0, d.name);
            if (!cancelled.load()) return failed("a dialog to cancel", code ? describe_sdk_error(code) : "none shown");
            // A dialog that was cancelled may come back as a success or as ERR_CANCELLED; both
            // pass, and the detail tells which it was.
            if (code && code != tolvexsim::ERR_CANCELLED)
                return failed("the dialog cancelled (ERR_CANCELLED)", describe_sdk_error(code));
            if (run.property(exposure) != exposure_before) return failed("nothing changed", "the exposure changed");
            return passed(code ? "cancelled: " + describe_sdk_error(code) : std::string("closed"));
        });
}

}  // namespace tolvexcap::check
