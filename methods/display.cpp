// Preview window and dialogs.

#include "object/tolvex_com.h"

// Not built yet: these answer E_NOTIMPL.
STDMETHODIMP CtolvexCOM::AdjustDisplayWindow(long, BSTR*, int, int, int, int, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::CreateDisplayWindow(long, BSTR, long, long, long, long, long, long, long, VARIANT_BOOL*) {
    return E_NOTIMPL;
}
STDMETHODIMP CtolvexCOM::DestroyDisplayWindow(long, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::DisplayPropertyPage(long, long, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::DisplayVideoFormatPage(long, long, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::QueryDisplayFrameRate(long, float*, VARIANT_BOOL*) { return E_NOTIMPL; }
