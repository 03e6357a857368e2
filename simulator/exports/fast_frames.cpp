// Fast frames and triggering.
// Stage stubs: each answers "not supported" until its family is built.

#include "sdk/tolvexapi.h"
#include "simulator/exports/export_frame.h"

using tolvexsim::not_supported;

extern "C" {

BOOL TolvexEnableFastFrames(TOLVEX_HANDLE /*camera*/, const TOLVEX_SNAPSHOT* /*settings*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexDisableFastFrames(TOLVEX_HANDLE /*camera*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexTakeFastFrame(TOLVEX_HANDLE /*camera*/, void* /*buffer*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexForceTakeFastFrame(TOLVEX_HANDLE /*camera*/, void* /*buffer*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexTakeFastFrameNoTrigger(TOLVEX_HANDLE /*camera*/, void* /*buffer*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexTriggerFastFrame(TOLVEX_HANDLE /*camera*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexSetTriggerMode(TOLVEX_HANDLE /*camera*/, LONG /*useHwTrigger*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexSetTimeout(TOLVEX_HANDLE /*camera*/, BOOL /*still*/, float /*timeout*/) { return not_supported<BOOL>(FALSE); }

}  // extern "C"
