// Auto focus and lens.
// Stage stubs: each answers "not supported" until its family is built.

#include "sdk/tolvexapi.h"
#include "simulator/exports/export_frame.h"

using tolvexsim::not_supported;

extern "C" {

BOOL TolvexAutoFocusStart(TOLVEX_HANDLE /*camera*/, LONG /*startX*/, LONG /*startY*/, LONG /*width*/, LONG /*height*/, float /*putZeroThere1*/, float /*putZeroThere2*/, float /*putZeroThere3*/, void* /*reserved1*/, void* /*reserved2*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexAutoFocusWait(TOLVEX_HANDLE /*camera*/, LONG /*timeout*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexAutoFocusStop(TOLVEX_HANDLE /*camera*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexAutoFocusQueryProgress(TOLVEX_HANDLE /*camera*/, float* /*percentageCompleted*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexInitAutoLens(TOLVEX_HANDLE /*camera*/, LONG /*force*/) { return not_supported<BOOL>(FALSE); }

}  // extern "C"
