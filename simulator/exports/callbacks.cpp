// Frame callback registration.

#include <type_traits>

#include "sdk/tolvexapi.h"
#include "simulator/exports/camera_frame.h"

using namespace tolvexsim;
using Kind = model::CallbackKind;

// The SDK and the model each name these function types, and callbacks pass between them without a
// cast; a change to one side alone stops the build here.
static_assert(std::is_same_v<TOLVEX_FRAME_CALLBACK, model::FrameCallback>);
static_assert(std::is_same_v<TOLVEX_RGB_PREVIEW_CALLBACK, model::RgbPreviewCallback>);

namespace {

// The kind comes from the exported function and goes along with the id. The call returns TRUE
// unless remove_callback throws.
BOOL remove(TOLVEX_HANDLE camera, Kind kind, LONG id) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        c.remove_callback(kind, id);
        return TRUE;
    });
}

}  // namespace

extern "C" {

// RGB preview frames carry their pixel format (PF_24 or PF_32) as the fourth value.
LONG TolvexAddRgbPreviewCallback(TOLVEX_HANDLE camera, TOLVEX_RGB_PREVIEW_CALLBACK callback, void* context,
                                 LONG pixelFormat) {
    // LONG{0} makes the template's return type LONG, where a plain 0 would make it int; a failed
    // registration therefore returns 0 as its id.
    return with_camera(camera, LONG{0}, [&](model::Camera& c) {
        return static_cast<LONG>(c.add_rgb_preview_callback(callback, context, pixelFormat));
    });
}

LONG TolvexAddSnapshotCallback(TOLVEX_HANDLE camera, TOLVEX_FRAME_CALLBACK callback, void* context) {
    return with_camera(camera, LONG{0}, [&](model::Camera& c) {
        return static_cast<LONG>(c.add_callback(Kind::Snapshot, callback, context));
    });
}

// Differs from the snapshot registration only in its kind, so an id from here belongs with
// TolvexRemoveStreamingCallback.
LONG TolvexAddStreamingCallback(TOLVEX_HANDLE camera, TOLVEX_FRAME_CALLBACK callback, void* context) {
    return with_camera(camera, LONG{0}, [&](model::Camera& c) {
        return static_cast<LONG>(c.add_callback(Kind::Streaming, callback, context));
    });
}

BOOL TolvexRemoveRgbPreviewCallback(TOLVEX_HANDLE camera, LONG callbackId) {
    return remove(camera, Kind::RgbPreview, callbackId);
}

BOOL TolvexRemoveSnapshotCallback(TOLVEX_HANDLE camera, LONG callbackId) {
    return remove(camera, Kind::Snapshot, callbackId);
}

BOOL TolvexRemoveStreamingCallback(TOLVEX_HANDLE camera, LONG callbackId) {
    return remove(camera, Kind::Streaming, callbackId);
}

}  // extern "C"
