// Frame conversion.

#include "object/method_frame.h"
#include "object/tolvex_com.h"

// Kept for clients that call it: it has nothing to do.
STDMETHODIMP CtolvexCOM::ConvertMsRgb24ToStdRgb24(long, long, long, VARIANT_BOOL*) { return tolvex::empty_frame(); }

// Not built yet: these answer E_NOTIMPL.
STDMETHODIMP CtolvexCOM::ConvertBmp24ToRgb24(long, long, long, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::ConvertFrameToGreyscale8(long, long, long, long, long, TOLVEX_PIXEL_FORMAT,
                                                  TOLVEX_CONVERSION_COM*, VARIANT_BOOL*) {
    return E_NOTIMPL;
}
STDMETHODIMP CtolvexCOM::ConvertFrameToGreyscale16(long, long, long, long, long, TOLVEX_PIXEL_FORMAT,
                                                   TOLVEX_CONVERSION_COM*, VARIANT_BOOL*) {
    return E_NOTIMPL;
}
STDMETHODIMP CtolvexCOM::ConvertFrameToRgb24(long, long, long, long, long, TOLVEX_PIXEL_FORMAT, TOLVEX_CONVERSION_COM*,
                                             VARIANT_BOOL*) {
    return E_NOTIMPL;
}
STDMETHODIMP CtolvexCOM::ConvertFrameToRgb32(long, long, long, long, long, TOLVEX_PIXEL_FORMAT, TOLVEX_CONVERSION_COM*,
                                             VARIANT_BOOL*) {
    return E_NOTIMPL;
}
STDMETHODIMP CtolvexCOM::ConvertFrameToRgb48(long, long, long, long, long, TOLVEX_PIXEL_FORMAT, TOLVEX_CONVERSION_COM*,
                                             VARIANT_BOOL*) {
    return E_NOTIMPL;
}
STDMETHODIMP CtolvexCOM::ConvertFrameToGreyscale8Ex(long, long, long, TOLVEX_IMAGE_FORMAT_COM*,
                                                    TOLVEX_CONVERSION_PARAMS_COM*, VARIANT_BOOL*) {
    return E_NOTIMPL;
}
STDMETHODIMP CtolvexCOM::ConvertFrameToGreyscale16Ex(long, long, long, TOLVEX_IMAGE_FORMAT_COM*,
                                                     TOLVEX_CONVERSION_PARAMS_COM*, VARIANT_BOOL*) {
    return E_NOTIMPL;
}
STDMETHODIMP CtolvexCOM::ConvertFrameToRgb24Ex(long, long, long, TOLVEX_IMAGE_FORMAT_COM*,
                                               TOLVEX_CONVERSION_PARAMS_COM*, VARIANT_BOOL*) {
    return E_NOTIMPL;
}
STDMETHODIMP CtolvexCOM::ConvertFrameToRgb32Ex(long, long, long, TOLVEX_IMAGE_FORMAT_COM*,
                                               TOLVEX_CONVERSION_PARAMS_COM*, VARIANT_BOOL*) {
    return E_NOTIMPL;
}
STDMETHODIMP CtolvexCOM::ConvertFrameToRgb48Ex(long, long, long, TOLVEX_IMAGE_FORMAT_COM*,
                                               TOLVEX_CONVERSION_PARAMS_COM*, VARIANT_BOOL*) {
    return E_NOTIMPL;
}
