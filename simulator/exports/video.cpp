// Video capture and streaming.
// Stage stubs: each answers "not supported" until its family is built.

#include "sdk/tolvexapi.h"
#include "simulator/exports/export_frame.h"

using tolvexsim::not_supported;

extern "C" {

BOOL TolvexTakeVideo(TOLVEX_HANDLE /*camera*/, LONG /*numFrames*/, void* /*buffer*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexTakeVideoEx(TOLVEX_HANDLE /*camera*/, UCHAR* /*data*/, LONG* /*length*/, LONG /*timeout*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexStreamVideoControl(TOLVEX_HANDLE /*camera*/, LONG /*controlType*/, HWND /*window*/) { return not_supported<BOOL>(FALSE); }

}  // extern "C"
