// Auto focus and lens. A focus run lives in the SDK, per camera.

#include "object/method_frame.h"
#include "object/tolvex_com.h"
#include "sdk/tolvexapi.h"

using tolvex::method_frame;
using tolvex::widen;

// The SDK's two trailing arguments are reserved: always null.
STDMETHODIMP CtolvexCOM::AutoFocusStart(long hCamera, long startX, long startY, long width, long height,
                                        float putZeroThere1, float putZeroThere2, float putZeroThere3,
                                        VARIANT_BOOL* retValue) {
    // The three floats go on just as the client gave them; nothing here forces them to zero.
    return method_frame(retValue, [&] {
        return TolvexAutoFocusStart(widen(hCamera), startX, startY, width, height, putZeroThere1, putZeroThere2,
                                    putZeroThere3, nullptr, nullptr);
    });
}

STDMETHODIMP CtolvexCOM::AutoFocusWait(long hCamera, long timeout, VARIANT_BOOL* retValue) {
    // An answer of 0 from the SDK still returns S_OK: the client learns of it only as 0 in
    // retValue.
    return method_frame(retValue, [&] { return TolvexAutoFocusWait(widen(hCamera), timeout); });
}

STDMETHODIMP CtolvexCOM::AutoFocusStop(long hCamera, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] { return TolvexAutoFocusStop(widen(hCamera)); });
}

STDMETHODIMP CtolvexCOM::AutoFocusQueryProgress(long hCamera, float* pPercentageCompleted, VARIANT_BOOL* retValue) {
    // No needs() for the float, because the method never touches it itself: a null one goes on to
    // the SDK, and only a null retValue gives E_POINTER.
    return method_frame(retValue, [&] { return TolvexAutoFocusQueryProgress(widen(hCamera), pPercentageCompleted); });
}

STDMETHODIMP CtolvexCOM::InitAutoLens(long hCamera, long force, VARIANT_BOOL* retValue) {
    // `force` goes on as the whole 32-bit number, not reduced to 0 or 1.
    return method_frame(retValue, [&] { return TolvexInitAutoLens(widen(hCamera), force); });
}
