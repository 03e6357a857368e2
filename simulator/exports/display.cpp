// Preview window and dialogs.
// Stage stubs: each answers "not supported" until its family is built.

#include "sdk/tolvexapi.h"
#include "simulator/exports/export_frame.h"

using tolvexsim::not_supported;

extern "C" {

BOOL TolvexCreateDisplayWindow(TOLVEX_HANDLE /*camera*/, const char* /*title*/, LONG /*style*/, LONG /*x*/, LONG /*y*/, LONG /*width*/, LONG /*height*/, HWND /*parent*/, INT_PTR /*childId*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexAdjustDisplayWindow(TOLVEX_HANDLE /*camera*/, const char* /*title*/, LONG /*x*/, LONG /*y*/, LONG /*width*/, LONG /*height*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexDestroyDisplayWindow(TOLVEX_HANDLE /*camera*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexDisplayPropertyPage(TOLVEX_HANDLE /*camera*/, HWND /*parent*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexDisplayVideoFormatPage(TOLVEX_HANDLE /*camera*/, HWND /*parent*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexQueryDisplayFrameRate(TOLVEX_HANDLE /*camera*/, float* /*frameRate*/) { return not_supported<BOOL>(FALSE); }

}  // extern "C"
