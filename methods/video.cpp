// Video capture and streaming.

#include "object/tolvex_com.h"

// Not built yet: these answer E_NOTIMPL.
STDMETHODIMP CtolvexCOM::TakeVideo(long, long, long, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::StreamVideoControl(long, TOLVEX_STREAMING_MODE, long, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::StreamVideoControlAVI(long, TOLVEX_STREAMING_MODE, BSTR, long, VARIANT_BOOL*) {
    return E_NOTIMPL;
}
STDMETHODIMP CtolvexCOM::TakeVideoEx(long, unsigned char*, long*, long, VARIANT_BOOL*) { return E_NOTIMPL; }
