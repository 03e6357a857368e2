// Synchronous snapshots across a group of cameras.
// Stage stubs: each answers "not supported" until its family is built.

#include "sdk/tolvexapi.h"
#include "simulator/exports/export_frame.h"

using tolvexsim::not_supported;

extern "C" {

TOLVEX_HANDLE TolvexEnableSynchronousSnapshots(LONG /*count*/, const LONG* /*cameras*/, const TOLVEX_SNAPSHOT* const* /*settings*/) { return not_supported<TOLVEX_HANDLE>(nullptr); }

BOOL TolvexTakeSynchronousSnapshots(TOLVEX_HANDLE /*group*/, void* const* /*buffers*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexDisableSynchronousSnapshots(TOLVEX_HANDLE /*group*/) { return not_supported<BOOL>(FALSE); }

}  // extern "C"
