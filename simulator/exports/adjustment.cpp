// One-shot exposure, white balance and iris, and the automatic region of interest.
// Stage stubs: each answers "not supported" until its family is built.

#include "sdk/tolvexapi.h"
#include "simulator/exports/export_frame.h"

using tolvexsim::not_supported;

extern "C" {

BOOL TolvexOneShotAutoExposure(TOLVEX_HANDLE /*camera*/, UCHAR /*target*/, LONG /*startX*/, LONG /*startY*/, LONG /*width*/, LONG /*height*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexOneShotAutoExposureEx(TOLVEX_HANDLE /*camera*/, UCHAR /*target*/, LONG /*startX*/, LONG /*startY*/, LONG /*width*/, LONG /*height*/, float /*lightingFrequency*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexOneShotAutoWhiteBalance(TOLVEX_HANDLE /*camera*/, LONG /*startX*/, LONG /*startY*/, LONG /*width*/, LONG /*height*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexOneShotAutoWhiteBalanceEx(TOLVEX_HANDLE /*camera*/, float /*redOverGreen*/, float /*blueOverGreen*/, LONG /*startX*/, LONG /*startY*/, LONG /*width*/, LONG /*height*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexDigitalWhiteBalance(TOLVEX_HANDLE /*camera*/, LONG /*startX*/, LONG /*startY*/, LONG /*width*/, LONG /*height*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexDigitalWhiteBalanceEx(TOLVEX_HANDLE /*camera*/, float /*redOverGreen*/, float /*blueOverGreen*/, LONG /*startX*/, LONG /*startY*/, LONG /*width*/, LONG /*height*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexAdjustWhiteBalanceFromSnapshot(TOLVEX_HANDLE /*camera*/, const TOLVEX_SNAPSHOT* /*settings*/, void* /*data*/, float /*redOverGreen*/, float /*blueOverGreen*/, LONG /*startX*/, LONG /*startY*/, LONG /*width*/, LONG /*height*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexOneShotAutoIris(TOLVEX_HANDLE /*camera*/, UCHAR /*target*/, LONG /*startX*/, LONG /*startY*/, LONG /*width*/, LONG /*height*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexAutoRoiGet(TOLVEX_HANDLE /*camera*/, LONG* /*startX*/, LONG* /*startY*/, LONG* /*width*/, LONG* /*height*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexAutoRoiSet(TOLVEX_HANDLE /*camera*/, LONG /*startX*/, LONG /*startY*/, LONG /*width*/, LONG /*height*/) { return not_supported<BOOL>(FALSE); }

}  // extern "C"
