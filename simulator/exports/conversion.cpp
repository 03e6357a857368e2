// Frame conversion.
// Stage stubs: each answers "not supported" until its family is built.

#include "sdk/tolvexapi.h"
#include "simulator/exports/export_frame.h"

using tolvexsim::not_supported;

extern "C" {

BOOL TolvexConvertFrameToGreyscale8(TOLVEX_HANDLE /*camera*/, void* /*dest*/, const void* /*src*/, LONG /*width*/, LONG /*height*/, LONG /*pixelFormat*/, const TOLVEX_CONVERSION* /*params*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexConvertFrameToGreyscale16(TOLVEX_HANDLE /*camera*/, void* /*dest*/, const void* /*src*/, LONG /*width*/, LONG /*height*/, LONG /*pixelFormat*/, const TOLVEX_CONVERSION* /*params*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexConvertFrameToRgb24(TOLVEX_HANDLE /*camera*/, void* /*dest*/, const void* /*src*/, LONG /*width*/, LONG /*height*/, LONG /*pixelFormat*/, const TOLVEX_CONVERSION* /*params*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexConvertFrameToRgb32(TOLVEX_HANDLE /*camera*/, void* /*dest*/, const void* /*src*/, LONG /*width*/, LONG /*height*/, LONG /*pixelFormat*/, const TOLVEX_CONVERSION* /*params*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexConvertFrameToRgb48(TOLVEX_HANDLE /*camera*/, void* /*dest*/, const void* /*src*/, LONG /*width*/, LONG /*height*/, LONG /*pixelFormat*/, const TOLVEX_CONVERSION* /*params*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexConvertFrameToGreyscale8Ex(TOLVEX_HANDLE /*camera*/, void* /*dest*/, const void* /*src*/, const TOLVEX_IMAGE_FORMAT* /*imageFormat*/, const TOLVEX_CONVERSION_PARAMS* /*params*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexConvertFrameToGreyscale16Ex(TOLVEX_HANDLE /*camera*/, void* /*dest*/, const void* /*src*/, const TOLVEX_IMAGE_FORMAT* /*imageFormat*/, const TOLVEX_CONVERSION_PARAMS* /*params*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexConvertFrameToRgb24Ex(TOLVEX_HANDLE /*camera*/, void* /*dest*/, const void* /*src*/, const TOLVEX_IMAGE_FORMAT* /*imageFormat*/, const TOLVEX_CONVERSION_PARAMS* /*params*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexConvertFrameToRgb32Ex(TOLVEX_HANDLE /*camera*/, void* /*dest*/, const void* /*src*/, const TOLVEX_IMAGE_FORMAT* /*imageFormat*/, const TOLVEX_CONVERSION_PARAMS* /*params*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexConvertFrameToRgb48Ex(TOLVEX_HANDLE /*camera*/, void* /*dest*/, const void* /*src*/, const TOLVEX_IMAGE_FORMAT* /*imageFormat*/, const TOLVEX_CONVERSION_PARAMS* /*params*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexConvertBmp24ToRgb24(void* /*frame*/, LONG /*width*/, LONG /*height*/) { return not_supported<BOOL>(FALSE); }

}  // extern "C"
