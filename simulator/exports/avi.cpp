// AVI playback and raw AVI conversion.
//
// Playback modes (TOLVEX_STREAMINGAVI_MODE): 0 stop (back to the first
// frame), 1 play, 2 pause. Positions are frame indexes from 0 and the times
// at which those frames start; the duration is the frame count's time.
// GetFormat reports the file's type as a TOLVEX_AVITYPE and its bit depth:
// 8, 24 or 32 for standard files, the significant bits of a raw recording.
// ConvertRawAVIToStdVideo converts a raw recording's frames through the
// camera's own conversion, at the recording's rate; it also takes standard
// files (8-bit grey, 24- and 32-bit), and a damaged file converted into its
// own kind is repaired: a complete copy of every frame the reader found.
// The input is opened without sharing for writing, so the output cannot
// replace it.

#include "sdk/tolvexapi.h"
#include "simulator/avi/avi_time.h"
#include "simulator/avi/open_files.h"
#include "simulator/avi/recorder.h"
#include "simulator/exports/camera_frame.h"
#include "simulator/win/avi_files.h"
#include "simulator/win/paint.h"

using namespace tolvexsim;
using avi::AviPlayer;

namespace {

// Has LONG as its underlying type so that the client's controlType can be switched on without a
// cast; a value outside these three ends in ERR_INVALID_ARGUMENT.
enum AviMode : LONG { kStopAvi = 0, kStartAvi = 1, kPauseAvi = 2 };

// Never destroyed: players end their threads when their files close, not
// while the DLL unloads.
avi::OpenFiles& open_files() {
    // Initialisation of a local static is thread-safe, so two first calls at once still share one
    // table.
    static auto* files = new avi::OpenFiles;
    return *files;
}

// The handle serves only as a key to look up and is never followed as a pointer, so a stale value
// is answered with ERR_BAD_HANDLE.
uintptr_t handle_value(TOLVEX_HANDLE avi) { return reinterpret_cast<uintptr_t>(avi); }

// Runs the body on the player that the handle names. The body's result is ignored: the call
// succeeds unless something throws. No camera takes part, so no camera's own last error is set,
// unlike with_camera.
template <class Body>
BOOL with_avi(TOLVEX_HANDLE avi, Body&& body) noexcept {
    return guarded<BOOL>(FALSE, [&] {
        // This shared pointer keeps the player alive until the body returns, even if another
        // thread closes the handle meanwhile.
        const std::shared_ptr<AviPlayer> player = open_files().find(handle_value(avi));
        if (!player) fail(ERR_BAD_HANDLE);
        body(*player);
        return TRUE;
    });
}

// Either step can fail with its own error code, which check raises, so a caller gets a reader or
// an exception. Ownership of the source moves into AviReader::open.
std::unique_ptr<avi::AviReader> open_reader(const wchar_t* name) {
    std::unique_ptr<avi::ByteSource> source;
    check(open_avi_source(needs(name), source));
    std::unique_ptr<avi::AviReader> reader;
    check(avi::AviReader::open(std::move(source), reader));
    return reader;
}

void write_time(int64_t microseconds, LONGLONG* minutes, LONGLONG* seconds, LONGLONG* milliseconds,
                LONGLONG* microsecond_part) {
    // All four pointers are checked before the first is written, so a null one leaves the client's
    // other variables untouched.
    needs(minutes), needs(seconds), needs(milliseconds), needs(microsecond_part);
    // For example, 61002003 microseconds are 1 minute, 1 second, 2 milliseconds and 3
    // microseconds.
    const avi::TimeParts t = avi::split_time(microseconds);
    *minutes = t.minutes, *seconds = t.seconds, *milliseconds = t.milliseconds, *microsecond_part = t.microseconds;
}

// TOLVEX_AVITYPE: what the conversion writes. AVI_XVID_24 (3) would need a
// compressor the simulator does not have.
avi::AviKind output_kind(LONG type) {
    // Type 3 gets an error of its own because it is a valid type that cannot be written here,
    // while unknown numbers are bad arguments. Since fail throws, case 3 does not run on into case
    // 4.
    switch (type) {
        case 0:
            return avi::AviKind::Raw;
        case 1:
            return avi::AviKind::Bgr24;
        case 2:
            return avi::AviKind::Bgra32;
        case 3:
            fail(ERR_NOT_SUPPORTED);
        case 4:
            return avi::AviKind::Grey8;
        default:
            fail(ERR_INVALID_ARGUMENT);
    }
}

// No window gives an empty painter, which is not an error; a handle that is not a window is
// refused. The lambda captures the handle by value because it is used after this function has
// returned.
AviPlayer::Painter painter_for(HWND window) {
    if (!window) return {};
    if (!IsWindow(window)) fail(ERR_INVALID_ARGUMENT);
    return [window](const uint8_t* bgr, int width, int height) {
        // Rows are packed with no padding: a width of 642 gives a stride of 1926 bytes, not the
        // 1928 of a row aligned to 4 bytes. The width is widened before the multiplication.
        paint_frame(window, BgrFrame{bgr, width, height, 3, ptrdiff_t{width} * 3});
    };
}

}  // namespace

extern "C" {

TOLVEX_HANDLE TolvexPreviewAVIOpen(const wchar_t* fileName) {
    return guarded<TOLVEX_HANDLE>(nullptr, [&] {
        // The reader is opened first, so a file that cannot be read never gets a handle.
        const uintptr_t handle = open_files().add(std::make_shared<AviPlayer>(open_reader(fileName)));
        // Zero cannot serve as a handle, because the client would see it as the null that reports
        // failure.
        if (!handle) fail(ERR_OUT_OF_MEMORY);
        return reinterpret_cast<TOLVEX_HANDLE>(handle);
    });
}

BOOL TolvexPreviewAVIClose(TOLVEX_HANDLE avi) {
    return guarded<BOOL>(FALSE, [&] {
        // Takes the handle out of the table; a call still running on another thread holds its own
        // reference to the player.
        if (!open_files().remove(handle_value(avi))) fail(ERR_BAD_HANDLE);
        return TRUE;
    });
}

// The window matters only for playing; stop and pause ignore it.
BOOL TolvexPreviewAVIControl(TOLVEX_HANDLE avi, LONG controlType, HWND window) {
    return with_avi(avi, [&](AviPlayer& player) {
        switch (controlType) {
            case kStopAvi:
                player.stop();
                break;
            case kStartAvi:
                // The painter is made before play is called, so a bad window fails without
                // touching the playback.
                player.play(painter_for(window));
                break;
            case kPauseAvi:
                player.pause();
                break;
            default:
                fail(ERR_INVALID_ARGUMENT);
        }
    });
}

BOOL TolvexPreviewAVIGetDuration(TOLVEX_HANDLE avi, LONGLONG* minutes, LONGLONG* seconds, LONGLONG* milliseconds,
                                 LONGLONG* microseconds) {
    return with_avi(avi, [&](AviPlayer& player) {
        const avi::VideoFormat& f = player.format();
        // The frame count is used as an index one past the last frame, whose start is the end of
        // the recording: 50 frames at rate 25 and scale 1 last 2 seconds.
        write_time(avi::frame_time(player.frame_count(), f.rate, f.scale), minutes, seconds, milliseconds,
                   microseconds);
    });
}

BOOL TolvexPreviewAVIGetFrameCount(TOLVEX_HANDLE avi, LONGLONG* frameCount) {
    return with_avi(avi, [&](AviPlayer& player) { *needs(frameCount) = player.frame_count(); });
}

BOOL TolvexPreviewAVIGetFrameRate(TOLVEX_HANDLE avi, float* frameRate) {
    return with_avi(avi, [&](AviPlayer& player) { *needs(frameRate) = float(player.format().frames_per_second()); });
}

BOOL TolvexPreviewAVIGetPositionTime(TOLVEX_HANDLE avi, LONGLONG* minutes, LONGLONG* seconds, LONGLONG* milliseconds,
                                     LONGLONG* microseconds) {
    return with_avi(avi, [&](AviPlayer& player) {
        const avi::VideoFormat& f = player.format();
        // The time moves in whole frames: at 25 frames per second, position 10 is reported as 400
        // milliseconds.
        write_time(avi::frame_time(player.position(), f.rate, f.scale), minutes, seconds, milliseconds, microseconds);
    });
}

BOOL TolvexPreviewAVIGetPositionFrame(TOLVEX_HANDLE avi, LONGLONG* frame) {
    return with_avi(avi, [&](AviPlayer& player) { *needs(frame) = player.position(); });
}

BOOL TolvexPreviewAVISetPositionTime(TOLVEX_HANDLE avi, LONGLONG minutes, LONGLONG seconds, LONGLONG milliseconds,
                                     LONGLONG microseconds) {
    return with_avi(avi, [&](AviPlayer& player) {
        const auto time = avi::join_time({minutes, seconds, milliseconds, microseconds});
        // Parts that make no valid time and a negative total are both refused before the player is
        // asked to move.
        if (!time || *time < 0) fail(ERR_OUT_OF_RANGE);
        const avi::VideoFormat& f = player.format();
        // The time is turned into a frame index first, so both ways of setting the position go
        // through seek, whose error code becomes the call's.
        check(player.seek(avi::frame_at(*time, f.rate, f.scale)));
    });
}

BOOL TolvexPreviewAVISetPositionFrame(TOLVEX_HANDLE avi, LONGLONG frame) {
    return with_avi(avi, [&](AviPlayer& player) { check(player.seek(frame)); });
}

BOOL TolvexPreviewAVIGetFormat(TOLVEX_HANDLE avi, LONG* width, LONG* height, LONG* fileType, LONG* bitDepth) {
    return with_avi(avi, [&](AviPlayer& player) {
        // Checked together before any is written, as in write_time.
        needs(width), needs(height), needs(fileType), needs(bitDepth);
        const avi::VideoFormat& f = player.format();
        *width = f.width, *height = f.height, *fileType = LONG(f.kind);
        *bitDepth = f.kind == avi::AviKind::Raw ? f.significant_bits : f.bits_per_pixel();
    });
}

BOOL TolvexConvertRawAVIToStdVideo(TOLVEX_HANDLE camera, const wchar_t* outputFileName, const wchar_t* inputFileName,
                                   LONG outputType) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        const avi::AviKind kind = output_kind(outputType);
        const std::unique_ptr<avi::AviReader> reader = open_reader(inputFileName);
        std::unique_ptr<avi::ByteSink> sink;
        check(create_avi_sink(needs(outputFileName), sink));
        check(avi::convert_recording(*reader, kind, std::move(sink), &c));
        return TRUE;
    });
}

}  // extern "C"
