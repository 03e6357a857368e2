// Fast frames and triggering: a camera prepared once with snapshot settings,
// then frames taken one after another, triggered by hardware or software.

#include "object/method_frame.h"
#include "object/records.h"
#include "object/tolvex_com.h"
#include "sdk/tolvexapi.h"

using tolvex::method_frame;
using tolvex::needs;
using tolvex::SnapshotSlot76;
using tolvex::to_sdk_snapshot;
using tolvex::widen;

// The one translation that carries the client's bufferLastFrame (in slot 76).
STDMETHODIMP CtolvexCOM::EnableFastFrames(long hCamera, TOLVEX_SNAPSHOT_COM* pSettings, VARIANT_BOOL* retValue) {
    return method_frame(retValue, needs(pSettings), [&] {
        const TOLVEX_SNAPSHOT settings = to_sdk_snapshot(*pSettings, SnapshotSlot76::bufferLastFrame);
        return TolvexEnableFastFrames(widen(hCamera), &settings);
    });
}

STDMETHODIMP CtolvexCOM::DisableFastFrames(long hCamera, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] { return TolvexDisableFastFrames(widen(hCamera)); });
}

STDMETHODIMP CtolvexCOM::TakeFastFrame(long hCamera, long pDataBuffer, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] { return TolvexTakeFastFrame(widen(hCamera), widen(pDataBuffer)); });
}

STDMETHODIMP CtolvexCOM::ForceTakeFastFrame(long hCamera, long pData, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] { return TolvexForceTakeFastFrame(widen(hCamera), widen(pData)); });
}

STDMETHODIMP CtolvexCOM::TakeFastFrameNoTrigger(long hCamera, long pData, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] { return TolvexTakeFastFrameNoTrigger(widen(hCamera), widen(pData)); });
}

STDMETHODIMP CtolvexCOM::TriggerFastFrame(long hCamera, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] { return TolvexTriggerFastFrame(widen(hCamera)); });
}

STDMETHODIMP CtolvexCOM::SetTriggerMode(long hCamera, long useHwTrigger, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] { return TolvexSetTriggerMode(widen(hCamera), useHwTrigger); });
}

// `still` widens by zero extension (255 stays 255); `pTimeout` is a value,
// not a pointer, whatever its name says.
STDMETHODIMP CtolvexCOM::SetTimeout(long hCamera, unsigned char still, float pTimeout, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] { return TolvexSetTimeout(widen(hCamera), BOOL{still}, pTimeout); });
}
