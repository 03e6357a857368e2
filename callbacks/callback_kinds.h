#pragma once
// The three kinds of frame callback, one row each: the client's interface and
// its method, the SDK's registration functions and the trampoline that the SDK
// calls with every frame.

#include <windows.h>

#include <cstdint>

#include "idl/tolvexAPICOM_idl.h"
#include "sdk/tolvexapi.h"

namespace tolvex {

// What a trampoline gives the SDK for a frame above 2 GiB, which no client
// can reach through the interface's 32-bit address: the frame is refused.
constexpr LONG kFrameOutOfReach = static_cast<LONG>(0x800701E7);  // HRESULT_FROM_WIN32(ERROR_INVALID_ADDRESS)
constexpr std::uintptr_t kHighestReachable = 0x7FFFFFFF;

// The only entry points by which the SDK calls into the server
// (callbacks/trampolines.cpp).
LONG deliver_rgb_preview(void* context, void* frame, ULONG length, ULONG extra) noexcept;
LONG deliver_snapshot(void* context, void* frame, ULONG length) noexcept;
LONG deliver_streaming(void* context, void* frame, ULONG length) noexcept;

struct RgbPreview {
    static constexpr const char* name = "RGB preview";
    using Interface = ItolvexCOMRGBPreviewCallback;
    static constexpr auto client_method = &Interface::RGBPreviewCallback;
    static LONG sdk_add(TOLVEX_HANDLE camera, void* record, LONG pixel_format) {
        return TolvexAddRgbPreviewCallback(camera, &deliver_rgb_preview, record, pixel_format);
    }
    static BOOL sdk_remove(TOLVEX_HANDLE camera, LONG id) { return TolvexRemoveRgbPreviewCallback(camera, id); }
};

struct Snapshot {
    static constexpr const char* name = "snapshot";
    using Interface = ItolvexCOMSnapshotCallback;
    static constexpr auto client_method = &Interface::SnapshotCallback;
    static LONG sdk_add(TOLVEX_HANDLE camera, void* record) {
        return TolvexAddSnapshotCallback(camera, &deliver_snapshot, record);
    }
    static BOOL sdk_remove(TOLVEX_HANDLE camera, LONG id) { return TolvexRemoveSnapshotCallback(camera, id); }
};

struct Streaming {
    static constexpr const char* name = "streaming";
    using Interface = ItolvexCOMStreamingCallback;
    static constexpr auto client_method = &Interface::StreamingCallback;
    static LONG sdk_add(TOLVEX_HANDLE camera, void* record) {
        return TolvexAddStreamingCallback(camera, &deliver_streaming, record);
    }
    static BOOL sdk_remove(TOLVEX_HANDLE camera, LONG id) { return TolvexRemoveStreamingCallback(camera, id); }
};

}  // namespace tolvex
