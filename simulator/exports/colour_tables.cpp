// Lookup tables and colour matrices.
// Stage stubs: each answers "not supported" until its family is built.

#include "sdk/tolvexapi.h"
#include "simulator/exports/export_frame.h"

using tolvexsim::not_supported;

extern "C" {

BOOL TolvexSetup8bitsLUT(TOLVEX_HANDLE /*camera*/, const UCHAR* /*lut*/, LONG /*length*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexSetup8bitsColorLUT(TOLVEX_HANDLE /*camera*/, const UCHAR* /*lut*/, LONG /*length*/, LONG /*applyOnRed*/, LONG /*applyOnGreen1*/, LONG /*applyOnGreen2*/, LONG /*applyOnBlue*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexSetupCustomMatrix(TOLVEX_HANDLE /*camera*/, const float* /*matrix*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexGetCurrentMatrix(TOLVEX_HANDLE /*camera*/, float* /*matrix*/) { return not_supported<BOOL>(FALSE); }

}  // extern "C"
