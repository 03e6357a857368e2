// Auto focus and lens.

#include "object/tolvex_com.h"

// Not built yet: these answer E_NOTIMPL.
STDMETHODIMP CtolvexCOM::AutoFocusStart(long, long, long, long, long, float, float, float, VARIANT_BOOL*) {
    return E_NOTIMPL;
}
STDMETHODIMP CtolvexCOM::AutoFocusWait(long, long, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::AutoFocusStop(long, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::AutoFocusQueryProgress(long, float*, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::InitAutoLens(long, long, VARIANT_BOOL*) { return E_NOTIMPL; }
