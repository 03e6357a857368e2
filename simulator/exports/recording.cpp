// Recording a stream to an AVI file.
//
// TolvexStreamVideoControlAVI takes the streaming modes (TOLVEX_STREAMING_MODE):
// start or start with display begins a recording into the named file (the
// name is used during the call only) and starts or resumes the stream, or
// resumes a paused recording; pause pauses both; stop stops the stream and
// completes the file. The display follows the mode as it does for
// TolvexStreamVideoControl. A recording keeps the sensor's raw frames
// (AVI_RAW_KELMORA) unless TOLVEX_SIM_AVI_KIND asks for converted frames:
// 24 (AVI_STANDARD_24), 32 (AVI_STANDARD_32) or 8 (AVI_STANDARD_8).
// Frames wait for the writer in a queue of TOLVEX_SIM_AVI_QUEUE_MB MiB
// (256 unless set). A failed write stops the recording (ERR_DISK_FULL,
// ERR_RECORDING_WRITE at the next call; properties 4098 to 4100 tell its
// state while it runs).

#include <algorithm>
#include <optional>
#include <string>

#include "sdk/tolvexapi.h"
#include "simulator/avi/hooked_sink.h"
#include "simulator/avi/recorder.h"
#include "simulator/exports/camera_frame.h"
#include "simulator/win/avi_files.h"
#include "simulator/win/camera_display.h"

using namespace tolvexsim;

namespace {

// A setting of the process's environment, or nothing.
std::optional<std::wstring> setting(const wchar_t* name) {
    wchar_t value[32] = {};
    const DWORD n = GetEnvironmentVariableW(name, value, 32);
    if (!n || n >= 32) return std::nullopt;
    return std::wstring(value);
}

// A whole number of a setting, or `otherwise`.
uint64_t number_setting(const wchar_t* name, uint64_t otherwise) {
    const auto text = setting(name);
    if (!text || text->empty()) return otherwise;
    wchar_t* end = nullptr;
    const unsigned long long value = wcstoull(text->c_str(), &end, 10);
    return *end ? otherwise : value;
}

avi::AviKind recording_kind() {
    const std::wstring kind = setting(L"TOLVEX_SIM_AVI_KIND").value_or(L"raw");
    if (kind == L"24") return avi::AviKind::Bgr24;
    if (kind == L"32") return avi::AviKind::Bgra32;
    if (kind == L"8") return avi::AviKind::Grey8;
    return avi::AviKind::Raw;
}

void start_recording(model::Camera& camera, avi::RecorderPart& part, const wchar_t* name) {
    const avi::VideoFormat format = avi::recording_format(camera, recording_kind());
    std::unique_ptr<avi::ByteSink> sink;
    check(create_avi_sink(name, sink));
    // Test hooks: a writer slowed down, a volume of a given size.
    const uint64_t delay_ms = number_setting(L"TOLVEX_SIM_AVI_WRITE_DELAY_MS", 0);
    const uint64_t volume = number_setting(L"TOLVEX_SIM_AVI_VOLUME_BYTES", 0);
    if (delay_ms || volume) sink = std::make_unique<avi::HookedSink>(std::move(sink), delay_ms, volume);
    std::unique_ptr<avi::AviWriter> writer;
    check(avi::AviWriter::create(std::move(sink), format, writer));
    avi::RecordingSettings settings;
    settings.queue_bytes = size_t(std::min<uint64_t>(number_setting(L"TOLVEX_SIM_AVI_QUEUE_MB", 256), 1u << 20) << 20);
    part.recording = std::make_shared<avi::Recording>(camera, std::move(writer), settings);
    camera.add_frame_sink(part.recording);
}

// Completes the file once no frame can reach it any more.
int32_t stop_recording(model::Camera& camera, avi::RecorderPart& part) {
    std::shared_ptr<avi::Recording> recording = std::move(part.recording);
    camera.remove_frame_sink(recording);
    return recording->finish();
}

}  // namespace

extern "C" {

BOOL TolvexStreamVideoControlAVI(TOLVEX_HANDLE camera, LONG controlType, const wchar_t* fileName, HWND window) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        auto& part = c.part<avi::RecorderPart>();
        std::lock_guard lock(part.mutex);
        const uintptr_t window_value = reinterpret_cast<uintptr_t>(window);
        // A recording that a failed write stopped is told of by the next
        // call, whatever it asks, once its file is completed as far as it
        // goes; the stream goes on unless the call stops it.
        if (part.recording && part.recording->failure()) {
            if (controlType == model::kStopStreaming) c.control_stream(controlType, window_value);
            const int32_t failure = part.recording->failure();
            stop_recording(c, part);
            fail(failure);
        }
        switch (controlType) {
            case model::kStartStreaming:
            case model::kStartDisplay: {
                const bool starting = !part.recording;
                if (starting) start_recording(c, part, needs(fileName));
                try {
                    c.control_stream(controlType, window_value);
                } catch (...) {
                    if (starting) stop_recording(c, part);
                    throw;
                }
                part.recording->pause(false);
                break;
            }
            case model::kPauseStreaming:
                if (!part.recording) fail(ERR_NOT_STREAMING);
                part.recording->pause(true);
                c.control_stream(controlType, window_value);
                break;
            case model::kStopStreaming:
                c.control_stream(controlType, window_value);
                if (part.recording) check(stop_recording(c, part));
                break;
            default:
                fail(ERR_INVALID_ARGUMENT);
        }
        display_of(c).follow_stream_mode(controlType, window);
        return TRUE;
    });
}

}  // extern "C"
