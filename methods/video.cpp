// Video capture and streaming: frames into the client's buffer, and the
// camera's stream started, paused and stopped, displayed or recorded.

#include "callbacks/pumping_call.h"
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

namespace {

// Stopping or pausing waits for a delivery in progress: the wait serves the
// apartment. A start stays on the caller's thread, which may own the window.
bool waits_for_deliveries(TOLVEX_STREAMING_MODE controlType) {
    return controlType == STOP_STREAMING || controlType == PAUSE_STREAMING;
}

template <class Call>
BOOL control_stream(TOLVEX_STREAMING_MODE controlType, Call&& call) {
    return waits_for_deliveries(controlType) ? tolvex::call_pumping(call) : call();
}

}  // namespace

STDMETHODIMP CtolvexCOM::StreamVideoControl(long hCamera, TOLVEX_STREAMING_MODE controlType, long hWnd,
                                            VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] {
        return control_stream(controlType,
                              [&] { return TolvexStreamVideoControl(widen(hCamera), controlType, widen(hWnd)); });
    });
}

// The BSTR is the SDK's UTF-16 file name as it stands: no copy, no
// narrowing; a null BSTR stays null.
STDMETHODIMP CtolvexCOM::StreamVideoControlAVI(long hCamera, TOLVEX_STREAMING_MODE controlType, BSTR pFileName,
                                               long hWnd, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] {
        return control_stream(
            controlType, [&] { return TolvexStreamVideoControlAVI(widen(hCamera), controlType, pFileName, widen(hWnd)); });
    });
}
