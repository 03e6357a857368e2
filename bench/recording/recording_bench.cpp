// How fast the recorder writes, against writing the same bytes with
// WriteFile alone (then FlushFileBuffers, as the recorder's checkpoints and
// stop flush), for raw recordings of each camera's full frame:
//
//   WriteFile MB/s  the frames' bytes written in frame-sized calls
//   recorder MB/s   the same frames through the recorder: its queue, its
//                   writer thread, the AVI chunks, indexes and checkpoints
//   ratio           recorder / WriteFile (the goal: 0.9 or more)
//
//   recording_bench [--full|--brief] [QUEUE_MIB]
//     --full: 512 MiB a row (the default); --brief: 32 MiB, for CTest;
//     QUEUE_MIB: the recorder's queue (default 256, the SDK's)
//
// The files go to the working folder and are removed afterwards.

#include <windows.h>

#include <algorithm>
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
    return status;
}
