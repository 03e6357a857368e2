// Video capture and streaming: frames into the client's buffer, and the
// camera's stream started, paused and stopped, displayed or recorded.

#include "object/method_frame.h"
#include "object/tolvex_com.h"
#include "sdk/tolvexapi.h"

using tolvex::method_frame;
using tolvex::widen;

STDMETHODIMP CtolvexCOM::TakeVideo(long hCamera, long numFrames, long pDataBuffer, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] { return TolvexTakeVideo(widen(hCamera), numFrames, widen(pDataBuffer)); });
}

// Real pointers into the client's buffer and length: passed on as they are.
STDMETHODIMP CtolvexCOM::TakeVideoEx(long hCamera, unsigned char* pDataCoords, long* pLength, long timeout,
                                     VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] { return TolvexTakeVideoEx(widen(hCamera), pDataCoords, pLength, timeout); });
}

STDMETHODIMP CtolvexCOM::StreamVideoControl(long hCamera, TOLVEX_STREAMING_MODE controlType, long hWnd,
                                            VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] { return TolvexStreamVideoControl(widen(hCamera), controlType, widen(hWnd)); });
}

// The BSTR is the SDK's UTF-16 file name as it stands: no copy, no
// narrowing; a null BSTR stays null.
STDMETHODIMP CtolvexCOM::StreamVideoControlAVI(long hCamera, TOLVEX_STREAMING_MODE controlType, BSTR pFileName,
                                               long hWnd, VARIANT_BOOL* retValue) {
    return method_frame(
        retValue, [&] { return TolvexStreamVideoControlAVI(widen(hCamera), controlType, pFileName, widen(hWnd)); });
}
