// Single snapshots.
// Stage stubs: each answers "not supported" until its family is built.

#include "sdk/tolvexapi.h"
#include "simulator/exports/export_frame.h"

using tolvexsim::not_supported;

extern "C" {

BOOL TolvexTakeSnapshot(TOLVEX_HANDLE /*camera*/, const TOLVEX_SNAPSHOT* /*settings*/, void* /*buffer*/) { return not_supported<BOOL>(FALSE); }

}  // extern "C"
