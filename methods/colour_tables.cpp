// Lookup tables and colour matrices.

#include "object/tolvex_com.h"

// Not built yet: these answer E_NOTIMPL.
STDMETHODIMP CtolvexCOM::GetCurrentMatrix(long, float*, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::Setup8bitsLUT(long, unsigned char*, long, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::SetupCustomMatrix(long, float*, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::Setup8bitsColorLUT(long, unsigned char*, long, long, long, long, long, VARIANT_BOOL*) {
    return E_NOTIMPL;
}
