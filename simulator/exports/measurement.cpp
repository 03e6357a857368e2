// Intensity measurement, high-resolution build and saving.
// Stage stubs: each answers "not supported" until its family is built.

#include "sdk/tolvexapi.h"
#include "simulator/exports/export_frame.h"

using tolvexsim::not_supported;

extern "C" {

BOOL TolvexGetImageIntensity(TOLVEX_HANDLE /*camera*/, const void* /*frame*/, const TOLVEX_IMAGE_FORMAT* /*imageFormat*/, LONG /*startX*/, LONG /*startY*/, LONG /*width*/, LONG /*height*/, float* /*intensity*/, float* /*redIntensity*/, float* /*green1Intensity*/, float* /*green2Intensity*/, float* /*blueIntensity*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexBuildHighResImageEx(TOLVEX_HANDLE /*camera*/, const TOLVEX_FRAME_FORMAT* /*format*/, void* /*buffer*/, LONG /*mode*/, void* /*reserved1*/, void* /*reserved2*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexSaveImageW(LONG /*width*/, LONG /*height*/, LONG /*pixelFormat*/, const void* /*data*/, const wchar_t* /*fileName*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexSaveImageWEx(TOLVEX_HANDLE /*camera*/, LONG /*width*/, LONG /*height*/, LONG /*pixelFormat*/, const void* /*data*/, const wchar_t* /*fileName*/) { return not_supported<BOOL>(FALSE); }

}  // extern "C"
