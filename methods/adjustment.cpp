// One-shot exposure, white balance, iris.

#include "object/tolvex_com.h"

// Not built yet: these answer E_NOTIMPL.
STDMETHODIMP CtolvexCOM::AdjustWhiteBalanceFromSnapshot(long, TOLVEX_SNAPSHOT_COM*, long, float, float, long, long,
                                                        long, long, VARIANT_BOOL*) {
    return E_NOTIMPL;
}
STDMETHODIMP CtolvexCOM::DigitalWhiteBalance(long, long, long, long, long, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::DigitalWhiteBalanceEx(long, double, double, long, long, long, long, VARIANT_BOOL*) {
    return E_NOTIMPL;
}
STDMETHODIMP CtolvexCOM::OneShotAutoExposure(long, long, long, long, long, long, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::OneShotAutoWhiteBalance(long, long, long, long, long, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::OneShotAutoWhiteBalanceEx(long, double, double, long, long, long, long, VARIANT_BOOL*) {
    return E_NOTIMPL;
}
STDMETHODIMP CtolvexCOM::AutoRoiGet(long, long*, long*, long*, long*, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::AutoRoiSet(long, long, long, long, long, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::OneShotAutoIris(long, long, long, long, long, long, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::OneShotAutoExposureEx(long, long, long, long, long, long, float, VARIANT_BOOL*) {
    return E_NOTIMPL;
}
