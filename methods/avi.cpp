// AVI preview and conversion.

#include "object/tolvex_com.h"

// Not built yet: these answer E_NOTIMPL.
STDMETHODIMP CtolvexCOM::ConvertRawAVIToStdVideo(long, BSTR, BSTR, TOLVEX_AVITYPE, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::PreviewAVIClose(long, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::PreviewAVIControl(long, TOLVEX_STREAMINGAVI_MODE, long, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::PreviewAVIGetDuration(long, __int64*, __int64*, __int64*, __int64*, VARIANT_BOOL*) {
    return E_NOTIMPL;
}
STDMETHODIMP CtolvexCOM::PreviewAVIGetFormat(long, long*, long*, long*, long*, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::PreviewAVIGetFrameCount(long, __int64*, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::PreviewAVIGetFrameRate(long, float*, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::PreviewAVIGetPositionFrame(long, __int64*, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::PreviewAVIGetPositionTime(long, __int64*, __int64*, __int64*, __int64*, VARIANT_BOOL*) {
    return E_NOTIMPL;
}
STDMETHODIMP CtolvexCOM::PreviewAVIOpen(BSTR, long*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::PreviewAVISetPositionFrame(long, __int64, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::PreviewAVISetPositionTime(long, __int64, __int64, __int64, __int64, VARIANT_BOOL*) {
    return E_NOTIMPL;
}
