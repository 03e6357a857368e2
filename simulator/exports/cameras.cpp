// Cameras: counting, enumerating, opening and identifying them; the last error.
// Stage stubs: each answers "not supported" until its family is built.

#include "sdk/tolvexapi.h"
#include "simulator/exports/export_frame.h"

using tolvexsim::not_supported;

extern "C" {

LONG TolvexNumCameras(void) { return not_supported<LONG>(0); }

LONG TolvexEnumCameras(TOLVEX_VERSION* /*versions*/, LONG /*count*/) { return not_supported<LONG>(0); }

TOLVEX_HANDLE TolvexCameraOpen(LONG /*cameraNumber*/) { return not_supported<TOLVEX_HANDLE>(nullptr); }

BOOL TolvexCameraClose(TOLVEX_HANDLE /*camera*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexCameraReset(TOLVEX_HANDLE /*camera*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexQueryVersion(TOLVEX_HANDLE /*camera*/, TOLVEX_VERSION* /*version*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexGetCameraId(TOLVEX_HANDLE /*camera*/, LONG* /*id*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexQueryExternInterface(TOLVEX_HANDLE /*camera*/, LONG* /*externInterface*/) { return not_supported<BOOL>(FALSE); }

LONG TolvexGetLastError(void) { return tolvexsim::overall_error(); }

LONG TolvexGetLastErrorForCamera(TOLVEX_HANDLE /*camera*/) { return not_supported<LONG>(0); }

}  // extern "C"
