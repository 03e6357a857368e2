// Recording a stream to an AVI file.
// Stage stubs: each answers "not supported" until its family is built.

#include "sdk/tolvexapi.h"
#include "simulator/exports/export_frame.h"

using tolvexsim::not_supported;

extern "C" {

BOOL TolvexStreamVideoControlAVI(TOLVEX_HANDLE /*camera*/, LONG /*controlType*/, const wchar_t* /*fileName*/, HWND /*window*/) { return not_supported<BOOL>(FALSE); }

}  // extern "C"
