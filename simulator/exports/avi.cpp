// AVI playback and raw AVI conversion.
// Stage stubs: each answers "not supported" until its family is built.

#include "sdk/tolvexapi.h"
#include "simulator/exports/export_frame.h"

using tolvexsim::not_supported;

extern "C" {

TOLVEX_HANDLE TolvexPreviewAVIOpen(const wchar_t* /*fileName*/) { return not_supported<TOLVEX_HANDLE>(nullptr); }

BOOL TolvexPreviewAVIClose(TOLVEX_HANDLE /*avi*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexPreviewAVIControl(TOLVEX_HANDLE /*avi*/, LONG /*controlType*/, HWND /*window*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexPreviewAVIGetDuration(TOLVEX_HANDLE /*avi*/, LONGLONG* /*minutes*/, LONGLONG* /*seconds*/, LONGLONG* /*milliseconds*/, LONGLONG* /*microseconds*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexPreviewAVIGetFrameCount(TOLVEX_HANDLE /*avi*/, LONGLONG* /*frameCount*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexPreviewAVIGetFrameRate(TOLVEX_HANDLE /*avi*/, float* /*frameRate*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexPreviewAVIGetPositionTime(TOLVEX_HANDLE /*avi*/, LONGLONG* /*minutes*/, LONGLONG* /*seconds*/, LONGLONG* /*milliseconds*/, LONGLONG* /*microseconds*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexPreviewAVIGetPositionFrame(TOLVEX_HANDLE /*avi*/, LONGLONG* /*frame*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexPreviewAVISetPositionTime(TOLVEX_HANDLE /*avi*/, LONGLONG /*minutes*/, LONGLONG /*seconds*/, LONGLONG /*milliseconds*/, LONGLONG /*microseconds*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexPreviewAVISetPositionFrame(TOLVEX_HANDLE /*avi*/, LONGLONG /*frame*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexPreviewAVIGetFormat(TOLVEX_HANDLE /*avi*/, LONG* /*width*/, LONG* /*height*/, LONG* /*fileType*/, LONG* /*bitDepth*/) { return not_supported<BOOL>(FALSE); }

BOOL TolvexConvertRawAVIToStdVideo(TOLVEX_HANDLE /*camera*/, const wchar_t* /*outputFileName*/, const wchar_t* /*inputFileName*/, LONG /*outputType*/) { return not_supported<BOOL>(FALSE); }

}  // extern "C"
