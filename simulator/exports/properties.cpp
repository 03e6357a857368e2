// Properties, frame formats, frame rates and image descriptions.
// Stage stubs: each answers "not supported" until its family is built.

#include "sdk/tolvexapi.h"
#include "simulator/exports/export_frame.h"

using tolvexsim::not_supported;

extern "C" {

BOOL TolvexGetProperty(TOLVEX_HANDLE /*camera*/, LONG /*property*/, float* /*value*/, LONG* /*flags*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexSetProperty(TOLVEX_HANDLE /*camera*/, LONG /*property*/, float /*value*/, LONG /*flags*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexPropertyRange(TOLVEX_HANDLE /*camera*/, LONG /*property*/, float* /*minimum*/, float* /*maximum*/, float* /*defaultValue*/, LONG* /*flags*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexGetFormat(TOLVEX_HANDLE /*camera*/, TOLVEX_FRAME_FORMAT* /*format*/, float* /*frameRate*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexSetFormat(TOLVEX_HANDLE /*camera*/, const TOLVEX_FRAME_FORMAT* /*format*/, float /*frameRate*/) { return not_supported<BOOL>(FALSE); }

LONG TolvexEnumAvailableFrameRates(TOLVEX_HANDLE /*camera*/, LONG /*entryCount*/, float* /*frameRates*/) { return not_supported<LONG>(0); }

BOOL TolvexGetVideoImageFormat(TOLVEX_HANDLE /*camera*/, TOLVEX_IMAGE_FORMAT* /*imageFormat*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexGetStillImageFormat(TOLVEX_HANDLE /*camera*/, TOLVEX_IMAGE_FORMAT* /*imageFormat*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexGetTruePixelDepth(TOLVEX_HANDLE /*camera*/, LONG* /*count*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexQueryRgbPreviewPixelFormat(TOLVEX_HANDLE /*camera*/, LONG* /*pixelFormat*/) { return not_supported<BOOL>(FALSE); }

}  // extern "C"
