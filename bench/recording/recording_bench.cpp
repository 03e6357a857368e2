// How fast the recorder writes, against writing the same bytes with
// WriteFile alone (then FlushFileBuffers, as the recorder's checkpoints and
// stop flush), for raw recordings of each camera's full frame:
//
//   WriteFile MB/s  the frames' bytes written in frame-sized calls
//   recorder MB/s   the same frames through the recorder: its queue, its
//                   writer thread, the AVI chunks, indexes and checkpoints,
//                   and its flushes while it writes (the plain writer
//                   flushes once, at its end)
//   ratio           recorder / WriteFile (the goal: 0.9 or more)
//
// Then each camera's stream at full size and its highest rate, recorded
// live in each kind for a few seconds (10, or 1 with --brief): the MB/s the
// kind needs at that rate, the frames the stream delivered, and those the
// recorder wrote and dropped (the disk or the conversion did not keep up).
//
//   recording_bench [--full|--brief] [QUEUE_MIB]
//     --full: 512 MiB a row (the default); --brief: 32 MiB, for CTest;
//     QUEUE_MIB: the recorder's queue (default 256, the SDK's)
//
// The files go to the working folder and are removed afterwards.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "simulator/avi/recorder.h"
#include "simulator/model/registry.h"
#include "simulator/win/avi_files.h"

namespace {

using namespace tolvexsim;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::vector<uint8_t> some_frame(size_t bytes) {
    std::vector<uint8_t> frame(bytes);
    for (size_t i = 0; i < bytes; ++i) frame[i] = uint8_t(i * 13 + (i >> 11));
    return frame;
}

// MB/s of WriteFile alone, or 0 when it fails.
double write_file_rate(const wchar_t* name, const std::vector<uint8_t>& frame, int frames) {
    HANDLE h = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    const auto start = Clock::now();
    bool ok = true;
    for (int i = 0; i < frames && ok; ++i) {
        DWORD done = 0;
        ok = WriteFile(h, frame.data(), DWORD(frame.size()), &done, nullptr) && done == frame.size();
    }
    ok = ok && FlushFileBuffers(h);
    const double seconds = seconds_since(start);
    CloseHandle(h);
    DeleteFileW(name);
    return ok ? double(frame.size()) * frames / seconds / 1e6 : 0;
}

// MB/s of the recorder, offered frames as fast as its queue takes them.
double recorder_rate(model::Camera& camera, const wchar_t* name, const avi::VideoFormat& format,
                     const std::vector<uint8_t>& frame, int frames, int queue_mib) {
    std::unique_ptr<avi::ByteSink> sink;
    std::unique_ptr<avi::AviWriter> writer;
    if (create_avi_sink(name, sink) || avi::AviWriter::create(std::move(sink), format, writer)) return 0;
    avi::RecordingSettings settings;
    settings.queue_bytes = size_t(queue_mib) << 20;
    const size_t queue_frames = settings.queue_bytes / frame.size();
    pixels::RawFrame raw;
    raw.data = frame.data();
    raw.bytes = frame.size();
    raw.width = format.width, raw.height = format.height;
    raw.pixel_format = format.bytes_per_sample == 2 ? pixels::PF_16 : pixels::PF_8;
    const model::RecordingStatus& status = camera.recording_status();
    const auto start = Clock::now();
    int32_t result;
    {
        avi::Recording recording(camera, std::move(writer), settings);
        for (int i = 0; i < frames; ++i) {
            while (uint64_t(i) - status.frames_written.load(std::memory_order_relaxed) + 1 >= queue_frames)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            recording.on_frame(camera, raw);
        }
        result = recording.finish();
    }
    const double seconds = seconds_since(start);
    DeleteFileW(name);
    const bool whole = status.frames_written.load() == uint64_t(frames) && status.frames_left_out.load() == 0;
    return result == 0 && whole ? double(frame.size()) * frames / seconds / 1e6 : 0;
}

// Counts the frames a stream delivers.
class FrameCounter final : public model::FrameSink {
public:
    void on_frame(model::Camera&, const pixels::RawFrame&) override { frames.fetch_add(1); }
    std::atomic<uint64_t> frames{0};
};

struct LiveResult {
    uint64_t delivered = 0, written = 0, dropped = 0;
    bool ok = false;
};

// The camera's stream recorded in `format` for `seconds` into a file.
LiveResult record_live(model::Camera& camera, const avi::VideoFormat& format, const wchar_t* name, double seconds,
                       int queue_mib) {
    LiveResult result;
    std::unique_ptr<avi::ByteSink> sink;
    std::unique_ptr<avi::AviWriter> writer;
    if (create_avi_sink(name, sink) || avi::AviWriter::create(std::move(sink), format, writer)) return result;
    avi::RecordingSettings settings;
    settings.queue_bytes = size_t(queue_mib) << 20;
    auto counter = std::make_shared<FrameCounter>();
    auto recording = std::make_shared<avi::Recording>(camera, std::move(writer), settings);
    camera.add_frame_sink(counter);
    camera.add_frame_sink(recording);
    camera.control_stream(model::kStartStreaming);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    camera.remove_frame_sink(recording);
    camera.remove_frame_sink(counter);
    camera.control_stream(model::kStopStreaming);
    result.ok = recording->finish() == 0;
    const model::RecordingStatus& status = camera.recording_status();
    result.delivered = counter->frames.load();
    result.written = status.frames_written.load();
    result.dropped = status.frames_left_out.load();
    DeleteFileW(name);
    return result;
}

// Each camera and kind live; 1 when a recording failed.
int live_rows(double seconds, int queue_mib) {
    std::printf("\n%-9s %-11s %-12s %6s %9s %9s %9s %8s\n", "live", "size", "kind", "fps", "MB/s need", "delivered",
                "written", "dropped");
    const struct {
        avi::AviKind kind;
        int32_t pixel_format;
        const char* name;
    } kinds[] = {{avi::AviKind::Raw, pixels::PF_8, "raw 8-bit"},     {avi::AviKind::Raw, pixels::PF_16, "raw 16-bit"},
                 {avi::AviKind::Grey8, pixels::PF_8, "8-bit grey"},  {avi::AviKind::Bgr24, pixels::PF_8, "24-bit"},
                 {avi::AviKind::Bgra32, pixels::PF_8, "32-bit"}};
    int status = 0;
    for (size_t number = 0; number < 2; ++number) {
        const model::CameraDescription description = model::default_cameras()[number];
        const float rate = description.frame_rates.front();
        for (const auto& k : kinds) {
            const auto camera = model::registry().open(91, description);
            model::FrameFormat format = model::full_format(description);
            format.pixel_format = k.pixel_format;
            camera->set_format(format, rate);
            camera->set_property(model::kExposure, 1, 0);  // the frame period is the rate's
            const avi::VideoFormat recorded = avi::recording_format(*camera, k.kind);
            const double needed = double(recorded.width) * recorded.height * recorded.bits_per_pixel() / 8 * rate / 1e6;
            const LiveResult r = record_live(*camera, recorded, L"bench_live.avi", seconds, queue_mib);
            model::registry().close(camera->handle());
            char size[32];
            std::snprintf(size, sizeof size, "%dx%d", description.width, description.height);
            if (!r.ok) {
                std::printf("%-9s %-11s %-12s the recording failed\n", number ? "1 mono" : "0 col", size, k.name);
                status = 1;
                continue;
            }
            std::printf("%-9s %-11s %-12s %6.0f %9.0f %9llu %9llu %8llu\n", number ? "1 mono" : "0 col", size, k.name,
                        rate, needed, (unsigned long long)r.delivered, (unsigned long long)r.written,
                        (unsigned long long)r.dropped);
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const bool brief = argc > 1 && std::strcmp(argv[1], "--brief") == 0;
    const int queue_mib = argc > 2 ? std::atoi(argv[2]) : 256;
    const double row_bytes = (brief ? 32.0 : 512.0) * (1 << 20);
    std::printf("%-34s %14s %14s %8s\n", "raw recording", "WriteFile MB/s", "recorder MB/s", "ratio");
    int status = 0;
    struct Row {
        size_t camera;
        int bytes_per_sample;
    };
    for (const Row row : {Row{0, 2}, Row{1, 1}, Row{1, 2}}) {
        const model::CameraDescription description = model::default_cameras()[row.camera];
        const auto camera = model::registry().open(90, description);
        avi::VideoFormat format;
        format.kind = avi::AviKind::Raw;
        format.width = description.width, format.height = description.height;
        format.bytes_per_sample = row.bytes_per_sample;
        format.significant_bits = row.bytes_per_sample == 2 ? description.bits : 8;
        format.filter = description.filter;
        format.rate = 30;
        const std::vector<uint8_t> frame = some_frame(size_t(format.width) * format.height * format.bytes_per_sample);
        const int frames = int(row_bytes / double(frame.size())) + 1;
        // In turns, the best of three each, so that both meet the same
        // state of the disk's cache and the machine's load.
        double plain = 0, recorded = 0;
        for (int turn = 0; turn < 3; ++turn) {
            plain = std::max(plain, write_file_rate(L"bench_plain.bin", frame, frames));
            recorded = std::max(recorded, recorder_rate(*camera, L"bench_recording.avi", format, frame, frames, queue_mib));
        }
        model::registry().close(camera->handle());
        char label[64];
        std::snprintf(label, sizeof label, "%d x %d, %d-bit samples", format.width, format.height,
                      8 * format.bytes_per_sample);
        if (!plain || !recorded) {
            std::printf("%-34s the %s failed\n", label, plain ? "recording" : "WriteFile run");
            status = 1;
            continue;
        }
        std::printf("%-34s %14.0f %14.0f %8.2f\n", label, plain, recorded, recorded / plain);
    }
    return live_rows(brief ? 1 : 10, queue_mib) | status;
}
