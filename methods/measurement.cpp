// Intensity, high-resolution build, saving.

#include "object/tolvex_com.h"

// Not built yet: these answer E_NOTIMPL.
STDMETHODIMP CtolvexCOM::SaveImage(long, long, TOLVEX_PIXEL_FORMAT, long, BSTR, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::GetImageIntensity(long, long, TOLVEX_IMAGE_FORMAT_COM*, long, long, long, long, float*, float*,
                                           float*, float*, float*, VARIANT_BOOL*) {
    return E_NOTIMPL;
}
STDMETHODIMP CtolvexCOM::SaveImageEx(long, long, long, TOLVEX_PIXEL_FORMAT, long, BSTR, VARIANT_BOOL*) {
    return E_NOTIMPL;
}
STDMETHODIMP CtolvexCOM::BuildHighResImageEx(long, TOLVEX_FRAME_FORMAT_COM*, long, DP_PROC_T_COM, VARIANT_BOOL*) {
    return E_NOTIMPL;
}
