// Frame callback registration.
// Stage stubs: each answers "not supported" until its family is built.

#include "sdk/tolvexapi.h"
#include "simulator/exports/export_frame.h"

using tolvexsim::not_supported;

extern "C" {

LONG TolvexAddRgbPreviewCallback(TOLVEX_HANDLE /*camera*/, TOLVEX_RGB_PREVIEW_CALLBACK /*callback*/, void* /*context*/, LONG /*pixelFormat*/) { return not_supported<LONG>(0); }

LONG TolvexAddSnapshotCallback(TOLVEX_HANDLE /*camera*/, TOLVEX_FRAME_CALLBACK /*callback*/, void* /*context*/) { return not_supported<LONG>(0); }

LONG TolvexAddStreamingCallback(TOLVEX_HANDLE /*camera*/, TOLVEX_FRAME_CALLBACK /*callback*/, void* /*context*/) { return not_supported<LONG>(0); }

BOOL TolvexRemoveRgbPreviewCallback(TOLVEX_HANDLE /*camera*/, LONG /*callbackId*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexRemoveSnapshotCallback(TOLVEX_HANDLE /*camera*/, LONG /*callbackId*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexRemoveStreamingCallback(TOLVEX_HANDLE /*camera*/, LONG /*callbackId*/) { return not_supported<BOOL>(FALSE); }

}  // extern "C"
