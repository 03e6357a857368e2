// Properties, formats and frame rates.

#include "object/tolvex_com.h"

// Not built yet: these answer E_NOTIMPL.
STDMETHODIMP CtolvexCOM::EnumAvailableFrameRates(long, long, float*, long*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::GetFormat(long, TOLVEX_FRAME_FORMAT_COM*, float*, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::GetProperty(long, TOLVEX_PROPERTY, float*, long*, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::PropertyRange(long, TOLVEX_PROPERTY, float*, float*, float*, long*, VARIANT_BOOL*) {
    return E_NOTIMPL;
}
STDMETHODIMP CtolvexCOM::QueryRgbPreviewPixelFormat(long, TOLVEX_PIXEL_FORMAT*, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::SetFormat(long, TOLVEX_FRAME_FORMAT_COM*, float, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::SetProperty(long, TOLVEX_PROPERTY, float, TOLVEX_PROP_FLAG, VARIANT_BOOL*) {
    return E_NOTIMPL;
}
STDMETHODIMP CtolvexCOM::GetTruePixelDepth(long, long*, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::GetVideoImageFormat(long, TOLVEX_IMAGE_FORMAT_COM*, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::GetStillImageFormat(long, TOLVEX_IMAGE_FORMAT_COM*, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::GetColorFormat(long, TOLVEX_COLOR_FORMAT*, long*, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::GetFlipping(long, TOLVEX_FLIPPING*, long*, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::GetResolutionSize(long, long*, long*, VARIANT_BOOL*) { return E_NOTIMPL; }
